/*
 * Runs the registered benchmarks from a scratch directory under the build tree, with the
 * environment and output callback set beforehand.
 */
#include <zqmin/zqmin.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    setenv("KORV_ROOT", ZQ_BUILD_DIR, 1);
    unsetenv("KORV_EXEC");
    MMSetOutputCB([](const char*) { return 0; });

    // Searches leave files in the current directory.
    const std::filesystem::path scratch = ZQ_BUILD_DIR "/benchmarks/scratch";
    // current_path throws for a missing directory, so this comes first.
    std::filesystem::create_directories(scratch);
    std::filesystem::current_path(scratch);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
