#pragma once
// What every bench program shares: the terminal's own allocator settings (main calls
// vt::tuneHeap() first, as app/main.cpp does, and nothing else touches the allocator), and
// first-run figures: the work timed once in a fresh process, the way a user meets it after a
// launch, beside the repeated figure of the same work in a warm process.
#include "platform/Heap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <type_traits>
#include <vector>
#include <csignal>
#include <sched.h>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vtbench {

// The time of the timed part of a first run: wall clock, and the CPU time of the process (on a
// shared machine the wall clock also holds the waits for a core).
struct Timing {
    double wall = -1, cpu = 0;
    std::map<std::string, double> counters; // the child's own break-down (e.g. stage times), averaged
};

inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// The calling thread's time on a core (its CPU clock), and its time ready but waiting for one as
// the scheduler counts it (/proc/thread-self/schedstat; 0 where it is not kept), in seconds. The
// scheduler's own count of the time on a core lags by up to a tick for the thread that reads it.
struct ThreadSchedule {
    double run = 0, wait = 0;
};
// At the start of a timing the file is read first, at its end the clock, so that neither reading
// counts.
inline ThreadSchedule threadSchedule(bool atStart)
{
    ThreadSchedule s;
    const auto clock = [&s] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        s.run = double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    if (!atStart)
        clock();
    if (FILE *f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, wait = 0;
        if (std::fscanf(f, "%llu %llu", &run, &wait) == 2)
            s.wait = double(wait) / 1e9;
        std::fclose(f);
    }
    if (atStart)
        clock();
    return s;
}

// Times work() once. Its counters tell how much of it the system spent (kernel_ms: mostly faulting
// in and clearing the pages the work touches first, which a warm process has already), how many
// page faults it took (work_faults; one per 2 MiB in the large-page heap), and how the timing
// thread's wall time divides: on a core (thread_run_ms) and ready but waiting for one
// (thread_wait_ms: on a loaded machine, the other processes' and the work's own other threads',
// which share the process's session's share of the cores), with the times it was taken off its
// core for another thread (thread_preempted).
template <class F>
Timing timeOnce(F &&work)
{
    rusage use0{}, use1{}, thread0{}, thread1{};
    getrusage(RUSAGE_SELF, &use0);
    getrusage(RUSAGE_THREAD, &thread0);
    const ThreadSchedule s0 = threadSchedule(true);
    const double cpu0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    work();
    Timing t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    t.cpu = processCpuSeconds() - cpu0;
    const ThreadSchedule s1 = threadSchedule(false);
    getrusage(RUSAGE_THREAD, &thread1);
    getrusage(RUSAGE_SELF, &use1);
    t.counters["kernel_ms"] = (seconds(use1.ru_stime) - seconds(use0.ru_stime)) * 1e3;
    t.counters["work_faults"] = double(use1.ru_minflt - use0.ru_minflt);
    t.counters["thread_run_ms"] = (s1.run - s0.run) * 1e3;
    t.counters["thread_wait_ms"] = (s1.wait - s0.wait) * 1e3;
    t.counters["thread_preempted"] = double(thread1.ru_nivcsw - thread0.ru_nivcsw);
    return t;
}

// One first-run figure: prepares its input untimed and times the work with timeOnce.
using FirstRun = std::function<Timing()>;

inline std::map<std::string, FirstRun> &firstRuns()
{
    static std::map<std::string, FirstRun> runs;
    return runs;
}

struct ChildFigure {
    double seconds = -1, cpuSeconds = 0;
    double peakMiB = 0;    // the child's peak resident set
    double pageFaults = 0; // minor faults of the whole child, setup included
    std::map<std::string, double> counters;
};

