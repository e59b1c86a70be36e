#include "common/Inflate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Inflate, ZipBombAndGarbage)
{
    std::string bomb = vt::deflateText(std::string(size_t(8) << 20, '\0'), 9);
    EXPECT_FALSE(vt::inflateCapped(bomb, size_t(1) << 20));
    EXPECT_FALSE(vt::inflateCappedZlib(bomb, size_t(1) << 20));
    EXPECT_EQ(vt::inflateCapped(bomb)->size(), size_t(8) << 20);
    EXPECT_FALSE(vt::inflateCapped("not compressed at all"));
    EXPECT_FALSE(vt::inflateCapped(bomb.substr(0, bomb.size() / 2)));
    EXPECT_FALSE(vt::inflateCappedZlib(bomb.substr(0, bomb.size() / 2)));
    EXPECT_FALSE(vt::inflateCapped(""));
}

// The raw form (no zlib wrapper) from both inflaters: the text, bytes after the end ignored,
// a truncated stream and a stream beyond the cap refused.
TEST(Inflate, RawDeflate)
{
    const std::string text(100000, 'x');
    const std::string zlib = vt::deflateText(text, 6);
    const std::string raw = zlib.substr(2, zlib.size() - 6); // without header and Adler-32
    for (auto inflate : {&vt::inflateCapped, &vt::inflateCappedZlib}) {
        EXPECT_EQ(inflate(raw, vt::kDefaultInflateCap, vt::DeflateWrapper::Raw).value_or(""), text);
        EXPECT_EQ(inflate(raw + "junk", vt::kDefaultInflateCap, vt::DeflateWrapper::Raw).value_or(""), text);
        EXPECT_FALSE(inflate(raw.substr(0, raw.size() / 2), vt::kDefaultInflateCap, vt::DeflateWrapper::Raw));
        EXPECT_FALSE(inflate(raw, 1000, vt::DeflateWrapper::Raw));
    }
}

} // namespace
