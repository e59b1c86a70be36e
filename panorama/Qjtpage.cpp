/*
 * Moves the panorama's pages between their INI file and TQjtPage, and computes the pixel geometry
 * of the grid, the tabs and the drill-down windows. Reading goes through readPages, which scans
 * the file into raw texts and only then turns them into layouts, contracts and notes; a reader of
 * a single page runs that same scan and keeps its one part. WritePage goes the other way, and its
 * codes and notes are packed by the functions that mirror the reading ones. A cell's number ties
 * everything together: it is the index into codes and notes and the position in the grid.
 */
#include "panorama/Qjtpage.h"

#include "common/Codetable.h"
#include "common/Commfun.h"
#include "platform/AppPaths.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qjt {

namespace {

QString pagesPath()
{
    return vt::settingsFolder() + QString::fromLatin1(kPagesFile.data(), qsizetype(kPagesFile.size())) +
           QStringLiteral(".ini");
}

// A stored count: the number truncated toward zero; def when it is missing or not a number.
int countFromText(std::string_view text, int def)
{
    double v = 0;
    if (!vt::tryParseDouble(text, v) || !std::isfinite(v))
        return def;
    v = std::trunc(v);
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. A stored 1e12 becomes 1000 here and 28 in LayoutFromTexts.
    return int(std::clamp(v, -1000.0, 1000.0));
}

std::string codeKey(int i)
{
    return "code" + std::to_string(i);
}

} // namespace

TQjtLayout LayoutFromTexts(std::string_view rows, std::string_view cols)
{
    TQjtLayout l;
    l.rows = std::clamp(countFromText(rows, kDefaultRows), 1, kMaxCells);
    l.cols = std::clamp(countFromText(cols, kDefaultCols), 1, kMaxCells);
    // Columns are kept and rows give way: 10 x 7 goes down to 4 x 7, since 5 x 7 is 35. With at
    // most 28 columns a single row fits, so the product ends within kMaxCells.
    while (l.rows > 1 && l.rows * l.cols > kMaxCells)
        --l.rows;
    return l;
}

// n counts from 1, while PageIndex and the arrays of pages count from 0.
std::string PageSection(int n)
{
    char text[32];
    std::snprintf(text, sizeof text, "page_qjt_%03d", n);
    return text;
}

std::string StoredProductKey(std::string_view code)
{
    std::string key(code.substr(0, std::min<size_t>(2, code.size())));
    key.erase(std::remove(key.begin(), key.end(), '2'), key.end());
    return key;
}

std::string ResolveProductKey(std::string_view key, const TTextMap &mainCodeByProduct)
{
    // Undoes StoredProductKey: "a" becomes "a2", and "rb" becomes "rb2" and is cut back to "rb".
    // The map is therefore keyed by the first two characters of a contract code. An empty key
    // probes for "2".
    std::string probe = std::string(key) + "2";
    probe.resize(std::min<size_t>(2, probe.size()));
    return LookupText(mainCodeByProduct, probe);
}

namespace {

// Whether the text ends in the first half of a double-byte character (read from its start as the
// splitter reads it).
bool endsInHalfCharacter(std::string_view s)
{
    // Walks from the start because a second byte can have the value of a lead byte, so the last
    // byte alone tells nothing. For B0 A1 B0 the walk steps over the pair and stops on the last
    // B0, which is a half; for B0 A1 it lands on the end and the answer is false, as for an empty
    // text.
    size_t i = 0;
    while (i + 1 < s.size()) {
        const auto trail = static_cast<unsigned char>(s[i + 1]);
        i += vt::isGbkLeadByte(static_cast<unsigned char>(s[i])) && trail >= 0x40 && trail <= 0xFE && trail != 0x7F ? 2 : 1;
    }
    return i + 1 == s.size() && vt::isGbkLeadByte(static_cast<unsigned char>(s[i]));
}

} // namespace

