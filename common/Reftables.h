#pragma once
// Support-resistance levels and model parameters read at sign-in.
struct TRefTables {
};
