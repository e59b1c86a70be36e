#pragma once
// The bulk files' threaded loader: a text cut into parts of whole blocks, parsed on helper threads
// while the rest arrives, and stored whole once the stream is; the block parsers it runs are
// Bulkparsers.h's.
#include "data/Bulkparsers.h"
#include "data/Datatypes.h"
#include "data/Refusals.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct TMainData;

namespace vtdata {

// Which parser a bulk file's blocks go to; None drops them.
enum class BulkParser { None, Bars, Osr, Fullsx, Cc10 };

// A period derived from the bars a load parses (min2 from min1), built beside the parse: each
// parsed series of a contract of the code table is joined into Period on the thread that parsed
// it and stored with it. After the load, Codes lists the contracts whose Period series was stored
// so (in file order, a code again for each block of it).
struct TDerivedAlong {
    std::string Period;
    TKSeries (*Build)(const TKSeries &) = nullptr;
    std::vector<std::string> Codes;
};

// Parses the blocks of one bulk text and stores them. The text may arrive piece by piece
// (textUpTo, e.g. while it is being inflated) or whole (finish alone). It is cut into parts of
// about partBytes that end right after a code line, so every part is a run of whole blocks; the
// parts are parsed while the rest of the text arrives, on up to `helpers` threads of the loader's
// own besides the caller. Nothing is stored before finish: a text that never finishes (a stream
// found damaged or cut short) leaves every store as it was. finish stores the blocks in file
// order, each store's lock taken once; the series they replace are freed afterwards on a thread
// of the process's own. A parse that throws: the blocks before it are stored, then the exception
// goes on to the caller.
// Each loader is used by one thread; loaders of different files may run at once on other threads.
// Runs then once the series that the loads finished so far replaced are freed, on the thread of
// the process's own that frees them: for work on the memory they leave (giving it back to the
// system), which the loading thread need not wait for.
void AfterReplacedSeriesFreed(std::function<void()> then);

// A reload's series of a period that the store holds newer bars of (a file rebuilt less often than
// the feed moves): the stored bars after the loaded series' newest are appended to it, the stored
// bar of that newest minute in place of the loaded one when the store holds bars after it (the
// feed passed it, and settled it or asks for it). So no reload sets a series back. A store more
// than kKeptAheadMinutes ahead of the file is not what the feed brought since the file was made:
// the file replaces it whole. The minute from which the loaded series now holds the store's bars,
// or nothing when it took none.
inline constexpr int64_t kKeptAheadMinutes = 4 * 1440;
std::optional<TTimeCode> KeepNewerBars(const TKSeries &stored, TKSeries &loaded);
// The same for a reload that keeps the first `shared` bars of the stored series (the bars both
// start with) and stores `loaded` after them: the file's series is those bars and then loaded's.
// The store's bar of the file's newest minute in place of the file's may take the last of them
// (shared one less).
std::optional<TTimeCode> KeepNewerBars(const TKSeries &stored, TKSeries &loaded, size_t &shared);
// Each loader is used by one thread; loaders of different files may run at once on other threads.
class TBulkBlockLoader {
public:
    static constexpr size_t kPartBytes = size_t(256) << 10;
    // At most this many helper threads per loader; fewer while other loads hold theirs (the
    // helpers of all loads share one budget of the machine's cores).
    static constexpr unsigned kMaxHelpers = 3;
    // How often an idle helper looks for a new part while the text still arrives: parts are not
    // announced one by one, since waking a sleeping thread costs the inflating thread a system
    // call (tens of microseconds in a virtual machine, more than the inflation of 10 KB).
    static constexpr std::chrono::microseconds kPollInterval{100};
    // At most this many parts are made ahead of the text (a 256 MB text's at the default size).
    static constexpr size_t kMadeParts = 1024;
    // The most text one block can take: one contract's (or product's) whole series. The longest
    // real one, a 1-minute history of 12 days at 555 bars a day, is about 530 KB; this is thirty
    // times that. A text that runs longer without a code line is no bulk file (a bomb of garbage
    // or of repeated lines), and its reader need not inflate the rest.
    static constexpr size_t kMostBlockBytes = size_t(16) << 20;

    TBulkBlockLoader(TMainData &d, BulkParser parser, std::string period, size_t partBytes = kPartBytes,
                     unsigned helpers = kMaxHelpers);
    ~TBulkBlockLoader(); // without finish: the parsed blocks are dropped
    TBulkBlockLoader(const TBulkBlockLoader &) = delete;
    TBulkBlockLoader &operator=(const TBulkBlockLoader &) = delete;

