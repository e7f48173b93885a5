#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

namespace kolven::bench {

// The main of a widget benchmark: the offscreen platform at device pixel ratio 2 unless the
// environment chooses otherwise, one application object, then every registered benchmark.
inline int runWidgetBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kolven::bench
