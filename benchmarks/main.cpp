#include <zqmin/zqmin.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("KORV_ROOT", ZQ_BUILD_DIR, 1);
    unsetenv("KORV_EXEC");
    MMSetOutputCB([](const char*) { return 0; });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
