#pragma once
// The data root of a 4x4 market (the demo data with four times the contracts and four times the
// days) for the benches at that size. VT_BENCH_4X4_ROOT names one to use; else one is written with
// vt-demodata --scale-contracts 4 --scale-days 4 (VT_BENCH_DEMODATA replaces those arguments) into
// a temporary folder that lives as long as the holder, and named in VT_BENCH_4X4_ROOT for the
// fresh processes of the first_run figures. Call after the QCoreApplication is made.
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

inline std::string demo4x4Root(std::unique_ptr<QTemporaryDir> &holder)
{
    if (const char *given = std::getenv("VT_BENCH_4X4_ROOT"); given && *given)
        return given;
    holder = std::make_unique<QTemporaryDir>();
    const std::string root = holder->filePath("root").toStdString();
    QStringList args{"--out", QString::fromStdString(root)};
    const QByteArray extra = qgetenv("VT_BENCH_DEMODATA");
    args += extra.isEmpty() ? QStringList{"--scale-contracts", "4", "--scale-days", "4"}
                            : QString::fromUtf8(extra).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/demodata/vt-demodata";
    if (QProcess::execute(tool, args) != 0) {
        std::fprintf(stderr, "vt-demodata failed\n");
        return {};
    }
    qputenv("VT_BENCH_4X4_ROOT", QByteArray::fromStdString(root));
    return root;
}

} // namespace vtbench
