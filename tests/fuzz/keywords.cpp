// A keyword line, applied to a molecule and checked as before a run.

#include "tests/fuzz/harness.hpp"

void zq::fuzz::feed(const std::string& text)
{
    const Molecule m = water();
    setMmKeys(m.get(), text.c_str());
    checkMmSanity(m.get());
}
