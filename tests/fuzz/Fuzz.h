#pragma once
// What every fuzz target shares. A target is written once with VT_FUZZ_TARGET(name) and built two
// ways: as a libFuzzer program of its own (scripts/fuzz, clang), and into the replay program of the
// sanitizer test build (vt-fuzz-replay), which runs the kept inputs through the same body under ctest.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vtfuzz {

using Entry = int (*)(const uint8_t *data, size_t size);

// A broken invariant: prints what failed and aborts, which both the fuzzer and the replay report.
[[noreturn]] void fail(const char *what, const char *file, int line);

// Takes the replay program's targets by name.
struct Registration {
    Registration(const char *name, Entry entry);
};
Entry findTarget(std::string_view name);
std::vector<std::string> targetNames();

// Takes a few bytes from the front of an input to choose settings, leaving the rest as the text.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(reinterpret_cast<const char *>(data)), n_(size) {}
    // One byte, or 0 once the input is used up.
    uint8_t byte()
    {
        if (!n_)
            return 0;
        --n_;
        return uint8_t(*p_++);
    }
    // What is left.
    std::string_view rest() const { return {p_, n_}; }
    // The text up to the next occurrence of sep (removed) or the rest; empty once used up.
    std::string_view piece(std::string_view sep)
    {
        std::string_view r = rest();
        size_t at = r.find(sep);
        std::string_view out = r.substr(0, at);
        size_t used = at == std::string_view::npos ? r.size() : at + sep.size();
        p_ += used;
        n_ -= used;
        return out;
    }
    bool empty() const { return n_ == 0; }

private:
    const char *p_;
    size_t n_;
};

// Once per process: the error log goes nowhere, the settings folder is a scratch folder of this
// process, and a Qt application (offscreen) exists for the readers that need one.
void setUpProcess();
// The scratch folder ("<tmp>/vt-fuzz-<pid>/cfg/", ending with "/"), which is the settings folder.
QString settingsFolder();
// Removes the file when it is there.
void removeFile(const QString &path);

} // namespace vtfuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::vtfuzz::fail(#cond, __FILE__, __LINE__))

#ifdef VT_FUZZ_REPLAY
#define VT_FUZZ_TARGET(name)                                                                                           \
    static int vtFuzzBody_##name(const uint8_t *data, size_t size);                                                    \
    static const ::vtfuzz::Registration vtFuzzRegistration_##name(#name, vtFuzzBody_##name);                           \
    static int vtFuzzBody_##name(const uint8_t *data, size_t size)
#else
#define VT_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
#endif
