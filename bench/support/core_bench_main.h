#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace kolven::bench {

// The main of a benchmark without widgets: one core application object, then every registered
// benchmark.
inline int runCoreBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace kolven::bench
