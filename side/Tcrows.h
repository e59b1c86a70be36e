#pragma once
// The hot-topics page's grid rows without widgets: the quote cells of a sector or contract and
// the three tables (sectors; contracts of a sector, with or without the market column).
#include "data/MainData.h"
#include "widgets/GridView.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tc {

// The page's copy of the quotes, taken under global lock 2 and never changed afterwards.
struct TQuotes {
    std::unordered_map<std::string, TTickRecord> sectors;   // sector id or "dp"
    std::unordered_map<std::string, TTickRecord> contracts; // contract code
    const TTickRecord &sector(const std::string &id) const;
    const TTickRecord &contract(const std::string &code) const;
};
using TQuotesPtr = std::shared_ptr<const TQuotes>;
TQuotesPtr CopyQuotes(const TMainData &data);

// Columns of the sector grid, the contract grid and the bar page's contract grid.
// clang-format off
namespace bk { enum Column { Row, Name, Code, Last, Change, Percent, Volume, Interest, Count }; }
namespace pz { enum Column { Row, Code, Name, Market, Last, Change, Percent, Volume, Interest, Count }; }
namespace pz2 { enum Column { Code, Name, Last, Percent, Change, Volume, Interest, Count }; }
// clang-format on
std::vector<vt::GridColumn> SectorColumns();
std::vector<vt::GridColumn> ContractColumns();
std::vector<vt::GridColumn> BarContractColumns();

// Row key: the sector id or the contract code.
vt::GridTablePtr BuildSectorTable(const TMainData &data, const TQuotes &quotes);
// The contracts of a sector's products, in the sector's order: code under "代码", name under "名称".
vt::GridTablePtr BuildContractTable(const TMainData &data, const TQuotes &quotes, const std::string &sectorId, bool barPage);

} // namespace tc