std::vector<std::string> SplitNotes(std::string_view bz)
{
    // The separator is found byte by byte, not character by character: a damaged note that ends
    // in the first half of a double-byte character would otherwise take the separator's first byte
    // as its second half, and every later note would move one cell. The stray byte then goes.
    std::vector<std::string> notes;
    if (!bz.empty()) {
        for (size_t from = 0;;) {
            // A separator at the very end leaves from equal to the size, where find and substr are
            // still valid; that adds one last empty note.
            const size_t at = bz.find(kNoteSeparator, from);
            std::string_view note = bz.substr(from, at == std::string_view::npos ? bz.npos : at - from);
            if (endsInHalfCharacter(note))
                note.remove_suffix(1);
            notes.emplace_back(note);
            if (at == std::string_view::npos)
                break;
            from = at + kNoteSeparator.size();
        }
    }
    // Brings "a{[()]}b" from two notes to 28, and drops notes beyond the 28th.
    PadToCells(notes);
    return notes;
}

std::string JoinNotes(const std::vector<std::string> &notes)
{
    // Nor is such a stray byte written: a reader that splits by characters finds every separator.
    std::string bz;
    // Counts cells, not list entries: a short list still writes its empty fields and a long one
    // loses its tail, so a note's position stays its cell number.
    for (int i = 0; i < kMaxCells; ++i) {
        if (i > 0)
            bz += kNoteSeparator;
        if (size_t(i) < notes.size()) {
            std::string_view note = notes[size_t(i)];
            if (endsInHalfCharacter(note))
                note.remove_suffix(1);
            bz += note;
        }
    }
    return bz;
}

bool NoteAllowed(std::string_view note)
{
    // JoinNotes neither escapes nor rejects the separator, so a note has to pass this test before
    // it is joined.
    return note.find(kNoteSeparator) == std::string_view::npos;
}

void PadToCells(std::vector<std::string> &list)
{
    list.resize(size_t(kMaxCells));
}

namespace {

// The keys of a page section as stored, each the first of its name.
struct TStoredPage {
    // Kept as text until the scan is over, because keys may come in any order and the layout needs
    // rows and columns together.
    std::string name, rows, cols, bz;
    std::array<std::string, kMaxCells> codes;
};

// The cell of a key "code0" .. "code27" (the name compared as IniFile does), else -1.
int cellOfKey(std::string_view key)
{
    if (key.size() < 5 || key.size() > 6 || !vt::iniNameEquals(key.substr(0, 4), "code"))
        return -1;
    const std::string_view digits = key.substr(4);
    // "code07" is refused, since codeKey writes "code7" and one cell must not have two names.
    // "code0" passes, being a single digit.
    if (digits.size() > 1 && digits.front() == '0')
        return -1;
    int cell = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        cell = cell * 10 + (c - '0');
    }
    return cell < kMaxCells ? cell : -1;
}

