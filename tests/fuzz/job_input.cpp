// A job input file, read, checked as before a run and written again.

#include "tests/fuzz/harness.hpp"

#include <zqmin/job_files.h>

void zq::fuzz::feed(const std::string& text)
{
    if (const Molecule m = load(text)) {
        checkMmSanity(m.get());
        writeMolInputFile(m.get(), (scratch() / "").c_str(), nullptr, nullptr, 0);
    }
}
