#pragma once
// The data root of a 4x4 market (the demo data with four times the contracts and four times the
// days) for the benches at that size. VT_BENCH_4X4_ROOT names one to use; else one is written with
// vt-demodata --scale-contracts 4 --scale-days 4 (VT_BENCH_DEMODATA replaces those arguments) into
// a temporary folder that lives as long as the holder, and named in VT_BENCH_4X4_ROOT for the
// fresh processes of the first_run figures. Call after the QCoreApplication is made. demoRoot does
// the same for a market of other arguments under another variable.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vtbench {

// The data root named by rootVar, else one written with vt-demodata and args into a temporary
// folder that lives as long as the holder, and named in rootVar for the fresh processes.
inline std::string demoRoot(std::unique_ptr<QTemporaryDir> &holder, const char *rootVar, const QStringList &demoArgs)
{
    if (const char *given = std::getenv(rootVar); given && *given)
        return given;
    holder = std::make_unique<QTemporaryDir>();
    const std::string root = holder->filePath("root").toStdString();
    const QStringList args = QStringList{"--out", QString::fromStdString(root)} + demoArgs;
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/demodata/vt-demodata";
    if (QProcess::execute(tool, args) != 0) {
        std::fprintf(stderr, "vt-demodata failed\n");
        return {};
    }
    qputenv(rootVar, QByteArray::fromStdString(root));
    return root;
}

inline std::string demo4x4Root(std::unique_ptr<QTemporaryDir> &holder)
{
    const QByteArray extra = qgetenv("VT_BENCH_DEMODATA");
    return demoRoot(holder, "VT_BENCH_4X4_ROOT",
                    extra.isEmpty() ? QStringList{"--scale-contracts", "4", "--scale-days", "4"}
                                    : QString::fromUtf8(extra).split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

} // namespace vtbench
