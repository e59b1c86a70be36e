#pragma once
// Members of the instrument code table, filled by LoadCodeTable.
struct TCodeTable {
};
