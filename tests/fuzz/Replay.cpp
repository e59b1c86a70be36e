// vt-fuzz-replay TARGET PATH...: runs every file under the paths (folders are walked) through the
// target's body, as the fuzzer would; a broken invariant or a sanitizer report ends the run.
#include "tests/fuzz/Fuzz.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vt-fuzz-replay TARGET [FILE|FOLDER]...\ntargets:");
        for (const std::string &n : vtfuzz::targetNames())
            std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    vtfuzz::Entry entry = vtfuzz::findTarget(argv[1]);
    if (!entry) {
        std::fprintf(stderr, "vt-fuzz-replay: no target %s\n", argv[1]);
        return 2;
    }
    QStringList files;
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(path).isDir()) {
            QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        } else if (QFileInfo::exists(path)) {
            files << path;
        } // a folder not there holds nothing to replay (a target without crash inputs)
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "vt-fuzz-replay %s: no inputs found\n", argv[1]);
        return 2;
    }
    std::sort(files.begin(), files.end());
    for (const QString &path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "vt-fuzz-replay: cannot read %s\n", qPrintable(path));
            return 2;
        }
        const QByteArray bytes = f.readAll();
        std::fprintf(stderr, "%s %s\n", argv[1], qPrintable(path));
        entry(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    }
    std::fprintf(stderr, "vt-fuzz-replay %s: %lld inputs\n", argv[1], static_cast<long long>(files.size()));
    return 0;
}
