// Compressed bodies through the bounded inflater: a body gives text only within its budget (the
// cap, and the ratio to its size), the fast inflater and zlib's agree on every body, given whole
// or a few bytes at a time, a text reported piece by piece only grows, and whatever is deflated
// inflates back.
#include "tests/fuzz/Fuzz.h"

#include "common/Inflate.h"

VT_FUZZ_TARGET(inflate)
{
    vtfuzz::Input in(data, size);
    const uint8_t a = in.byte(), b = in.byte(), c = in.byte();
    vt::InflateLimits limits;
    limits.cap = (size_t(a & 63) + 1) << 14; // 16 KB .. 1 MB
    limits.maxRatio = 1 + size_t(b) * 4;
    limits.ratioFloor = size_t(256) << (c & 7);
    const vt::DeflateWrapper wrapper = (a & 64) ? vt::DeflateWrapper::Raw : vt::DeflateWrapper::Zlib;
    const std::string_view body = in.rest();
    const size_t budget = vt::inflateBudget(body.size(), limits);
    FUZZ_CHECK(budget <= limits.cap);

    const std::optional<std::string> text = vt::inflateBounded(body, limits, wrapper);
    if (text)
        FUZZ_CHECK(text->size() <= budget);
    const std::optional<std::string> byZlib = vt::inflateCappedZlib(body, budget, wrapper);
    FUZZ_CHECK(text.has_value() == byZlib.has_value());
    if (text)
        FUZZ_CHECK(*text == *byZlib);

    // piece by piece: every report is a longer start of the same text
    std::string reported;
    vt::TextInflater inflater;
    const auto progress = [&](std::string_view soFar) {
        FUZZ_CHECK(soFar.size() >= reported.size() && soFar.size() <= budget);
        FUZZ_CHECK(soFar.substr(0, reported.size()) == reported);
        reported.assign(soFar);
    };
    const std::optional<std::string_view> streamed = inflater.inflate(body, budget, wrapper, progress,
                                                                      size_t(1) << (8 + (c >> 5)));
    FUZZ_CHECK(streamed.has_value() == text.has_value());
    if (streamed)
        FUZZ_CHECK(*streamed == *text && std::string_view(*text).substr(0, reported.size()) == reported);

    // arriving a few bytes at a time (a download), the same answer
    vt::TextInflater pieces;
    const size_t slice = 1 + (b & 15);
    FUZZ_CHECK(pieces.begin(budget, wrapper));
    for (size_t at = 0; at < body.size() && pieces.feed(body.substr(at, slice)); at += slice) {
    }
    const std::optional<std::string_view> fed = pieces.end();
    FUZZ_CHECK(fed.has_value() == byZlib.has_value());
    if (fed)
        FUZZ_CHECK(*fed == *byZlib);

    // the body taken as text deflates and inflates back (well within the default bounds)
    const std::string packed = vt::deflateText(body);
    const std::optional<std::string> back = vt::inflateBounded(packed);
    FUZZ_CHECK(back && *back == body);
    return 0;
}