// A figure in KiB of this process's /proc status ("VmHWM:", "VmRSS:").
inline double statusKiB(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    const std::string format = std::string(field) + " %lf";
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, format.c_str(), &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

// The child's own peak resident set in KiB: of its image after exec, not of the parent it was
// forked from (which the rusage of a child counts).
inline double peakResidentKiB()
{
    return statusKiB("VmHWM:");
}

// The resident set now in KiB (what the tour reads of the running terminal), and the bytes the
// allocator hands out now in MiB (the live heap, without the free memory the heap keeps).
inline double residentKiB()
{
    return statusKiB("VmRSS:");
}

inline double heapInUseMiB()
{
#if defined(__GLIBC__)
    return double(mallinfo2().uordblks) / 1048576.0;
#else
    return 0;
#endif
}

// Runs this program again with --vt-first-run=NAME and reads the seconds the child prints.
inline ChildFigure runFreshProcess(const std::string &name)
{
    ChildFigure fig;
    int fd[2];
    if (pipe(fd) != 0)
        return fig;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], STDOUT_FILENO);
        close(fd[0]);
        close(fd[1]);
        const std::string arg = "--vt-first-run=" + name;
        execl("/proc/self/exe", "/proc/self/exe", arg.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    std::string out;
    char buf[256];
    for (ssize_t got; (got = read(fd[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(got));
    close(fd[0]);
    if (pid < 0)
        return fig;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fig;
    double seconds = -1, cpu = 0, kib = 0, faults = 0;
    if (std::sscanf(out.c_str(), "%lf %lf %lf %lf", &seconds, &cpu, &kib, &faults) != 4)
        return fig;
    fig.seconds = seconds;
    fig.cpuSeconds = cpu;
    fig.peakMiB = kib / 1024.0;
    fig.pageFaults = faults;
    // Then "name=value" words, the child's own counters.
    std::istringstream words(out);
    std::string word;
    for (int field = 0; field < 4 && words >> word; ++field) {
    }
    while (words >> word)
        if (const size_t eq = word.find('='); eq != std::string::npos && eq > 0)
            fig.counters[word.substr(0, eq)] = std::atof(word.c_str() + eq + 1);
    return fig;
}

// What one run handles, for rates: bytes (bytes/s) and items (bars; peak bytes per item).
struct RunSize {
    double bytes = 0, items = 0;
};

// Registers NAME/first_run: every iteration is one fresh process whose own timing of the work
// becomes the iteration time.
inline benchmark::internal::Benchmark *addFirstRun(const std::string &name, FirstRun work, RunSize size = {},
                                                   int processes = 5)
{
    firstRuns()[name] = std::move(work);
    return benchmark::RegisterBenchmark(
               (name + "/first_run").c_str(),
               [name, size](benchmark::State &state) {
                   double peak = 0, faults = 0, cpu = 0;
                   std::map<std::string, double> sums;
                   for (auto _ : state) {
                       const ChildFigure fig = runFreshProcess(name);
                       if (fig.seconds < 0) {
                           state.SkipWithError("the fresh process failed");
                           return;
                       }
                       state.SetIterationTime(fig.seconds);
                       peak = std::max(peak, fig.peakMiB);
                       faults += fig.pageFaults;
                       cpu += fig.cpuSeconds;
                       for (const auto &[key, value] : fig.counters)
                           sums[key] += value;
                   }
                   for (const auto &[key, value] : sums)
                       state.counters[key] = benchmark::Counter(value, benchmark::Counter::kAvgIterations);
                   state.counters["peak_MiB"] = peak;
                   state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
                   if (size.bytes > 0)
                       state.SetBytesProcessed(int64_t(size.bytes * double(state.iterations())));
                   if (size.items > 0)
                       state.counters["peak_B/item"] = peak * 1048576.0 / size.items;
                   state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
               })
        ->UseManualTime()
        ->Iterations(processes)
        ->Unit(benchmark::kMillisecond);
}

// The seconds f takes, on the monotonic clock.
template <class F>
double secondsOf(F &&f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// What timeOnce tells of the timing thread.
inline constexpr const char *kThreadCounters[] = {"thread_run_ms", "thread_wait_ms", "thread_preempted"};

// Registers NAME/first_run_vs_ANCHOR: fresh processes of the work and of its anchor (the same task
// as a textbook or library loop does it) taken by turns, so that both meet the same load. The
// iteration time is the work's; the counters give both medians, of wall clock, CPU time and the
// page faults of the timed work (work_faults, anchor_work_faults), and "x_anchor", the anchor's
// median over the work's (at least 1: at or above the anchor).
inline benchmark::internal::Benchmark *addFirstRunVersus(const std::string &name, FirstRun work, const std::string &anchor,
                                                         FirstRun anchorWork, RunSize size = {}, int pairs = 15)
{
    firstRuns()[name] = std::move(work);
    firstRuns()[anchor] = std::move(anchorWork);
    return benchmark::RegisterBenchmark((name + "/first_run_vs_" + anchor).c_str(),
                                        [name, anchor, size](benchmark::State &state) {
                                            std::vector<double> ours, theirs, oursCpu, theirsCpu, oursKernel,
                                                theirsKernel, oursFaults, theirsFaults;
                                            std::map<std::string, double> oursCounters; // the child's own, summed
                                            std::map<std::string, std::vector<double>> oursThread, theirsThread;
                                            for (auto _ : state) {
                                                // Who goes first alternates: neither always meets the other's after-effects.
                                                const bool anchorFirst = ours.size() % 2;
                                                ChildFigure a, b;
                                                if (anchorFirst)
                                                    b = runFreshProcess(anchor);
                                                a = runFreshProcess(name);
                                                if (!anchorFirst)
                                                    b = runFreshProcess(anchor);
                                                if (a.seconds < 0 || b.seconds < 0) {
                                                    state.SkipWithError("the fresh process failed");
                                                    return;
                                                }
                                                state.SetIterationTime(a.seconds);
                                                ours.push_back(a.seconds);
                                                theirs.push_back(b.seconds);
                                                oursCpu.push_back(a.cpuSeconds);
                                                theirsCpu.push_back(b.cpuSeconds);
                                                oursKernel.push_back(a.counters["kernel_ms"]);
                                                theirsKernel.push_back(b.counters["kernel_ms"]);
                                                oursFaults.push_back(a.counters["work_faults"]);
                                                theirsFaults.push_back(b.counters["work_faults"]);
                                                for (const char *key : kThreadCounters) {
                                                    oursThread[key].push_back(a.counters[key]);
                                                    theirsThread[key].push_back(b.counters[key]);
                                                }
                                                for (const auto &[key, value] : a.counters)
                                                    oursCounters[key] += value;
                                            }
                                            // The work's own break-down (e.g. stage times), averaged.
                                            for (const auto &[key, value] : oursCounters)
                                                if (key != "kernel_ms" && key != "work_faults" && !oursThread.count(key))
                                                    state.counters[key] = value / double(ours.size());
                                            const double o = median(ours), t = median(theirs);
                                            state.counters["ms"] = o * 1e3;
                                            state.counters["anchor_ms"] = t * 1e3;
                                            state.counters["cpu_ms"] = median(oursCpu) * 1e3;
                                            state.counters["anchor_cpu_ms"] = median(theirsCpu) * 1e3;
                                            state.counters["kernel_ms"] = median(oursKernel);
                                            state.counters["anchor_kernel_ms"] = median(theirsKernel);
                                            // Page faults of the timed work alone (its allocations first touched), beside the time.
                                            state.counters["work_faults"] = median(oursFaults);
                                            state.counters["anchor_work_faults"] = median(theirsFaults);
                                            // Both timing threads on a core, waiting for one and taken off one.
                                            for (const char *key : kThreadCounters) {
                                                state.counters[key] = median(oursThread[key]);
                                                state.counters[std::string("anchor_") + key] = median(theirsThread[key]);
                                            }
                                            state.counters["x_anchor"] = o > 0 ? t / o : 0;
                                            if (size.bytes > 0) {
                                                state.counters["MB/s"] = o > 0 ? size.bytes / o / 1e6 : 0;
                                                state.counters["anchor_MB/s"] = t > 0 ? size.bytes / t / 1e6 : 0;
                                            }
                                        })
        ->UseManualTime()
        ->Iterations(pairs)
        ->Unit(benchmark::kMillisecond);
}

// A warm figure beside its anchor: both timed by turns in the same loop, each round once. Reports
// both medians and x_anchor as addFirstRunVersus does. A callable that returns a number gives its
// own time in seconds (what it measures itself, such as an input's time to the repaint it brings).
template <class Work, class Anchor>
void runVersus(benchmark::State &state, Work &&work, Anchor &&anchor)
{
    std::vector<double> ours, theirs;
    const auto seconds = [](auto &f) {
        if constexpr (std::is_arithmetic_v<decltype(f())>) {
            return double(f());
        } else {
            const auto t0 = std::chrono::steady_clock::now();
            f();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    };
    work();
    anchor();
    for (auto _ : state) {
        const double o = seconds(work), t = seconds(anchor);
        state.SetIterationTime(o);
        ours.push_back(o);
        theirs.push_back(t);
    }
    const double o = median(ours), t = median(theirs);
    state.counters["ms"] = o * 1e3;
    state.counters["anchor_ms"] = t * 1e3;
    state.counters["x_anchor"] = o > 0 ? t / o : 0;
}

inline bool isFirstRunChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--vt-first-run=", 0) == 0)
            return true;
    return false;
}

// A neighbour that streams memory the whole time (copies between two buffers far larger than any
// cache), for figures measured beside another memory-bound process as on a loaded desktop. It
// dies with the benchmarks (and is ended by them). It runs on the cores the benchmarks are kept
// off: a neighbour sharing the benchmarks' one core (taskset) would take turns with them rather
// than stream beside them.
inline pid_t startStreamingNeighbour(size_t bytes = size_t(256) << 20)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    cpu_set_t ours, others;
    CPU_ZERO(&others);
    if (sched_getaffinity(0, sizeof ours, &ours) == 0) {
        for (long cpu = 0, cpus = sysconf(_SC_NPROCESSORS_ONLN); cpu < cpus && cpu < CPU_SETSIZE; ++cpu)
            if (!CPU_ISSET(cpu, &ours))
                CPU_SET(cpu, &others);
        if (CPU_COUNT(&others) > 0)
            sched_setaffinity(0, sizeof others, &others);
    }
    char *from = static_cast<char *>(std::malloc(bytes));
    char *to = static_cast<char *>(std::malloc(bytes));
    if (!from || !to)
        _exit(1);
    std::memset(from, 1, bytes);
    for (unsigned round = 0;; ++round) {
        std::memcpy(to, from, bytes);
        to[round % bytes] = char(round);
        std::swap(from, to);
    }
}

// Takes a flag out of the arguments; tells whether it was there.
inline bool takeFlag(int &argc, char **argv, const char *flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0) {
            for (int j = i; j + 1 <= argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    return false;
}

// The end of every bench's main, after its own set-up (a QApplication, a demo site): in a child
// started by a first_run benchmark, the one timed run; else the benchmarks.
inline int runBenchmarks(int argc, char **argv)
{
    const std::string flag = "--vt-first-run=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(flag, 0) != 0)
            continue;
        const auto it = firstRuns().find(arg.substr(flag.size()));
        if (it == firstRuns().end())
            return 2;
        const Timing t = it->second();
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        std::printf("%.9g %.9g %.0f %ld", t.wall, t.cpu, peakResidentKiB(), long(use.ru_minflt));
        for (const auto &[key, value] : t.counters)
            if (key.find_first_of(" =\n") == std::string::npos)
                std::printf(" %s=%.9g", key.c_str(), value);
        std::printf("\n");
        std::fflush(stdout);
        std::_Exit(0); // the figure is out; the child's teardown (widgets, statics) is no part of it
    }
    pid_t neighbour = 0;
    if (takeFlag(argc, argv, "--vt-streaming-neighbour")) {
        neighbour = startStreamingNeighbour();
        benchmark::AddCustomContext("neighbour", "a process streaming memory");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (neighbour > 0) {
        kill(neighbour, SIGKILL);
        waitpid(neighbour, nullptr, 0);
    }
    return 0;
}

} // namespace vtbench
