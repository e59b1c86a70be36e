// vt-demodata: writes a complete demo data root for the local data server.
#include "tools/Toolargs.h"
#include "tools/demodata/Demodata.h"
#include "tools/demodata/DemoUserDb.h"
#include "tools/demodata/Demobars.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Goes to stderr, so stdout carries nothing but the closing summary line.
static void usage()
{
    std::fprintf(stderr,
                 "usage: vt-demodata --out DIR [--seed N] [--days N] [--history N] [--contracts N] [--end YYYY-MM-DD]\n"
                 "                   [--scale-contracts N] [--scale-days N]\n"
                 "                   [--host 127.0.0.1] [--http-port 10070] [--settings CFG_DIR]\n");
}

// Reads the options, then writes the data root, the optional terminal settings and the user
// database in that order, and flushes them to disk. Returns 2 for bad arguments, before anything
// is written, and 1 when the data or settings fail.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    demo::Options opt;
    std::string out, host = "127.0.0.1", settings;
    int httpPort = 10070;
    tools::ToolArgs args(argc, argv, usage);
    for (std::string a; args.next(a);) {
        if (a == "--out")
            out = args.value();
        else if (a == "--seed")
            opt.seed = std::strtoull(args.value(), nullptr, 10);
        else if (a == "--days")
            opt.days = std::atoi(args.value());
        else if (a == "--history")
            opt.historyDays = std::atoi(args.value());
        else if (a == "--contracts")
            opt.maxContracts = std::atoi(args.value());
        else if (a == "--scale-contracts")
            opt.scaleContracts = std::atoi(args.value());
        else if (a == "--scale-days")
            opt.scaleDays = std::atoi(args.value());
        else if (a == "--end") {
            int y = 0, m = 0, d = 0;
            // All three numbers must be read, with month and day in range, before the conversion.
            // A result of 0 (1970-01-01) would mean the same as no --end at all.
            if (std::sscanf(args.value(), "%d-%d-%d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31) {
                usage();
                return 2;
            }
            opt.lastDay = demo::daysFromCivil(y, m, d);
        } else if (a == "--host")
            host = args.value();
        else if (a == "--http-port")
            httpPort = std::atoi(args.value());
        else if (a == "--settings")
            settings = args.value();
        else {
            usage();
            return 2;
        }
    }
    // atoi turns text that is no number into 0, so "--days x" is refused here, while "--history x"
    // passes as no history and "--contracts x" as no cap.
    if (out.empty() || opt.days < 1 || opt.historyDays < 0 || opt.maxContracts < 0 || opt.scaleContracts < 1 ||
        opt.scaleDays < 1) {
        usage();
        return 2;
    }
    // The steady clock is unaffected by changes to the system time.
    auto start = std::chrono::steady_clock::now();
    demo::Summary summary;
    std::string error;
    if (!demo::writeDemoData(out, opt, &summary, &error)) {
        std::fprintf(stderr, "vt-demodata: %s\n", error.c_str());
        return 1;
    }
    // Gets the same options as the data, so the panorama pages name products that this root lists.
    if (!settings.empty() && !demo::writeTerminalSettings(settings, &error, opt)) {
        std::fprintf(stderr, "vt-demodata: %s\n", error.c_str());
        return 1;
    }
    QString dbError;
    // A failure here is only a warning: the data root is already complete, and the exit code stays
    // 0.
    if (!writeDemoUserDb(QString::fromStdString(out + "/userdb.sqlite"), QString::fromStdString(host), httpPort, &dbError))
        std::fprintf(stderr, "vt-demodata: warning: user database not written: %s\n", qPrintable(dbError));
    // Exactly 8192 bytes still fit one reply, so only a larger file is reported.
    if (summary.tick2Compressed > 8192)
        std::fprintf(stderr,
                     "vt-demodata: bctick2.cps is %zu bytes, more than one UDP file reply: the terminal "
                     "fetches it over TCP\n",
                     summary.tick2Compressed);
    // The data on disk before the generator ends: a tour or bench starts the terminal right after,
    // and the system writing back a large market's gigabyte meanwhile held its sign-in back by
    // a second and more (time no user's sign-in pays: the data stands in for a remote server's).
    if (const int dir = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        // Flushes the whole file system that holds the directory, so one descriptor covers every
        // file written there. Failure only warns.
        if (::syncfs(dir) != 0)
            std::fprintf(stderr, "vt-demodata: warning: the data could not be flushed to disk\n");
        ::close(dir);
    }
    // Taken after the flush, so the time includes it. The byte count comes from writeDemoData
    // alone, without settings or user database.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("vt-demodata: %d contracts, %zu bytes in %s (%lld ms)\n", summary.contracts, summary.bytesWritten,
                out.c_str(), static_cast<long long>(ms));
    return 0;
}