    // More of the text is there: textSoFar starts where every earlier one started and holds them.
    // When room is given, the text's buffer is the writer's own and holds room bytes from its start
    // (the inflater faults its pages in ahead of itself): the parts are made for it at once, and
    // the pages of the text parsed are given back while the rest arrives.
    void textUpTo(std::string_view textSoFar, size_t room = 0);
    // Whether the text so far (textSize bytes, as last given to textUpTo) has run for more than
    // kMostBlockBytes without the code line that would end a block.
    bool blockTooLong(size_t textSize) const
    {
        return parser_ != BulkParser::None && textSize > cutFrom_ + partBytes_ + kMostBlockBytes;
    }
    // The whole text (the same start): parses the rest, waits for the helpers, stores, and logs
    // the lines refused for their values once for the file (named by the kind: "<kind>_all.cps").
    void finish(std::string_view text);
    // Bar loads: builds derived's period beside the parse (set before the first text; derived
    // outlives the loader's finish).
    void deriveAlong(TDerivedAlong *derived) { derived_ = derived; }
    // Blocks until the helpers have parsed every part cut from the text so far (at once when the
    // loader holds none): for tests, whose writes to the store then come after the parse compared
    // its series with the stored ones.
    void waitForHelpers();
    // The bars the parsed blocks hold to be stored (after finish: held when stored). A reload of
    // what the store holds already keeps only the bars that differ from it.
    size_t parsedBars() const { return parsedBars_; }
    // The helper threads this loader holds now, and those no load holds (for tests and traces).
    unsigned helperThreads() const { return heldHelpers_; }
    static int freeHelperThreads();

private:
    // A parsed series to store under its key. When the store held a series of that key that
    // starts with the same bars, `series` holds only the parsed bars after the first `kept` (whose
    // last is `lastKept`): the store keeps its own copies of those (Sharedbars.h). kept 0: the
    // whole series, which replaces the stored one. generation: the store's bulk stores of the
    // period when the two were compared.
    template <class Series>
    struct Block {
        std::string key;
        Series series;
        size_t kept = 0;
        TTimeCode lastKept;
        uint64_t generation = 0;
    };
    // A run of whole blocks [begin, end) of the text and what its blocks parsed to (the blocks
    // none of whose lines passed are left out: a garbled block never wipes good data).
    struct Part {
        size_t begin = 0, end = 0;
        std::vector<Block<TKSeries>> bars;
        std::vector<std::pair<size_t, TKSeries>> derived; // (index in bars, its derived series)
        std::vector<Block<TOsrSeries>> osr;
        std::vector<std::pair<std::string, TFullsxSeries>> fullsx; // by product key
        std::vector<std::pair<std::string, TCc10Series>> cc10;     // by product key
        TRefusals refused;                                         // lines refused for their values
        std::exception_ptr error;                                  // what stopped the part's parse
        bool parsed = false;                                       // its text is no longer read
    };
    void addPart(size_t end);
    void cutParts(std::string_view text, bool whole);
    void startHelpers();
    void parseParts();
    void parsePart(Part &part);
    // The block of a parsed series: only what differs from the stored series of its key when the
    // store holds one (compared under the store's lock).
    template <class Series>
    Block<Series> blockOf(const std::string &key, Series parsed);
    void releaseParsed(std::unique_lock<std::mutex> &lock);
    void stopHelpers();
    // Swaps the parsed blocks into their stores in file order; gives what stopped a part's parse.
    std::exception_ptr store();
    // The series the parts hold after store (the ones they replaced) are freed on the process's
    // disposing thread.
    static void disposeOf(std::deque<Part> parts);

    TMainData &d_;
    BulkParser parser_;
    std::string period_;
    std::string latest_; // the latest time code a record of the file may carry
    int lastStatsDay_;   // statistics files: the latest day (yyyymmdd) a row may carry
    TDerivedAlong *derived_ = nullptr;
    // Whether the store held series of the file's kind when the load began: only then are the
    // parsed series compared with the stored ones (a sign-in's first loads find none).
    bool againstStore_ = false;
    size_t partBytes_;
    unsigned wantHelpers_;
    unsigned heldHelpers_ = 0;
    const char *base_ = nullptr; // the text's start
    size_t cutFrom_ = 0;         // where the next part begins
    size_t searchFrom_ = 0;      // where the search for the next part's last code line goes on

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Part> parts_; // in file order; a deque keeps parts in place while more are added
    // parts_ holds the parts cut so far, then unused ones made ahead; written by the writer alone
    std::atomic<size_t> partCount_{0};
    size_t nextPart_ = 0; // the first part no thread has taken
    bool closed_ = false; // no more parts will come
    bool failed_ = false; // a part threw, or the text is dropped: the parts after it need no parsing
    std::vector<std::thread> helpers_;
    std::atomic<size_t> arrived_{0}; // the text's length so far
    // The writer's text parsed so far, whose pages go back to the system while the rest arrives
    // (guarded by mutex_): only in a buffer the writer gave its room for (its own, reused by its
    // next text, which writes every byte it reads).
    bool releasable_ = false;
    size_t parsedParts_ = 0; // parts [0, parsedParts_) are parsed
    size_t partsDone_ = 0;   // parts parsed in all (guarded by mutex_)
    bool helpersWaited_ = false;
    std::condition_variable partDone_; // told each part's end while waitForHelpers waits
    size_t parsedBars_ = 0;
    size_t releasedTo_ = 0; // pages below base_ + releasedTo_ are given back
    bool releasing_ = false;
};

} // namespace vtdata
