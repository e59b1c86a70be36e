#pragma once
// The panorama's pages file "page_qjt" (eight sections "page_qjt_001" .. "page_qjt_008") and the
// grid geometry of a page. Pure: no widgets, no main window.
//
// A section holds pageName, numRows, numCols, code0 .. code27 (product keys, the digit 2 removed)
// and bz (the 28 notes joined by "{[()]}").
#include "common/Commtypes.h"
#include "platform/IniFile.h"

#include <QRect>
#include <QSize>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qjt {

inline constexpr int kMaxCells = 28;
inline constexpr int kPages = 8;
inline constexpr std::string_view kPagesFile = "page_qjt";
inline constexpr std::string_view kNoteSeparator = "{[()]}";
// A page without a usable layout shows the full grid.
inline constexpr int kDefaultRows = 4;
inline constexpr int kDefaultCols = 7;

struct TQjtLayout {
    int rows = kDefaultRows;
    int cols = kDefaultCols;
    int cells() const { return rows * cols; }
    bool operator==(const TQjtLayout &) const = default;
};

// A layout from the stored texts: a missing or non-numeric value takes the default, rows and
// columns are at least 1 and at most 28, and rows are cut until rows x cols is at most 28.
TQjtLayout LayoutFromTexts(std::string_view rows, std::string_view cols);

// "page_qjt_001" .. "page_qjt_008" for n = 1 .. 8.
std::string PageSection(int n);
// 0 .. 7 for those sections (names compared as the INI file does), else -1.
int PageIndex(std::string_view section);

// The stored key of a cell's contract: its first two characters with every "2" removed
// ("a2505" -> "a", "rb2510" -> "rb", "" -> "").
std::string StoredProductKey(std::string_view code);
// The contract a stored key names: mainCodeByProduct[first two characters of key + "2"], or ""
// (never inserts).
std::string ResolveProductKey(std::string_view key, const TTextMap &mainCodeByProduct);

// Notes: exactly 28 entries, missing ones empty; joined with 27 separators.
std::vector<std::string> SplitNotes(std::string_view bz);
std::string JoinNotes(const std::vector<std::string> &notes);
// A note may not hold the separator (it would shift every later note).
bool NoteAllowed(std::string_view note);
// Pads or cuts a list to 28 entries.
void PadToCells(std::vector<std::string> &list);

struct TQjtPage {
    std::string section = "page_qjt_001";
    std::string name;
    TQjtLayout layout;
    std::vector<std::string> codes; // 28 contract codes ("" for a cell without one)
    std::vector<std::string> notes; // 28 notes
};

// Reads a page: layout (with defaults), the 28 contracts resolved through mainCodeByProduct,
// the 28 notes and the name.
TQjtPage ReadPage(const std::string &section, const TTextMap &mainCodeByProduct);

// The panorama shows eight pages of at most 28 cells: of the pages file it reads only those keys
// of those sections, from its first kPagesReadLimit bytes (eight pages as this program writes
// them take at most about 530 KB). A larger file is read that far, and the error log says so once.
inline constexpr size_t kPagesReadLimit = size_t(1) << 20;
struct TQjtPages {
    std::array<TQjtPage, kPages> pages; // page_qjt_001 .. page_qjt_008
    vt::IniScan scan;                   // what was read of the file
};
TQjtPages ReadPages(const TTextMap &mainCodeByProduct);
std::vector<std::string> ReadPageNotes(const std::string &section);
std::string ReadPageName(const std::string &section);

// Writes the keys given in one save of the pages file. Codes are written as stored keys.
struct TQjtPageWrite {
    const std::vector<std::string> *codes = nullptr;
    const std::vector<std::string> *notes = nullptr;
    const TQjtLayout *layout = nullptr;
    const std::string *name = nullptr;
};
bool WritePage(const std::string &section, const TQjtPageWrite &what);

// The cell rectangles of a grid area w x h: cells 1 pixel apart, the last row and column take
// the remainder. Empty for a grid area without room.
std::vector<QRect> CellRects(int width, int height, const TQjtLayout &layout);
// Tab height of the page tab strip: nine tenths of it over eight tabs, at least 60.
int TabHeight(int stripHeight);
// The page tabs' heights, their one-pixel frame included, for names `captionLengths` pixels long
// along the tab: each at least its name with a few pixels to spare at each end, so every name reads
// whole. All alike at TabHeight where they fit the strip so; where the strip is too short for that
// (the smallest window), the short names' tabs come down together as far as needed, never below
// their names, so that every tab stays in view; a strip too short even for the names scrolls.
std::vector<int> TabHeights(int stripHeight, const std::vector<int> &captionLengths);
// Size of a floating drill-down drawn for `design` on a screen whose available area is `room`:
// the design where it fits in nine tenths of the room, else shrunk to fit there with its
// proportions kept, so no pane is squashed flat on a small screen.
QSize DrillDownSize(QSize design, QSize room);

} // namespace qjt
