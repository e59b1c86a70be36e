// The support-resistance levels file ("key|||unused|||p1,p2,..." per line): a key's list holds
// only finite numbers, and loading the same text again changes nothing.
#include "tests/fuzz/Fuzz.h"

#include "common/Reftables.h"

#include <cmath>

VT_FUZZ_TARGET(levels)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::map<std::string, std::vector<double>> levels;
    levels["keep"] = {1.0, 2.0};
    LoadYlzcText(text, levels);
    size_t numbers = 0;
    for (const auto &[key, list] : levels) {
        FUZZ_CHECK(key.find('\n') == std::string::npos && key.find('\r') == std::string::npos);
        for (double v : list)
            FUZZ_CHECK(std::isfinite(v));
        numbers += list.size();
    }
    FUZZ_CHECK(numbers <= (size + 1) / 2 + 2); // a number takes a byte and a comma (the last none); 2 kept
    const auto once = levels;
    LoadYlzcText(text, levels);
    FUZZ_CHECK(levels == once);
    return 0;
}
