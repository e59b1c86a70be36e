// vt-dataserver: serves a data root over the data servers' HTTP, TCP and UDP protocols.
#include "tools/Toolargs.h"
#include "tools/dataserver/Dataserver.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Written by the signal handler and polled by main's wait loop; volatile sig_atomic_t is a type a
// handler may portably write.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int)
{
    // Only the flag is set here, because little else may be called inside a handler; main does the
    // stopping.
    stopRequested = 1;
}

void usage()
{
    std::fprintf(stderr,
                 "usage: vt-dataserver --root DIR [--host 127.0.0.1] [--http-port 10070] [--tcp-port 10051]\n"
                 "                     [--udp-port 16010] [--live] [--live-interval-ms 3000] [--live-bulk-every 20]\n"
                 "                     [--live-new-bars 2] [--live-from HHMM]\n"
                 "                     [--seed N]\n"
                 "                     [--udp-drop SHARE] [--udp-delay-ms MS --udp-delay SHARE]\n"
                 "                     [--tcp-stall-ms MS] [--tcp-cut] [--http-delay-ms MS]\n"
                 "                     [--code-table-lines N] [--tick-garbage-bytes N] [--redirect PATH=URL]...\n"
                 "                     [--max-connections 32] [--idle-close-ms 3000] [--send-timeout-ms 5000]\n"
                 "  a port of 0 takes any free port; the ports in use are printed on the first line.\n"
                 "  --live-from HHMM steps the market on until its clock reads that minute before serving\n"
                 "  (1450: a trading day's close, and the statistics of the day it closes, come ten minutes on).\n");
}
} // namespace

// Returns 2 for a bad command line, 1 when the server cannot start and 0 after a stop by signal.
// Options apply in the order given, so a repeated one keeps its last value, while --redirect adds
// up over different paths.
int main(int argc, char **argv)
{
    dataserver::Options opt;
    tools::ToolArgs args(argc, argv, usage);
    for (std::string a; args.next(a);) {
        // atoi gives 0 for text without leading digits, and where a floor is set the value lands
        // on it: --live-interval-ms abc becomes 50. --live-new-bars 5 is clamped to 2. Leading
        // zeros stay decimal, so --live-from 0930 reads as 930.
        if (a == "--root")
            opt.root = args.value();
        else if (a == "--host")
            opt.host = args.value();
        else if (a == "--http-port")
            opt.httpPort = std::atoi(args.value());
        else if (a == "--tcp-port")
            opt.tcpPort = std::atoi(args.value());
        else if (a == "--udp-port")
            opt.udpPort = std::atoi(args.value());
        else if (a == "--live")
            opt.live = true;
        else if (a == "--live-interval-ms")
            opt.liveIntervalMs = std::max(50, std::atoi(args.value()));
        else if (a == "--live-bulk-every")
            opt.liveBulkEvery = std::max(1, std::atoi(args.value()));
        else if (a == "--live-new-bars")
            opt.liveNewBars = std::clamp(std::atoi(args.value()), 1, 2);
        else if (a == "--live-from")
            opt.liveFrom = std::atoi(args.value());
        else if (a == "--seed")
            opt.seed = std::strtoull(args.value(), nullptr, 10);
        else if (a == "--udp-drop")
            opt.faults.udpDropShare = std::atof(args.value());
        else if (a == "--udp-delay")
            opt.faults.udpDelayShare = std::atof(args.value());
        else if (a == "--udp-delay-ms")
            opt.faults.udpDelayMs = std::atoi(args.value());
        else if (a == "--tcp-stall-ms")
            opt.faults.tcpStallMs = std::atoi(args.value());
        else if (a == "--tcp-cut")
            opt.faults.tcpCutBody = true;
        else if (a == "--http-delay-ms")
            opt.faults.httpDelayMs = std::atoi(args.value());
        else if (a == "--code-table-lines")
            opt.faults.codeTableLines = std::max(0, std::atoi(args.value()));
        else if (a == "--tick-garbage-bytes")
            opt.faults.tickGarbageBytes = std::max(0, std::atoi(args.value()));
        else if (a == "--redirect") {
            const std::string rule = args.value();
            // The first '=' splits the rule, so the target may hold more of them: /a=/b?k=1 maps
            // /a to /b?k=1.
            const size_t eq = rule.find('=');
            // An empty rule has no '=' and is refused by the first test, before rule[0] is looked
            // at.
            if (eq == std::string::npos || eq == 0 || rule[0] != '/') {
                usage();
                return 2;
            }
            // A second rule for the same path replaces the first.
            opt.redirects[rule.substr(0, eq)] = rule.substr(eq + 1);
        } else if (a == "--idle-close-ms")
            opt.idleCloseMs = std::max(1, std::atoi(args.value()));
        else if (a == "--max-connections")
            opt.maxConnections = std::max(1, std::atoi(args.value()));
        else if (a == "--send-timeout-ms")
            opt.sendStallMs = std::max(1, std::atoi(args.value()));
        else {
            usage();
            return 2;
        }
    }
    // The root is the one option that must be given; it can only be checked once all arguments are
    // read.
    if (opt.root.empty()) {
        usage();
        return 2;
    }
    dataserver::DataServer server(opt);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "vt-dataserver: %s\n", error.c_str());
        return 1;
    }
    // The ports come from the server, not from opt, since a port given as 0 is known only after
    // the start.
    std::printf("vt-dataserver: root %s host %s http %d tcp %d udp %d%s\n", server.root().c_str(), opt.host.c_str(),
                server.httpPort(), server.tcpPort(), server.udpPort(), opt.live ? " live" : "");
    // Into a pipe or file stdout is fully buffered, so without the flush a script waiting for the
    // ports would see nothing while the server runs.
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The flag is looked at about every 100 ms, which bounds the wait even when a signal lands
    // just before the sleep begins.
    while (!stopRequested)
        ::usleep(100 * 1000);
    // Runs on the main thread in normal context, where locking and joining are allowed, unlike in
    // the handler.
    server.stop();
    return 0;
}
