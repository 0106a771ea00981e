// A molecule with an empty force-field record, for tests that fill in the terms by hand.
#pragma once

#include "tests/support/molecules.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <gtest/gtest.h>

namespace zq::test {

struct BareRecord {
    MmMolecule m;
    _MMFFprops ff;

    explicit BareRecord(const TestMolecule& molecule)
    {
        m.resizeAtoms(molecule.atomCount());
        m.atomicNumbers = molecule.atomicNumbers;
        m.xyz = molecule.xyz;
        m.bondTable = BondTable(m.natoms());
        for (const TestBond& bond : molecule.bonds)
            EXPECT_EQ(m.bondTable.add(bond.a, bond.b, BondType{bond.order}), Status::Ok);
        ff.mol = &m;
        ff.nAtoms = m.natoms();
        ff.bondTable = m.bondTable;
    }
};

} // namespace zq::test
