#pragma once
// Bulk download by data kind over TCP or HTTP, the refresh entry Initial_BC, and the
// construction of the main window's data clients.
#include <string>
#include <string_view>

struct TMainData;

// The inflate bounds from config2 [data] inflate_cap_mb (1..4096, default 64) and
// inflate_max_ratio (10..100000, default 100); values out of range keep the defaults.
void ReadInflateSettings(TMainData &d);

// Reads the inflate settings, then builds AllDataTcpClient, NewDataTcpClient, TickTcpClient, TickUdpClient and DataHttpClient.
void CreateDataClients(TMainData &d);

// Kind code of a kind name: 0..8 bar periods, 21..23 qjm, 41 osr, 52 cc10, 61 fullsx, 62 sx10; -1 else.
int KindIndex(std::string_view kind);

// HTTP host of a kind's bulk file: StatsFileHost for fullsx, sx10 and cc10, else FileHost.
const std::string &BulkFileHost(const TMainData &d, std::string_view kind);

void BC_All_Data_TCP(TMainData &d, const std::string &kind);
void BC_All_Data_HTTP(TMainData &d, const std::string &kind);

// Inflates a bulk file's body within d.Inflate's bounds and loads its blocks. A body that does
// not inflate (damaged, cut short, beyond the bounds) loads nothing and gives false; an exception
// while inflating is logged as inflateErrorTag and loads nothing.
bool LoadBulkBody(TMainData &d, std::string_view body, const std::string &kind, const char *inflateErrorTag);

// Cuts an inflated bulk file into blocks and hands each to its kind's parser.
void LoadBulkText(TMainData &d, std::string_view text, const std::string &kind);

// Refreshes one kind by AllDataProtocol (bulk kinds) or the tick loaders ("tick", "tick2");
// catches and logs every failure.
void Initial_BC(TMainData &d, const std::string &kind);
