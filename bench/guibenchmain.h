#pragma once
// The main of a bench whose work needs widgets: the terminal's allocator settings, an offscreen
// screen unless another is asked for, the application object, then the benchmarks.
#include "bench/benchmain.h"

#include <QApplication>

namespace vtbench {

inline int runWidgetBenchmarks(int argc, char **argv)
{
    vt::tuneHeap(); // the terminal's allocator settings, nothing more
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}

} // namespace vtbench
