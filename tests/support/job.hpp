// A molecule built and run through the host API, as a host would, with the record open to inspection.
// Benchmarks use it too, so it knows nothing of the test framework: a refused step throws.
#pragma once

#include "tests/support/molecules.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/zqmin.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>

namespace zq::test {

inline void require(int status, const std::string& what)
{
    if (status != 0)
        throw std::runtime_error(what + " answered " + std::to_string(status));
}

/// Gives `m`, which must have room for them, the atoms and bonds of `molecule`.
inline void fillMolecule(MmMolecule& m, const TestMolecule& molecule)
{
    for (int atom = 0; atom < molecule.atomCount(); ++atom) {
        const double* xyz = constFlat(molecule.xyz).subspan(3 * atom).data();
        require(setMmAtom(&m, atom + 1, molecule.atomicNumbers[atom], nullptr, nullptr, xyz, 0), "setMmAtom");
    }
    for (const TestBond& bond : molecule.bonds)
        require(setMmBond(&m, bond.a + 1, bond.b + 1, bond.order), "setMmBond");
}

class Job {
public:
    /// The keywords are applied after creation, as a job file's are: without OPTCYCLE= the cycle limit
    /// then grows with the molecule, and CONSTRAIN holds for constraints that are added later.
    explicit Job(const TestMolecule& molecule, const std::string& keywords = "", int spareAtoms = 0)
        : m_(createMmMolecule(molecule.atomCount() + spareAtoms, 0, nullptr, nullptr))
    {
        if (!m_)
            throw std::bad_alloc();
        apply(keywords);
        fillMolecule(*m_, molecule);
    }

    MmMolecule* get() const { return m_.get(); }
    MmMolecule* operator->() const { return get(); }
    MmMolecule& operator*() const { return *m_; }

    Job& apply(const std::string& keywords)
    {
        if (const int status = setMmKeys(get(), keywords.c_str()); status != 0)
            require(status, "setMmKeys(" + keywords + ")");
        return *this;
    }

    /// Two, three or four atoms, from 0, make a distance, an angle or a dihedral.
    Job& constrain(std::initializer_list<int> atoms, double goal,
                   ConstraintKind kind = ConstraintKind::Unused)
    {
        std::array<int, 4> ids{};
        for (int place = 0; int atom : atoms)
            ids.at(place++) = atom + 1;
        require(setMmCons(get(), ids[0], ids[1], ids[2], ids[3], static_cast<int>(kind), goal), "setMmCons");
        return *this;
    }

    /// Answers the job's status; a threaded run is checked first and waited for.
    int run(int method = MM_RUN_DIRECT)
    {
        if (const int refusal = method == MM_RUN_THREADED ? checkMmSanity(get()) : 0)
            return refusal;
        const int status = startMmMinimizeA(get(), method, nullptr, nullptr);
        return status != 0 ? status : finishMmMinimize(get());
    }

    /// Runs the job, which must succeed, and answers its final energy in kcal/mol.
    double runForEnergy()
    {
        require(run(), "the job");
        return energy();
    }

    double energy() const { return m_->finalEnergy; }
    std::span<const Vec3> xyz() const { return m_->xyz; }

private:
    struct Free {
        void operator()(MmMolecule* m) const { freeMmMolecule(m); }
    };
    std::unique_ptr<MmMolecule, Free> m_;
};

/// The energy of `molecule` as it stands, in kcal/mol, under the force field that `keywords` name.
inline double singlePointEnergy(const TestMolecule& molecule, const std::string& keywords)
{
    return Job(molecule, keywords + " SOPT NOSYMTRY").runForEnergy();
}

} // namespace zq::test
