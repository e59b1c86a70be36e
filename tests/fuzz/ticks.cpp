// The two tick files (last price and previous settlement; volume, open interest, open, high, low)
// into the tick store: records of other contracts stay as they were, a contract is stored from its
// first passed line of either file (the other file's fields 0 until it comes), and a record holds
// what the last passed lines said. The same files compressed, as they are fetched, give the same
// records, whatever their line breaks; only a line too long for a tick file is lost.
#include "tests/fuzz/Fuzz.h"

#include "data/Bytes.h"
#include "data/Inflate.h"
#include "data/MainData.h"
#include "data/Recordlines.h"
#include "data/Tickdata.h"


using namespace vtdata;
using namespace vtfuzz;

VT_FUZZ_TARGET(ticks)
{
    setUpProcess();
    static TMainData *d = new TMainData;
    static const TTickStore seed = [] {
        TTickStore s;
        TTickRecord &r = TickRecordAt(s, "rb2510");
        r.Code = "rb2510";
        r.Last = 3500;
        r.PrevSettle = 3490;
        r.Volume = 10;
        r.OpenInterest = 4000;
        r.Open = r.High = r.Low = 3500;
        return s;
    }();
    Input in(data, size);
    // two files in one input, the first part a "bctick", the second a "bctick2" file (or the other
    // way round when the first byte is odd)
    const bool secondFirst = in.byte() & 1;
    const std::string_view one = in.piece("\n====\n"), two = in.rest();
    d->TickStore = seed;
    static TMainData *z = new TMainData; // fed the compressed files
    z->TickStore = seed;
    struct Model {
        TTickStore store;
    };
    Model expected{seed}, expectedZ{seed};
    const auto expect = [](Model &m, std::string_view line, bool second) {
        TickRow row;
        if (!(second ? parseTick2Row(line, row) : parseTickRow(line, row)))
            return;
        TTickRecord &r = m.store[std::string(row.code)];
        r.Code = row.code;
        if (!second) {
            r.Last = row.v[1];
            r.PrevSettle = row.v[2];
        } else {
            r.Volume = truncToInt(row.v[1]);
            r.OpenInterest = row.v[2];
            r.Open = row.v[3];
            r.High = row.v[4];
            r.Low = row.v[5];
        }
    };
    const auto apply = [&](std::string_view text, bool second) {
        ApplyTickText(*d, text, second);
        ApplyTickBody(*z, deflateText(text), second);
        forEachLine(text, [&](std::string_view line) {
            expect(expected, line, second);
            if (line.size() <= 1024) // the tick loader's longest line
                expect(expectedZ, line, second);
        });
        FUZZ_CHECK(d->TickStore == expected.store);
        FUZZ_CHECK(z->TickStore == expectedZ.store);
    };
    apply(one, secondFirst);
    apply(two, !secondFirst);
    for (const auto &[code, r] : d->TickStore) {
        FUZZ_CHECK(code == r.Code && (code.size() == 5 || code.size() == 6));
        FUZZ_CHECK(!(r.Last < 0) && !(r.PrevSettle < 0) && r.Volume >= 0);
    }
    return 0;
}
