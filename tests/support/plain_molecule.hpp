// A molecule record with atoms and bonds and the creation values of its settings, made without the
// keyword language: for tests that set what they need directly.
#pragma once

#include "mechanics3/molecule/atoms.hpp"
#include "tests/support/job.hpp"

namespace zq::test {

struct PlainMolecule : MmMolecule {
    explicit PlainMolecule(int capacity) { reserveAtoms(*this, capacity); }

    explicit PlainMolecule(const TestMolecule& molecule, int spareAtoms = 0)
        : PlainMolecule(molecule.atomCount() + spareAtoms)
    {
        fillMolecule(*this, molecule);
    }
};

} // namespace zq::test
