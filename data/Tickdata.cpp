#include "data/Tickdata.h"

#include "common/Commfun.h"
#include "data/Bulkbounds.h"
#include "data/Bulkload.h"
#include "common/Scopedlock.h"
#include "data/Bulkparsers.h"
#include "common/Inflate.h"
#include "data/MainData.h"
#include "data/Refusals.h"

#include <algorithm>
#include <optional>
#include <zlib.h>
#include <chrono>
#include <cstring>
#include <exception>

using namespace vtdata;

int64_t TFeedHealth::SteadyMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Never 0, which means "nothing waiting".
    return std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void TFeedHealth::Good()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    LastGoodMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), std::memory_order_relaxed);
    Failures.store(0, std::memory_order_relaxed);
    Answered();
}

void TFeedHealth::Asking()
{
    int64_t none = 0;
    UnansweredSinceMs.compare_exchange_strong(none, SteadyMs(), std::memory_order_relaxed);
}

int64_t TFeedHealth::UnansweredForMs() const
{
    const int64_t since = UnansweredSinceMs.load(std::memory_order_relaxed);
    return since == 0 ? 0 : std::max<int64_t>(0, SteadyMs() - since);
}

namespace {

// A tick line is a code and a few numbers; anything much longer is damage, refused on its own so
// the good lines around it still count.
constexpr size_t kMaxTickLine = 1024;
// Contracts the tick store takes: more than the feed has, so a damaged or hostile file cannot
// grow it without end.
constexpr size_t kMaxTickRecords = 20000;
// Failed fetches of one tick file in a row before the status bar and the error log say so.
constexpr int kTickMissesToSay = 3;
// A tick file's wait over UDP when there is no UDP client to tell it.
constexpr int kTickFileWaitMs = 2000;

const char *const kTickFiles[2] = {"bctick.cps", "bctick2.cps"};

// How one pass's fetch of a tick file went.
struct TickFetch {
    std::optional<std::string> body;
    size_t announced = 0;      // the length the reply announced before its body (0: none did, or UDP)
    bool refusedAgain = false; // declined at the announced length of the body refused last
    bool tooLarge = false;     // announced, or ran, beyond any tick file: refused without its body
    bool answered() const { return (body && !body->empty()) || refusedAgain || tooLarge; }
};

// A tick file over HTTP, its body no larger than a tick file can be: the client is the bulk
// loads' too, whose bodies may be a gigabyte.
std::optional<std::string> httpTickBody(TDataFetcher &http, const std::string &url,
                                        const std::function<bool(size_t)> &wantBody, TickFetch &r)
{
    std::string body;
    const bool whole = http.HttpGetStreamInto(
        url,
        [&body, &r](std::string_view piece, size_t announced) {
            if (piece.size() > kMostTickFileBytes - body.size()) {
                r.tooLarge = true; // a body that announced no length runs beyond
                return false;
            }
            if (body.empty() && announced > 0)
                body.reserve(announced);
            body.append(piece);
            return true;
        },
        wantBody);
    if (!whole)
        return std::nullopt;
    return body;
}

// Over UDP a tick file travels in one reply of at most 8,192 bytes. A file the market has grown past
// that (a few thousand contracts) comes over the same server's TCP form of the request instead: at
// once while its last body was larger, else after a UDP reply too large for one datagram, or one
// that did not come while the file's size is not known yet. A file that fits again goes back to UDP.
// A server that answers nothing costs a file no more than the UDP time-out, whichever way it is
// asked: while the size is not known, the UDP request has half of it and TCP the rest; only a
// server that did answer (a reply too large) is given a TCP request of its own bounds besides.
// Over TCP and HTTP the body is taken only once its announced length is known: none beyond any
// tick file, and none of refusedLength (the body refused last, while the refusal stands).
TickFetch fetchTickFile(TMainData &d, const TLoadClients &c, bool second, std::optional<size_t> refusedLength)
{
    TickFetch r;
    const auto wantBody = [&r, refusedLength](size_t announced) {
        r.announced = announced;
        if (refusedLength && announced == *refusedLength)
            r.refusedAgain = true;
        else if (announced > kMostTickFileBytes)
            r.tooLarge = true;
        return !r.refusedAgain && !r.tooLarge;
    };
    const std::string file = kTickFiles[second ? 1 : 0];
    const std::string tcpRequest = "02___userdata___bc___" + file;
    if (d.TickProtocol == "TCP") {
        if (c.TickTcp)
            r.body = c.TickTcp->TcpGetStream(tcpRequest, -1, wantBody);
        return r;
    }
    if (d.TickProtocol == "HTTP") {
        if (c.Http)
            r.body = httpTickBody(*c.Http, "http://" + d.FileHost + "/userdata/bc/" + file, wantBody, r);
        return r;
    }
    if (d.TickProtocol != "UDP")
        return r;
    const int waitMs = c.TickUdp ? std::max(c.TickUdp->TimeoutMs, 0) : kTickFileWaitMs;
    std::atomic<size_t> &known = d.TickFileBytes[second ? 1 : 0];
    const size_t lastBytes = known.load(std::memory_order_relaxed);
    const bool knownLarge = lastBytes > size_t(TDataFetcher::UdpFileBufferSize);
    const auto start = std::chrono::steady_clock::now();
    int tcpWithinMs = waitMs; // a file known to be large: TCP alone
    if (!knownLarge || !c.TickTcp) {
        const bool sizeKnown = lastBytes != 0 || !c.TickTcp;
        bool tooLarge = false;
        auto body = c.TickUdp
                        ? c.TickUdp->UdpGetStream("YSFILE__rb2310__0000__1000__0000__userdata//bc//" + file + "__other",
                                                  tooLarge, sizeKnown ? waitMs : waitMs / 2)
                        : std::nullopt;
        if (body) {
            known.store(body->size(), std::memory_order_relaxed);
            r.body = std::move(body);
            return r;
        }
        // Known to fit: a lost reply or a silent server, which TCP would not mend.
        if (!c.TickTcp || (!tooLarge && sizeKnown))
            return r;
        if (tooLarge) {
            tcpWithinMs = -1; // the server answers: the TCP client's own bounds
        } else {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            tcpWithinMs = std::max(0, waitMs - int(spent.count()));
            if (tcpWithinMs == 0)
                return r;
        }
    }
    r.body = c.TickTcp->TcpGetStream(tcpRequest, tcpWithinMs, wantBody);
    if (r.body && !r.body->empty())
        known.store(r.body->size(), std::memory_order_relaxed);
    return r;
}

const char *tickTag(bool second)
{
    return second ? "<main - BC_Tick_Data2> -01" : "<main - BC_Tick_Data>  01";
}

// A fetched body, with the length its reply announced before it (0: none did).
struct FetchedBody {
    std::string_view bytes;
    size_t announced = 0;
};

// remember: the body is what the store now holds this file's lines from, or the one it refused.
bool applyBody(TMainData &d, std::string_view body, bool second, const FetchedBody *remember);

// A checksum of a body that gave no lines, to know it again without keeping it.
uint64_t bodySum(std::string_view body)
{
    const auto *bytes = reinterpret_cast<const Bytef *>(body.data());
    return uint64_t(crc32_z(crc32_z(0, nullptr, 0), bytes, body.size())) << 32 |
           adler32_z(adler32_z(0, nullptr, 0), bytes, body.size());
}

// Whether `body` is the one this file was last applied from, with the store as that apply left it,
// or the one that last gave no lines (which wrote nothing, whatever the store holds now).
bool appliedAlready(TMainData &d, std::string_view body, bool second, bool &read)
{
    uint64_t refusedSum = 0;
    {
        TScopedLock lock(2);
        const TMainData::TTickBodySeen &seen = d.TickBodySeen[second ? 1 : 0];
        if (!seen.Valid)
            return false;
        if (seen.Read) {
            if (seen.Body != body || seen.Version != d.TickStoreVersion.load(std::memory_order_acquire) ||
                seen.Records != d.TickStore.size())
                return false;
            read = true;
            return true;
        }
        if (seen.Size != body.size())
            return false;
        refusedSum = seen.Sum;
    }
    // Summed outside the lock: a refused body may be megabytes.
    if (bodySum(body) != refusedSum)
        return false;
    read = false;
    return true;
}

// A file that failed on kTickMissesToSay passes in a row is said once (log and status bar) and
// unsaid once it comes again.
void noteTickFile(TMainData &d, bool second, bool read)
{
    const int i = second ? 1 : 0;
    const unsigned bit = 1u << i;
    if (read) {
        d.TickFileMisses[i].store(0, std::memory_order_relaxed);
        d.MissingTickFiles.fetch_and(~bit, std::memory_order_relaxed);
        return;
    }
    if (d.TickFileMisses[i].fetch_add(1, std::memory_order_relaxed) + 1 != kTickMissesToSay)
        return;
    d.MissingTickFiles.fetch_or(bit, std::memory_order_relaxed);
    WriteErrorLog(std::string(second ? "<main - BC_Tick_Data2> " : "<main - BC_Tick_Data> ") + kTickFiles[i] +
                  " not fetched on " + std::to_string(kTickMissesToSay) + " passes in a row");
}

// The announced length of the file's body refused last, for the fast passes that still decline
// it: the pass after a refusal, then 3, 7, 15 and at most 31 passes after each refusal in a row, so
// a bomb is not downloaded every second, and an honest file of the same length is taken again soon.
std::optional<size_t> refusedLength(TMainData &d, bool second)
{
    TScopedLock lock(2);
    TMainData::TTickBodySeen &seen = d.TickBodySeen[second ? 1 : 0];
    if (!seen.Valid || seen.Read || seen.Announced == 0 || seen.DeclinePasses <= 0)
        return std::nullopt;
    --seen.DeclinePasses;
    return seen.Announced;
}

// One more fetch in a row that met a refused body: the passes that decline its length next. Held
// under lock 2.
void backOffRefused(TMainData::TTickBodySeen &seen, int inARowBefore)
{
    VT_ASSERT_LOCK_HELD(2);
    seen.RefusedInARow = std::min(inARowBefore + 1, 5);
    seen.DeclinePasses = (1 << seen.RefusedInARow) - 1;
}

// The refusals in a row a record stands for, to carry over to the next one.
int refusalsInARow(const TMainData::TTickBodySeen &seen)
{
    return seen.Valid && !seen.Read ? seen.RefusedInARow : 0;
}

// A body that was refused before and came again (known by its size and checksum).
void metRefusedBodyAgain(TMainData &d, bool second)
{
    TScopedLock lock(2);
    TMainData::TTickBodySeen &seen = d.TickBodySeen[second ? 1 : 0];
    backOffRefused(seen, seen.RefusedInARow);
}

// A body announced (or running) beyond any tick file is refused at the fetch; the log says so
// once, not again while the refusal stands.
void refuseTooLarge(TMainData &d, bool second, size_t announced)
{
    bool again = false;
    {
        TScopedLock lock(2);
        TMainData::TTickBodySeen &seen = d.TickBodySeen[second ? 1 : 0];
        again = seen.Valid && !seen.Read && seen.TooLarge;
        const int inARow = refusalsInARow(seen);
        seen = {};
        seen.Valid = true;
        seen.TooLarge = true;
        seen.Announced = announced;
        backOffRefused(seen, inARow);
    }
    if (!again)
        WriteErrorLog(std::string(tickTag(second)) + " " + kTickFiles[second ? 1 : 0] + " refused: its body is larger than " +
                      std::to_string(kMostTickFileBytes >> 20) + " MB: no tick file");
}

// whole: the slow refresh's reload (and the sign-in's), which takes the file whatever its length;
// the fast refresh's passes take no body of the length refused last.
void loadTickFile(TMainData &d, const TLoadClients &clients, bool second, bool whole)
{
    d.FeedHealth.Asking();
    TickFetch fetch = fetchTickFile(d, clients, second, whole ? std::nullopt : refusedLength(d, second));
    if (fetch.answered())
        d.FeedHealth.Answered();
    // The store first, then the health stamp: a view that waits for the stamp reads new quotes.
    bool read = false;
    if (fetch.tooLarge) {
        refuseTooLarge(d, second, fetch.announced);
    } else if (fetch.body) {
        const FetchedBody fetched{*fetch.body, fetch.announced};
        if (!appliedAlready(d, *fetch.body, second, read))
            read = applyBody(d, *fetch.body, second, &fetched);
        else if (!read)
            metRefusedBodyAgain(d, second);
    } else if (!fetch.refusedAgain) {
        ApplyTickText(d, {}, second);
    }
    if (read)
        d.FeedHealth.Good();
    else
        d.FeedHealth.Failed();
    noteTickFile(d, second, read);
}

void applyText(TMainData &d, std::string_view text, bool second, const FetchedBody *body);

} // namespace

