// The parameter readers and term builders over a host's parameter set, and the AMBER typer's count of
// X types, called as a host calls them.
#include "ZQUtils/utils/properties.hpp"
#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <memory>

extern "C" int buildMmffFromTheHostsSetInC();
extern "C" int buildAmberAndCharmmFromTheHostsSetsInC();
extern "C" int refuseParameterSetsInC();

namespace zq::test {
namespace {

TEST(ParamReadersInC, BuildMmffFromTheHostsSet)
{
    const CapturedOutput quiet;
    EXPECT_EQ(buildMmffFromTheHostsSetInC(), 0) << quiet.text();
}

TEST(ParamReadersInC, BuildAmberAndCharmmFromTheHostsSets)
{
    const CapturedOutput quiet;
    EXPECT_EQ(buildAmberAndCharmmFromTheHostsSetsInC(), 0) << quiet.text();
}

TEST(ParamReadersInC, RefuseWhatCannotServe)
{
    const CapturedOutput quiet;
    EXPECT_EQ(refuseParameterSetsInC(), 0) << quiet.text();
    EXPECT_NE(quiet.text().find("ERROR: fmerckb2: the parameter set has not been read"), std::string::npos);
}

struct TermCounts {
    std::size_t bonds = 0, angles = 0, torsions = 0, outOfPlane = 0, pairs14 = 0;
    bool operator==(const TermCounts&) const = default;
};

TermCounts countsOf(const _MMFFprops& ff)
{
    const BondedTerms& t = ff.terms;
    return {t.stretches.size(), t.bends.size() + t.linearBends.size() + t.uffAngles.size(), t.torsions.size(),
            t.outOfPlane.size(), static_cast<std::size_t>(ff.pairs14().size())};
}

/// Bonds, angles and proper dihedrals of a molecule without small rings, counted from its bonds alone.
TermCounts bruteForceCounts(const TestMolecule& molecule)
{
    TermCounts counts{.bonds = molecule.bonds.size()};
    for (int atom = 0; atom < molecule.atomCount(); ++atom) {
        const std::size_t degree = molecule.neighbours(atom).size();
        counts.angles += degree * (degree - (degree > 0)) / 2;
    }
    for (const TestBond& bond : molecule.bonds)
        counts.torsions +=
            (molecule.neighbours(bond.a).size() - 1) * (molecule.neighbours(bond.b).size() - 1);
    return counts;
}

// Methyl propanoate: every term family of MMFF94, and 1-4 pairs that only torsions give.
TEST(ParamReaders, BuildTheTermsThatTheJobBuilt)
{
    const CapturedOutput quiet;
    const TestMolecule ester = fromSmiles("CCC(=O)OC");
    Job job(ester, "MMFF94 SOPT NOSYMTRY PRINTLEV=0");
    ASSERT_EQ(job.run(), 0) << quiet.text();
    MmForceField* ff = getMmForceField(job.get());
    ASSERT_NE(ff, nullptr);
    const TermCounts own = countsOf(*ff);

    const std::unique_ptr<MmParameterFile, void (*)(MmParameterFile*)> pf(
        mallocParameterFile("MMFF94", nullptr), releaseParameterFile);
    ASSERT_EQ(fmerckb0(pf.get(), nullptr, nullptr, 0, 0, 0), 0);
    const double* xyz = flat(job->xyz).data();
    ASSERT_EQ(fmerckb2(pf.get(), nullptr, 0, ff), 0);
    ASSERT_EQ(fmerckb3(pf.get(), nullptr, xyz, nullptr, ff), 0);
    ASSERT_EQ(fmerckb4(pf.get(), nullptr, xyz, nullptr, nullptr, nullptr, ff), 0);

    const TermCounts built = countsOf(*ff), expected = bruteForceCounts(ester);
    EXPECT_EQ(built, own);
    EXPECT_EQ(built.bonds, expected.bonds);
    EXPECT_EQ(built.angles, expected.angles);
    EXPECT_EQ(built.torsions, expected.torsions);
    EXPECT_EQ(built.pairs14, expected.torsions); // no two torsions share their ends here
    EXPECT_GT(own.outOfPlane, 0u);
}

// Ethylene bound to iron through a ligand point: the typer finds the point, and the builders that rebuild
// the record keep it, so the record's energy stays the job's.
TEST(ParamReaders, RebuildKeepsTheLigandPointsThatTypingFound)
{
    const CapturedOutput quiet;
    TestMolecule complex = fromSmiles("C=C");
    const Vec3 middle = 0.5 * (complex.xyz[0] + complex.xyz[3]);
    const int point = complex.addAtom(0, middle), iron = complex.addAtom(26, middle + Vec3{1, 1, 1});
    complex.bonds.insert(complex.bonds.end(), {{point, iron}, {point, 0, 0}, {point, 3, 0}});
    Job job(complex, "MMFF94 EXTEND SOPT NOSYMTRY PRINTLEV=0");
    ASSERT_EQ(job.run(), 0) << quiet.text();
    MmForceField* ff = getMmForceField(job.get());
    ASSERT_EQ(ff->terms.ligandPoints.size(), 1u);
    std::vector<double> E(30), gradient(3 * complex.atomCount());
    const auto energy = [&] {
        std::vector<double> variables(gradient.size());
        int n = static_cast<int>(gradient.size()), calcMode = 1, calcStatus = 0;
        const double* xyz = flat(job->xyz).data();
        EXPECT_EQ(reset_nb_ranges(xyz, job.get(), ff), 0);
        EXPECT_GE(calcCoord(ff, xyz), 0);
        catm2intcrd(ff, xyz, variables.data());
        calceg_(&n, variables.data(), E.data(), gradient.data(), nullptr, nullptr, nullptr, &calcMode,
                &calcStatus, ff);
        return E[0];
    };
    const double own = energy();

    const std::unique_ptr<MmParameterFile, void (*)(MmParameterFile*)> pf(
        mallocParameterFile("MMFF94", nullptr), releaseParameterFile);
    ASSERT_EQ(fmerckb0(pf.get(), nullptr, nullptr, 1 << 23, 0, 0), 0);
    const double* xyz = flat(job->xyz).data();
    ASSERT_EQ(fmerckb2(pf.get(), nullptr, 0, ff), 0);
    ASSERT_EQ(fmerckb3(pf.get(), nullptr, xyz, nullptr, ff), 0);
    ASSERT_EQ(fmerckb4(pf.get(), nullptr, xyz, nullptr, nullptr, nullptr, ff), 0);
    EXPECT_EQ(ff->terms.ligandPoints.size(), 1u);
    EXPECT_NEAR(energy(), own, 1e-8);
}

// The ADJUST_FF rows that the AMBER reader is given replace those of the file in its set: methane's carbon,
// CT, takes R* 2.5 A for 1.908 A, so its van der Waals pair lies 5 A apart; a set read without them keeps
// the file's. The molecule itself holds none. One row is read once: its radius is not taken from its last
// column, as it was when the lookup went on past the table's end.
TEST(ParamReaders, AmberReaderTakesTheAdjustmentsItIsGiven)
{
    const CapturedOutput quiet;
    Job methane(fromSmiles("C"), "AMBER SOPT NOSYMTRY PRINTLEV=0");
    ASSERT_EQ(methane.run(), 0) << quiet.text();
    MmForceField* ff = getMmForceField(methane.get());
    PropDict adjustments;
    storeEntry(adjustments, {"ADJUST_FF", PropClass::TaggedValues, 1, 3, {2.5, 0.3, 0.8}, {"CT"}});
    for (const bool adjusted : {true, false}) {
        const std::unique_ptr<MmParameterFile, void (*)(MmParameterFile*)> pf(
            mallocParameterFile("AMBER", ""), releaseParameterFile);
        ASSERT_EQ(famberb0(pf.get(), nullptr, nullptr, 0, 1 << 14, adjusted ? &adjustments : nullptr, ""), 0);
        ASSERT_EQ(famber2(pf.get(), nullptr, nullptr, ff), 0);
        EXPECT_DOUBLE_EQ(ff->vdw.ofAtoms(0, 0).rStar, adjusted ? 5 : 2 * 1.908);
    }
}

// Silane: AMBER has no silicon, so the silicon takes an X type and its hydrogens AMBER's default one; the
// typer answers minus that one atom, and the fill goes on to the parameters with it.
TEST(ParamReaders, AmberTyperCountsTheAtomsThatTookXTypes)
{
    CapturedOutput output;
    const TestMolecule silane = fromSmiles("[SiH4]");
    Job job(silane, "AMBER EXTEND SOPT NOSYMTRY PRINTLEV=0");
    job.run();
    MmForceField* ff = getMmForceField(job.get());
    ASSERT_NE(ff, nullptr) << output.text();
    int types[5] = {}, one = 5;
    char labels[40] = {};
    double charges[5] = {};
    EXPECT_EQ(xtoAmber_(nullptr, &one, nullptr, nullptr, nullptr, nullptr, 0, types, labels, charges, nullptr,
                        ff, 0),
              -1)
        << output.text();

    // Water needs none.
    Job water(fromSmiles("O"), "AMBER SOPT NOSYMTRY PRINTLEV=0");
    ASSERT_EQ(water.run(), 0);
    EXPECT_EQ(xtoAmber_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, types, labels, charges,
                        nullptr, getMmForceField(water.get()), 0),
              0);
}

} // namespace
} // namespace zq::test
