#pragma once
// The two tick files: "bctick.cps" (last price, previous settlement) and "bctick2.cps"
// (volume, open interest, open, high, low) into TickStore under global lock 2.
#include <string>
#include <string_view>

#include <cstddef>

struct TLoadClients;

// The most a tick file may hold, compressed or inflated: a line for each contract the tick store
// takes, each at its longest, with room to spare. A body or text beyond it is no tick file.
constexpr size_t kMostTickFileBytes = size_t(24) << 20;
struct TMainData;

// By TickProtocol on the main window's tick clients (or DataHttpClient): the fast refresh's pass,
// which after a refused body declines bodies of its announced length for 1, 3, 7, 15 and then 31
// passes after each refusal in a row (a bomb is not downloaded every second, and an honest file of
// that length is shown again soon).
void BC_Tick_Data(TMainData &d);
void BC_Tick_Data2(TMainData &d);
// The same on the given clients for the sign-in and the slow refresh's reload (Initial_BC), which
// take the file whatever its length.
void BC_Tick_Data(TMainData &d, const TLoadClients &clients);
void BC_Tick_Data2(TMainData &d, const TLoadClients &clients);

// Applies the lines of an inflated tick file (second = false: bctick, true: bctick2).
void ApplyTickText(TMainData &d, std::string_view text, bool second);
// The same for a fetched (compressed) tick file; lines of any break (CR LF, LF, CR) count, an
// overlong line is refused alone and logged. False when the body gave no text.
bool ApplyTickBody(TMainData &d, std::string_view body, bool second);

// The tick files of MissingTickFiles' bits, by name, separated by a blank.
std::string MissingTickFilesText(unsigned bits);