TQjtPages readPages(const TTextMap &mainCodeByProduct)
{
    std::array<TStoredPage, kPages> stored;
    // The first value of each key wins, as IniFile reads it: 4 named keys and 28 cells a page.
    std::array<std::array<bool, 4 + kMaxCells>, kPages> seen{};
    // A flag decides, not whether the text is empty: a key whose first value is empty keeps it
    // against a later duplicate.
    auto take = [](bool &seenKey, std::string &into, std::string value) {
        if (!seenKey) {
            seenKey = true;
            into = std::move(value);
        }
    };
    TQjtPages out;
    // The first callback turns a section name into a page index, and the second receives that
    // index as page. It is used on the arrays unchecked, so keys of sections mapped to -1 must not
    // reach the second callback.
    out.scan = vt::scanIniSections(
        pagesPath(), kPagesReadLimit, [](std::string_view section) { return PageIndex(section); },
        [&](int page, std::string_view key, std::string value) {
            TStoredPage &p = stored[size_t(page)];
            auto &s = seen[size_t(page)];
            if (vt::iniNameEquals(key, "pageName"))
                take(s[0], p.name, std::move(value));
            else if (vt::iniNameEquals(key, "numRows"))
                take(s[1], p.rows, std::move(value));
            else if (vt::iniNameEquals(key, "numCols"))
                take(s[2], p.cols, std::move(value));
            else if (vt::iniNameEquals(key, "bz"))
                take(s[3], p.bz, std::move(value));
            else if (const int cell = cellOfKey(key); cell >= 0)
                take(s[size_t(4 + cell)], p.codes[size_t(cell)], std::move(value));
        });
    if (out.scan.cut) {
        static std::atomic<bool> told{false};
        // exchange returns the earlier value, so one caller alone sees false and logs, even when
        // several threads read at once.
        if (!told.exchange(true))
            WriteErrorLog(QStringLiteral("<qjt - pages> %1 is larger than %2 bytes: only its first %2 bytes are read")
                              .arg(pagesPath())
                              .arg(kPagesReadLimit));
    }
    // Runs for all eight pages, found in the file or not: a page without keys has empty texts,
    // which become the default layout and 28 empty notes.
    for (int n = 0; n < kPages; ++n) {
        TQjtPage &page = out.pages[size_t(n)];
        TStoredPage &p = stored[size_t(n)];
        page.section = PageSection(n + 1);
        page.name = std::move(p.name);
        page.layout = LayoutFromTexts(p.rows, p.cols);
        page.codes.reserve(size_t(kMaxCells));
        for (const std::string &key : p.codes)
            page.codes.push_back(ResolveProductKey(key, mainCodeByProduct));
        page.notes = SplitNotes(p.bz);
    }
    return out;
}

} // namespace

int PageIndex(std::string_view section)
{
    for (int n = 1; n <= kPages; ++n)
        if (vt::iniNameEquals(section, PageSection(n)))
            return n - 1;
    return -1;
}

TQjtPages ReadPages(const TTextMap &mainCodeByProduct)
{
    return readPages(mainCodeByProduct);
}

std::vector<std::string> ReadPageNotes(const std::string &section)
{
    // The notes do not depend on the product map, so an empty one does; the page's codes are
    // thrown away.
    return ReadPage(section, {}).notes;
}

std::string ReadPageName(const std::string &section)
{
    return ReadPage(section, {}).name;
}

TQjtPage ReadPage(const std::string &section, const TTextMap &mainCodeByProduct)
{
    const int n = PageIndex(section);
    if (n < 0) {
        // No page the panorama shows: an empty page of the defaults.
        TQjtPage page;
        page.section = section;
        page.codes.resize(size_t(kMaxCells));
        page.notes = SplitNotes({});
        return page;
    }
    TQjtPage page = std::move(readPages(mainCodeByProduct).pages[size_t(n)]);
    // Gives back the caller's spelling of the section, which may differ from PageSection's where
    // iniNameEquals still takes them as equal.
    page.section = section;
    return page;
}

bool WritePage(const std::string &section, const TQjtPageWrite &what)
{
    // An exception, like a save that fails, ends at the log line below and returns false, so
    // callers have just the result to check.
    try {
        if (!QDir().mkpath(vt::settingsFolder())) {
            WriteErrorLog("<commfun set_ini - catch error>");
            return false;
        }
        vt::IniFile file(pagesPath());
        // A null pointer in what means that no value is set for that key, so a caller can change
        // the name without supplying codes or notes.
        if (what.name)
            file.setValue(section, "pageName", *what.name);
        if (what.layout) {
            file.setValue(section, "numRows", std::to_string(what.layout->rows));
            file.setValue(section, "numCols", std::to_string(what.layout->cols));
        }
        // Sets all 28 keys, with empty texts past the end of a short list, so that codes of an
        // earlier, longer list do not stay behind.
        if (what.codes)
            for (int i = 0; i < kMaxCells; ++i)
                file.setValue(section, codeKey(i),
                              size_t(i) < what.codes->size() ? StoredProductKey((*what.codes)[size_t(i)]) : std::string());
        if (what.notes)
            file.setValue(section, "bz", JoinNotes(*what.notes));
        if (file.save())
            return true;
    } catch (...) {
    }
    WriteErrorLog("<commfun set_ini - catch error>");
    return false;
}

