// A parameter file, given to every force field to build a small molecule from, and to the reader of masses.

#include "mechanics3/forcefield/charmm/parameters.hpp"
#include "mechanics3/forcefield/amber/amber.hpp"
#include "mechanics3/forcefield/setup.hpp"
#include "tests/fuzz/harness.hpp"

#include <zqmin/force_fields.h>
#include <zqmin/job_files.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

namespace zq::fuzz {
namespace {

// Ten atoms and nine bonds; a bond line holds two atom numbers, counted from 1, and the order, so
// "2 3 2" is the C=O double bond.
constexpr char glycolamide[] =
    "PRINTLEV=6\nglycolamide\n0 1\n"
    "C 0 0 0\nC 1.5 0 0\nO 2.1 1.1 0\nN 2.2 -1.2 0\nO -0.5 1.3 0\n"
    "H -0.4 -0.5 0.9\nH -0.4 -0.5 -0.9\nH 3.2 -1.2 0\nH 1.7 -2.1 0\nH -1.5 1.3 0\nENDCART\n"
    "BONDS\n1 2 1\n2 3 2\n2 4 1\n1 5 1\n1 6 1\n1 7 1\n4 8 1\n4 9 1\n5 10 1\nENDBONDS\n";

// The record points into the molecule, so `m` is declared first and outlives `ff`. The run flags
// are copied after both have been set, or the record would miss them.
void build(ForceField forceField)
{
    const Molecule m = load(glycolamide);
    m->jobOpts.ffCode = forceField;
    m->runFlags.set(RunFlag::Interactive); // or an unreadable file ends the process
    m->runFlags.set(RunFlag::Extend);

    const auto ff = std::make_unique<_MMFFprops>();
    ff->mol = m.get();
    ff->nAtoms = m->natoms();
    ff->bondTable = m->bondTable;
    ff->runFlags = m->runFlags;
    ff->runFlags2 = m->runFlags2;
    fillFF(*m, *ff, m->xyz, nullptr);
}

} // namespace

void feed(const std::string& text)
{
    for (const std::string name : {"MMFF94", "AMBER99", "CHARMM", "SYB", "MASS"})
        scratch().write("params/params." + name, text);

    for (const auto forceField :
         {ForceField::Mmff, ForceField::Amber99, ForceField::Charmm, ForceField::Sybyl})
        build(forceField);
    // Each build() has already destroyed its own record here. The next input writes other text
    // under the same file names, so nothing read from this one may carry over.
    freeFmercks();
    freeFambers();
    freeCharmm2();

    const int elements[] = {1, 6}, isotopes[] = {0, 13};
    double masses[2];
    getMasses(2, elements, isotopes, masses);
}

} // namespace zq::fuzz
