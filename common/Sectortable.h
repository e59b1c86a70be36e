#pragma once
// Members built from the sector definitions by LoadSectorDefs.
struct TSectorTable {
};
