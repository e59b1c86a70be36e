// The panorama's pages file ("page_qjt.ini"): every page reads as 28 cells and 28 notes in a
// layout of at most 28 cells, its cells only contracts the code table names, and writing a page's
// contracts and layout back changes that page's cells and layout and nothing of the others.
#include "tests/fuzz/Fuzz.h"

#include "panorama/Qjtpage.h"
#include "tests/support/Files.h"

#include <algorithm>

namespace {

bool samePage(const qjt::TQjtPage &a, const qjt::TQjtPage &b)
{
    return a.section == b.section && a.name == b.name && a.layout == b.layout && a.codes == b.codes && a.notes == b.notes;
}

} // namespace

VT_FUZZ_TARGET(qjtpage)
{
    vtfuzz::setUpProcess();
    static const QString path = vtfuzz::settingsFolder() + "page_qjt.ini";
    static const TTextMap mainCodes = {{"rb2", "rb2510"}, {"a2", "a2601"}, {"cu2", "cu2511"}};
    vtfuzz::Input in(data, size);
    const uint8_t op = in.byte();
    FUZZ_CHECK(vttest::writeFile(path, in.rest()));

    std::vector<qjt::TQjtPage> pages;
    for (int n = 1; n <= qjt::kPages; ++n) {
        const std::string section = qjt::PageSection(n);
        qjt::TQjtPage page = qjt::ReadPage(section, mainCodes);
        FUZZ_CHECK(page.codes.size() == size_t(qjt::kMaxCells) && page.notes.size() == size_t(qjt::kMaxCells));
        FUZZ_CHECK(page.layout.rows >= 1 && page.layout.cols >= 1 && page.layout.cols <= qjt::kMaxCells);
        FUZZ_CHECK(page.layout.cells() <= qjt::kMaxCells);
        for (const std::string &code : page.codes)
            FUZZ_CHECK(code.empty() || code == "rb2510" || code == "a2601" || code == "cu2511");
        for (const std::string &note : page.notes)
            FUZZ_CHECK(qjt::NoteAllowed(note));
        FUZZ_CHECK(qjt::ReadPageNotes(section) == page.notes);
        FUZZ_CHECK(qjt::ReadPageName(section) == page.name);
        FUZZ_CHECK(qjt::SplitNotes(qjt::JoinNotes(page.notes)) == page.notes);
        pages.push_back(std::move(page));
    }

    // one page's contracts (shifted by a cell) and its layout written back in one save
    const int n = op % qjt::kPages;
    qjt::TQjtPage changed = pages[size_t(n)];
    std::rotate(changed.codes.begin(), changed.codes.begin() + 1, changed.codes.end());
    changed.layout = qjt::LayoutFromTexts(std::to_string(1 + ((op >> 3) & 7)), std::to_string(1 + (op >> 6)));
    qjt::TQjtPageWrite what;
    what.codes = &changed.codes;
    what.layout = &changed.layout;
    FUZZ_CHECK(qjt::WritePage(changed.section, what));
    for (int k = 0; k < qjt::kPages; ++k) {
        const qjt::TQjtPage now = qjt::ReadPage(qjt::PageSection(k + 1), mainCodes);
        FUZZ_CHECK(samePage(now, k == n ? changed : pages[size_t(k)]));
    }
    return 0;
}
