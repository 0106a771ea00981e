// Records on which single terms, or a whole force field, are tried without a job around them.
#pragma once

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/nonbonded/cutoff_smoothing.hpp"
#include "mechanics3/nonbonded/pair_classes.hpp"
#include "tests/forcefield/filled_record.hpp"

#include <cmath>
#include <vector>

namespace zq::test {

/// Unbonded carbon atoms.
inline TestMolecule atomsAt(const std::vector<Vec3>& points)
{
    TestMolecule molecule;
    for (Vec3 point : points)
        molecule.addAtom(6, point);
    return molecule;
}

/// Four atoms 1.5 A apart with these two bends and this dihedral, in degrees.
inline TestMolecule chain(double nearBend, double farBend, double dihedral)
{
    const double a = toRadians(nearBend), b = toRadians(farBend), phi = toRadians(dihedral);
    const Vec3 last{std::sin(b) * std::cos(phi), std::sin(b) * std::sin(phi), 1 - std::cos(b)};
    return atomsAt({1.5 * Vec3{std::sin(a), 0, std::cos(a)}, {}, {0, 0, 1.5}, 1.5 * last});
}

/// A term of any kind on these atoms, with no stretch entries behind it.
template <class Term>
Term termOn(decltype(Term::atoms) atoms)
{
    Term term;
    term.atoms = atoms;
    return term;
}

struct TermBench : RecordToFill {
    using RecordToFill::RecordToFill;

    std::vector<Vec3> gradient = std::vector<Vec3>(ff.nAtoms);

    /// Leaves out the non-bonded terms beyond the 1-4 pairs.
    double evaluate(Derivatives level = Derivatives::None)
    {
        ff.hessian.mapIsStale = level == Derivatives::Hessian;
        return evaluateCartesian(ff, m.xyz, CalcMode(level, {}, 1), gradient).energy;
    }

    /// Of the last evaluation that had one: rows for atom `a`, columns for atom `b`.
    Mat3 hessianBlock(int a, int b) const
    {
        if (a == b)
            return ff.hessian.diagonal[a];
        const int block = findBlock(ff.hessian.map, a, b);
        if (block == ff.hessian.map.scratchBlock())
            return {};
        return a < b ? ff.hessian.offDiagonal[block] : transposed(ff.hessian.offDiagonal[block]);
    }

    int addStretch(int a, int b, double k, double r0)
    {
        ff.terms.stretches.push_back({{{a, b}}, k, r0});
        return static_cast<int>(ff.terms.stretches.size()) - 1;
    }

    void addHarmonicBend(double theta0, double k)
    {
        ff.terms.harmonicBends.push_back({termOn<AngleAtoms>({0, 1, 2}), theta0, k});
    }

    void addUffAngle(std::array<double, 4> series)
    {
        ff.terms.uffAngles.push_back({termOn<AngleAtoms>({0, 1, 2}), 1, series});
    }

    void addTorsion(std::array<double, 4> v, double offset = 0)
    {
        ff.terms.torsions.push_back({termOn<ChainAtoms>({0, 1, 2, 3}), v, offset});
        ff.terms.hasTorsionOffsets = true;
    }

    void limitBend(LimitBend::Mode mode, double lower, double upper)
    {
        const int last = mode == LimitBend::Mode::OneAngle ? 2 : 3;
        ff.restraints.limitBends.push_back({termOn<ChainAtoms>({0, 1, 2, last}), mode, 1, lower, upper});
    }

    void restrainTorsion(TorsionRestraint::Form form, double degrees)
    {
        const double phi0 = toRadians(degrees);
        ff.restraints.torsions.push_back(
            {termOn<ChainAtoms>({0, 1, 2, 3}), form, std::cos(phi0), std::sin(phi0), 10});
    }

    /// A cube with a soft wall that repels every atom with the strength 1 kcal A^12/mol.
    void enclose(double edge, int wallMode = 0)
    {
        ff.runFlags2.setBoundary(Boundary::SoftWall);
        m.boxEdges = {edge, edge, edge};
        m.wallMode = wallMode;
        m.jobOpts.wallEps = 1;
        m.jobOpts.wallSigma = 0.5;
        ff.vdw.resize(1);
        ff.vdw.set(0, 0, {.rStar = 1.5});
        ff.vdw.vdwClassOfAtom.assign(ff.nAtoms, 0);
    }

    /// Atom i has the mass i + 1 and the charge (i - 1) / 2.
    void applyField(FieldKind kind, double strength)
    {
        ff.runFlags2.set(RunFlag2::ExternalField);
        m.jobOpts.fieldKind = kind;
        m.jobOpts.fieldStrength = strength;
        for (int atom = 0; atom < ff.nAtoms; ++atom) {
            m.dynamics.dynMasses.push_back(atom + 1);
            ff.partialCharges.push_back((atom - 1) / 2.0);
        }
    }

    /// Leaves the solvation as the only term.
    void solvate(Solvent solvent)
    {
        m.runFlags2.setSolvent(solvent);
        ASSERT_EQ(fill(), Status::Ok) << output;
        ff.terms = {};
        ff.pairs14().clear();
    }
};

/// The whole of MMFF94, with its pairs in their classes.
struct MmffRecord : TermBench {
    explicit MmffRecord(const TestMolecule& molecule, Solvent solvent = Solvent::None) : TermBench(molecule)
    {
        m.runFlags2.setSolvent(solvent);
        EXPECT_EQ(fill(), Status::Ok) << output;
        PairList& excluded = ff.topology.shortRangePairs = ff.pairs14();
        for (const Stretch& bond : ff.terms.stretches)
            excluded.add(bond.atoms.front(), bond.atoms.back());
        for (const auto* bends : {&ff.terms.bends, &ff.terms.linearBends})
            for (const Bend& bend : *bends)
                excluded.add(bend.atoms.front(), bend.atoms.back());
        prepareSmoothing(ff);
        sortPairLists(ff, m.xyz);
    }

    EnergyResult run(CalcMode mode = {Derivatives::Gradient})
    {
        return evaluateCartesian(ff, m.xyz, mode, gradient);
    }
};

} // namespace zq::test