std::vector<QRect> CellRects(int width, int height, const TQjtLayout &layout)
{
    std::vector<QRect> rects;
    const int rows = std::max(1, layout.rows), cols = std::max(1, layout.cols);
    // The gaps, one fewer than the cells, come off before dividing. Width 100 with 7 columns gives
    // 94 / 7 = 13; the last column starts at 6 * 14 = 84 and takes the remaining 16.
    const int w = (width - (cols - 1)) / cols;
    const int h = (height - (rows - 1)) / rows;
    if (w <= 0 || h <= 0)
        return rects;
    rects.reserve(size_t(rows * cols));
    for (int k = 0; k < rows * cols; ++k) {
        // Cells run row by row: with 7 columns, cell 8 is row 1, column 1, both counted from 0.
        const int c = k % cols, r = k / cols;
        const int left = c * (w + 1), top = r * (h + 1);
        const int cw = c == cols - 1 ? width - left : w;
        const int ch = r == rows - 1 ? height - top : h;
        rects.emplace_back(left, top, cw, ch);
    }
    return rects;
}

int TabHeight(int stripHeight)
{
    // A strip of 800 gives 90 - 3 = 87; one of 500 gives 53 and is raised to 60.
    const int h = int(std::trunc(stripHeight * 0.9 / 8 - 3));
    return h > 60 ? h : 60;
}

std::vector<int> TabHeights(int stripHeight, const std::vector<int> &captionLengths)
{
    const size_t n = captionLengths.size();
    if (n == 0)
        return {};
    // The frame takes a pixel at each end; three more keep the text off it.
    std::vector<int> need(n);
    for (size_t i = 0; i < n; ++i)
        need[i] = captionLengths[i] > 0 ? captionLengths[i] + 8 : 0;
    // TabHeight leaves out the frame, so its two pixels are added to compare with need.
    const int designed = TabHeight(stripHeight) + 2;
    const int longest = *std::max_element(need.begin(), need.end());
    const int alike = std::max(designed, longest);
    auto total = [&](int floor) {
        int sum = 0;
        for (int h : need)
            sum += std::max(h, floor);
        return sum;
    };
    // Equal heights serve two cases: all tabs fit that way, or the names alone overflow the strip,
    // so that lowering the short tabs could not avoid scrolling.
    if (int(n) * alike <= stripHeight || total(0) > stripHeight)
        return std::vector<int>(n, alike);
    // Lowers the common minimum until the sum fits. Names of 50 and 12 in a strip of 100 need 58
    // and 20; the minimum falls from 62 to 42, giving 58 and 42. It has to end, because total(0)
    // is known to fit.
    int floor = designed;
    while (floor > 0 && total(floor) > stripHeight)
        --floor;
    std::vector<int> heights(n);
    for (size_t i = 0; i < n; ++i)
        heights[i] = std::max(need[i], floor);
    return heights;
}

QSize DrillDownSize(QSize design, QSize room)
{
    const QSize fit(room.width() * 9 / 10, room.height() * 9 / 10);
    // An empty design or room comes back unscaled, as there are no proportions to keep. A 1200 x
    // 800 design in a 1000 x 1000 room has 900 x 900 to fit and becomes 900 x 600.
    if (design.isEmpty() || fit.isEmpty() || (design.width() <= fit.width() && design.height() <= fit.height()))
        return design;
    return design.scaled(fit, Qt::KeepAspectRatio);
}

} // namespace qjt
