// A parameter file, given to the reader of every force field and to that of the masses.

#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/charmm/parameters.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "mechanics3/forcefield/sybyl/parameters.hpp"
#include "tests/fuzz/harness.hpp"

#include <zqmin/job_files.h>

void zq::fuzz::feed(const std::string& text)
{
    for (const std::string name : {"MMFF94", "AMBER99", "CHARMM", "SYB", "MASS"})
        scratch().write("params/params." + name, text);

    constexpr int listingLevel = 6;
    fmerckb0(scratch() / "params/params.MMFF94", {.withExtensions = true, .messageLevel = listingLevel},
             *std::make_unique<MmffParameters>());
    famberb0({.messageLevel = listingLevel}, *std::make_unique<AmberParameters>());
    fcharmm0({RunFlag::Extend}, *std::make_unique<CharmmParameters>());
    sybyl::readParameters(listingLevel);

    const int elements[] = {1, 6}, isotopes[] = {0, 13};
    double masses[2];
    getMasses(2, elements, isotopes, masses);
}
