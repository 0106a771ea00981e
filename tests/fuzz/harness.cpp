/*
 * Gives each fuzzer its two libFuzzer entry points and helpers for turning text into streams and
 * molecules. The initializer runs before any input and points KORV_EXEC at the temporary
 * directory. Each input then reaches the linked feed() as a string, with that directory as the
 * working one for the length of the call.
 */
#include "tests/fuzz/harness.hpp"

#include "ZQUtils/utils/text.hpp"

#include <zqmin/job_files.h>
#include <zqmin/runtime.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace zq::fuzz {

const test::TemporaryDirectory& scratch()
{
    static const test::TemporaryDirectory directory;
    return directory;
}

File streamOf(const std::string& text)
{
    return File(scratch().write("stream", text), "rb");
}

Molecule load(const std::string& input)
{
    // The temporary File lives until the whole return expression is done, so the stream stays open
    // while it is read.
    return {loadFFfromFile(streamOf(input).get(), nullptr, nullptr, 0, nullptr), freeMmMolecule};
}

Molecule water()
{
    return load("MMFF94\nwater\n0 1\nO 0 0 0\nH 0.97 0 0\nH -0.32 0.92 0\nENDCART\n"
                "BONDS\n1 2 1\n1 3 1\nENDBONDS\n");
}

} // namespace zq::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("KORV_EXEC", zq::fuzz::scratch().path().c_str(), 1);
    KOSetOutputCB([](const char*) { return 0; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count)
{
    const std::string text(bytes, bytes + count);
    // This keyword's purpose is to wait.
    if (zq::toUpper(text).find("SPIN_AND_WATCH") != std::string::npos)
        return -1;

    // The fuzzer's own paths are relative to the directory that it was started in.
    static const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(zq::fuzz::scratch().path());
    zq::fuzz::feed(text);
    std::filesystem::current_path(home);
    return 0;
}