void ApplyTickText(TMainData &d, std::string_view text, bool second)
{
    applyText(d, text, second, nullptr);
}

namespace {

// `body`, when given, is remembered as what the store now holds this file's lines from (or, when
// it gave none, as refused), in the same hold of the lock as the writes.
void applyText(TMainData &d, std::string_view text, bool second, const FetchedBody *body)
{
    // Parse outside the lock; the lock covers only the writes. The rows point into the text,
    // and their buffer is kept per thread: a pass a second allocates nothing once warm.
    struct Parsed {
        TickRow row;
        double weight;
    };
    thread_local std::vector<Parsed> rows;
    rows.clear();
    std::string code;
    TRefusals refused;
    forEachLine(text, [&](std::string_view line) {
        TickRow row;
        if (second ? parseTick2Row(line, row) : parseTickRow(line, row)) {
            double weight = 0;
            if (second) {
                code.assign(row.code);
                weight = WeightByCode(d, code);
            }
            rows.push_back({row, weight});
        } else {
            noteRefusedLine(line, second ? RowKind::Tick2 : RowKind::Tick, refused);
        }
    });
    std::string refusal = refusalMessage(tickTag(second), second ? "bctick2.cps" : "bctick.cps", refused, text);
    const uint64_t bodySumOfNoLines = body && text.empty() ? bodySum(body->bytes) : 0;
    // Only a value that differs counts as a change: the feed sends the whole table every
    // second, and readers skip their work while the count stands.
    bool changed = false;
    const auto put = [&changed](auto &field, auto value) {
        if (std::memcmp(&field, &value, sizeof field) != 0) {
            field = value;
            changed = true;
        }
    };
    const auto write = [&put, second](TTickRecord &r, const Parsed &p) {
        if (!second) {
            put(r.Last, p.row.v[1]);
            put(r.PrevSettle, p.row.v[2]);
        } else {
            put(r.Volume, truncToInt(p.row.v[1]));
            put(r.OpenInterest, p.row.v[2]);
            put(r.Open, p.row.v[3]);
            put(r.High, p.row.v[4]);
            put(r.Low, p.row.v[5]);
            put(r.Weight, p.weight);
        }
    };
    {
        TScopedLock lock(2);
        // The feed sends its lines in the same order every second, mostly in runs of ascending codes:
        // the record after the previous line's is tried before a search of the store.
        TTickStore &store = d.TickStore;
        auto at = store.end();
        for (const Parsed &p : rows) {
            code.assign(p.row.code);
            if (at != store.end())
                ++at;
            if (at == store.end() || at->first != code)
                at = store.find(code);
            if (at == store.end()) {
                // A contract first seen: its record holds this file's fields at once; the other
                // file's stay 0, which no accepted line gives and the views show as not known.
                if (store.size() >= kMaxTickRecords)
                    continue;
                at = store.try_emplace(code).first;
                changed = true;
            }
            TTickRecord &r = at->second;
            if (r.Code != code) {
                r.Code = code;
                changed = true;
            }
            write(r, p);
        }
        if (changed)
            d.TickStoreChanged();
        if (body) {
            TMainData::TTickBodySeen &seen = d.TickBodySeen[second ? 1 : 0];
            const int inARow = refusalsInARow(seen);
            seen.Read = !text.empty();
            if (seen.Read)
                seen.Body.assign(body->bytes);
            else
                std::string().swap(seen.Body);
            seen.Size = body->bytes.size();
            seen.Sum = bodySumOfNoLines;
            seen.Announced = seen.Read ? 0 : body->announced;
            seen.TooLarge = false;
            if (seen.Read) {
                seen.RefusedInARow = 0;
                seen.DeclinePasses = 0;
            } else {
                backOffRefused(seen, inARow);
            }
            seen.Version = d.TickStoreVersion.load(std::memory_order_acquire);
            seen.Records = store.size();
            seen.Valid = true;
        }
        // Once for the file, and not again while the feed repeats it.
        std::string &logged = d.TickRefusalLogged[second ? 1 : 0];
        if (refusal == logged)
            refusal.clear();
        else
            logged = refusal;
    }
    if (!refusal.empty())
        WriteErrorLog(refusal);
}

bool applyBody(TMainData &d, std::string_view body, bool second, const FetchedBody *remember)
{
    std::string text;
    try {
        size_t dropped = 0;
        vt::InflateRefusal refusal = vt::InflateRefusal::None;
        // The bulk files' bounds, and no more than a tick file can hold: what an honest one holds
        // for the code table's contracts, within what any can.
        vt::InflateLimits limits = vtdata::HonestLimits(d, second ? "tick2" : "tick");
        limits.cap = std::min(limits.cap, kMostTickFileBytes);
        if (auto inflated = vt::inflateLines(body, limits, kMaxTickLine, &dropped, &refusal))
            text = std::move(*inflated);
        const std::string file = second ? " bctick2.cps" : " bctick.cps";
        if (dropped > 0)
            WriteErrorLog(std::string(tickTag(second)) + file + ": " + std::to_string(dropped) + " overlong lines refused");
        if (refusal == vt::InflateRefusal::Proportion)
            WriteErrorLog(std::string(tickTag(second)) + file + " refused: its text grows to more than " +
                          std::to_string(limits.maxRatio) +
                          " times the compressed bytes read (config2 [data] inflate_max_ratio): no tick file");
        else if (refusal == vt::InflateRefusal::Cap)
            WriteErrorLog(std::string(tickTag(second)) + file + " refused: its text is larger than " +
                          vtdata::ByteCountText(limits.cap) + ": no tick file");
    } catch (const std::exception &) {
        WriteErrorLog(tickTag(second));
        text.clear();
    }
    applyText(d, text, second, remember);
    return !text.empty();
}

} // namespace

std::string MissingTickFilesText(unsigned bits)
{
    std::string text;
    for (int i = 0; i < 2; ++i)
        if (bits & (1u << i))
            text += (text.empty() ? "" : " ") + std::string(kTickFiles[i]);
    return text;
}

bool ApplyTickBody(TMainData &d, std::string_view body, bool second)
{
    return applyBody(d, body, second, nullptr);
}

void BC_Tick_Data(TMainData &d, const TLoadClients &clients)
{
    loadTickFile(d, clients, false, true);
}

void BC_Tick_Data2(TMainData &d, const TLoadClients &clients)
{
    loadTickFile(d, clients, true, true);
}

void BC_Tick_Data(TMainData &d)
{
    loadTickFile(d, MainDataClients(d), false, false);
}

void BC_Tick_Data2(TMainData &d)
{
    loadTickFile(d, MainDataClients(d), true, false);
}
