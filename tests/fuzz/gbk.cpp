// GBK text to UTF-16 and back: any bytes convert (a broken sequence as a replacement mark), the
// results stay within their bounds, and text that went through once comes back unchanged.
#include "tests/fuzz/Fuzz.h"

#include "platform/Gbk.h"

#include <cstring>

VT_FUZZ_TARGET(gbk)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const QString wide = vt::gbkToUtf16(bytes);
    FUZZ_CHECK(size_t(wide.size()) <= bytes.size());
    const std::string narrow = vt::utf16ToGbk(wide);
    FUZZ_CHECK(narrow.size() <= 2 * size_t(wide.size()));
    // once through, the text is stable
    const QString again = vt::gbkToUtf16(narrow);
    FUZZ_CHECK(vt::utf16ToGbk(again) == narrow);

    // the same bytes taken as UTF-16 units (lone surrogates included)
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    if (size >= 2)
        std::memcpy(units.data(), data, size / 2 * 2);
    const std::string fromUnits = vt::utf16ToGbk(units);
    FUZZ_CHECK(fromUnits.size() <= size_t(units.size()) * 2);
    FUZZ_CHECK(size_t(vt::gbkToUtf16(fromUnits).size()) <= fromUnits.size());
    return 0;
}
