// Whatever order the engine keeps its atoms in, a host reads and writes them by its own numbers: FREEZE=
// moves the frozen atoms to the end and the charge groups of FARMPM= regroup them, and neither may show.

#include "tests/support/captured_output.hpp"
#include "tests/support/job.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/zqmin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::test {
namespace {

/// Ethanol with its heavy atoms first, as a host would give it: C C O, then the hydrogens.
TestMolecule ethanol()
{
    return fromSmiles("CCO").reordered({0, 4, 7, 1, 2, 3, 5, 6, 8});
}

constexpr int oxygen = 2;
// MMFF94's charge of an alcohol's oxygen (Halgren, J. Comput. Chem. 17, 490).
constexpr double oxygenCharge = -0.68;

struct HostView {
    std::vector<Vec3> xyz;
    std::vector<double> charges;    ///< by getMmAtomProp
    std::vector<double> chargeRows; ///< MM_CHARGE
};

HostView readBack(MmMolecule* m, int atomCount)
{
    HostView view;
    for (int index = 0; index < atomCount; ++index) {
        double xyz[3] = {}, charge = 0;
        EXPECT_EQ(getMmAtom(m, index, xyz), index);
        EXPECT_EQ(getMmAtomProp(m, MM_ATOM_PARTIAL_CHARGE, index, &charge), 0);
        view.xyz.push_back({xyz[0], xyz[1], xyz[2]});
        view.charges.push_back(charge);
        view.chargeRows.push_back(propDGetDouble("MM_CHARGE", index + 1, 1, 0, getMMpropDict(m)));
    }
    return view;
}

/// The charges of the plain job, with the molecule in the order given.
std::vector<double> plainCharges()
{
    const CapturedOutput quiet;
    Job job(ethanol(), "MMFF94 SOPT NOSYMTRY DOPROPARC");
    require(job.run(), "the plain job");
    return readBack(job.get(), ethanol().atomCount()).charges;
}

class HostNumbering : public testing::TestWithParam<const char*> {};

TEST_P(HostNumbering, EveryAtomComesBackAtItsOwnIndex)
{
    const TestMolecule molecule = ethanol();
    const std::vector<double> expected = plainCharges();
    ASSERT_NEAR(expected[oxygen], oxygenCharge, 1e-9);

    const CapturedOutput quiet;
    Job job(molecule, std::string("MMFF94 SOPT NOSYMTRY DOPROPARC ") + GetParam());
    // Given again after the bonds, as a host that edits its molecule would: it must land on the same atom.
    for (int atom : {0, oxygen})
        ASSERT_EQ(setMmAtom(job.get(), atom + 1, molecule.atomicNumbers[atom], nullptr, nullptr,
                            &molecule.xyz[atom].x, 0),
                  0);
    ASSERT_EQ(job.run(), 0);

    const HostView view = readBack(job.get(), molecule.atomCount());
    for (int atom = 0; atom < molecule.atomCount(); ++atom) {
        SCOPED_TRACE("atom " + std::to_string(atom));
        EXPECT_EQ(view.xyz[atom].x, molecule.xyz[atom].x);
        EXPECT_EQ(view.xyz[atom].y, molecule.xyz[atom].y);
        EXPECT_EQ(view.xyz[atom].z, molecule.xyz[atom].z);
        EXPECT_NEAR(view.charges[atom], expected[atom], 1e-9);
        EXPECT_NEAR(view.chargeRows[atom], expected[atom], 1e-9);
    }

    // The archive holds the atoms in the host's order, so that the input's elements read it back.
    const TemporaryDirectory directory;
    const std::string archive = directory / "ethanol.arc";
    ASSERT_EQ(writeMmArchive(job.get(), archive.c_str()), 0);
    std::vector<Vec3> read(molecule.xyz.size());
    ASSERT_EQ(getArchCoords(archive.c_str(), molecule.atomCount(), &read.front().x,
                            molecule.atomicNumbers.data(), 0, nullptr, nullptr),
              0);
    for (int atom = 0; atom < molecule.atomCount(); ++atom)
        EXPECT_NEAR(norm(read[atom] - molecule.xyz[atom]), 0, 1e-5) << "atom " << atom;
}

// Releasing the force field between runs, as a host that edits its molecule does, keeps the host's order:
// every atom still answers at the index the host gave it, and the next run sorts nothing twice.
TEST_P(HostNumbering, ReleasingTheForceFieldKeepsTheHostsOrder)
{
    const TestMolecule molecule = ethanol();
    const std::vector<double> expected = plainCharges();

    const CapturedOutput quiet;
    const Job plain(molecule); // its labels, in the order given
    Job job(molecule, std::string("MMFF94 SOPT NOSYMTRY DOPROPARC ") + GetParam());
    ASSERT_EQ(job.run(), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        destroy_hold(job.get());
        for (int atom = 0; atom < molecule.atomCount(); ++atom) {
            SCOPED_TRACE("atom " + std::to_string(atom));
            double xyz[3] = {};
            ASSERT_EQ(getMmAtom(job.get(), atom, xyz), atom);
            EXPECT_EQ(xyz[0], molecule.xyz[atom].x);
            EXPECT_EQ(xyz[1], molecule.xyz[atom].y);
            EXPECT_EQ(xyz[2], molecule.xyz[atom].z);
            EXPECT_EQ(indexByLabel(job.get(), plain->labels[atom].c_str()), atom);
        }
        ASSERT_EQ(job.run(), 0);
        const HostView view = readBack(job.get(), molecule.atomCount());
        for (int atom = 0; atom < molecule.atomCount(); ++atom) {
            EXPECT_EQ(view.xyz[atom].x, molecule.xyz[atom].x) << "atom " << atom;
            EXPECT_NEAR(view.charges[atom], expected[atom], 1e-9) << "atom " << atom;
            EXPECT_NEAR(view.chargeRows[atom], expected[atom], 1e-9) << "atom " << atom;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Reorderings, HostNumbering,
                         testing::Values("FREEZE=1-2", "FARMPM=1 IGNORE_WARNING"));

TEST(HostNumbering, FrozenAtomsStayWhereTheHostPutThem)
{
    const TestMolecule molecule = ethanol().displaced(0.2);
    const CapturedOutput quiet;
    Job job(molecule, "MMFF94 OPT NOSYMTRY FREEZE=1-2");
    ASSERT_EQ(job.run(), 0);
    for (int atom : {0, 1}) {
        double xyz[3];
        ASSERT_EQ(getMmAtom(job.get(), atom, xyz), atom);
        EXPECT_EQ(xyz[0], molecule.xyz[atom].x);
        EXPECT_EQ(xyz[1], molecule.xyz[atom].y);
        EXPECT_EQ(xyz[2], molecule.xyz[atom].z);
    }
}

/// The valence gradient that a run hands out step by step, three numbers an atom, as the run left it.
std::vector<Vec3> valenceGradientOf(const TestMolecule& molecule, const std::string& keywords)
{
    const CapturedOutput quiet;
    Job job(molecule, keywords);
    double* gradient = nullptr;
    EXPECT_EQ(startMmMinimize3(job.get(), MM_RUN_DIRECT, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, &gradient, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              0);
    EXPECT_EQ(finishMmMinimize(job.get()), 0);
    std::vector<Vec3> out;
    for (int atom = 0; atom < molecule.atomCount() && gradient; ++atom)
        out.push_back({gradient[3 * atom], gradient[3 * atom + 1], gradient[3 * atom + 2]});
    return out;
}

// The set-up of dynamics sorts ethanol into its charge groups (IGNORE_WARNING lets it), yet reads and writes
// the host's arrays by the host's numbers: the masses come back by element, a deuterium the host gives stays
// on its hydroxyl, and the drawn velocities carry no net momentum when weighed with the host's own masses.
TEST(HostNumbering, TheSetUpOfDynamicsReadsAndWritesInTheHostsOrder)
{
    const TestMolecule molecule = ethanol();
    const int count = molecule.atomCount(), hydroxylHydrogen = count - 1;
    // The masses of the commonest isotopes, 1H, 12C and 16O.
    const auto massOf = [](int element) {
        return element == 1 ? 1.00782503 : element == 6 ? 12 : 15.99491462;
    };
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "masses given" : "masses found");
        const CapturedOutput quiet;
        Job job(molecule, "MMFF94 DYNAMICS PRINTLEV=0 RAND_SEED=1 NOSYMTRY IGNORE_WARNING");
        std::vector<Vec3> velocities(count), gradient(count);
        std::vector<double> masses(count), inverses(count);
        for (int atom = 0; atom < count; ++atom)
            masses[atom] = massOf(molecule.atomicNumbers[atom]);
        if (resume)
            masses[hydroxylHydrogen] = 2.014;
        const std::vector<double> hostMasses = masses;
        ASSERT_EQ(SetUp_DynFF(job.get(), flat(velocities).data(), flat(gradient).data(), masses.data(),
                              inverses.data(), 0, 300, 0, 0, 0, 0, 0, 0, 0, resume, __FILE__, __LINE__),
                  0);
        ASSERT_NE(job->atomicNumbers, molecule.atomicNumbers) << "the set-up was to reorder the atoms";

        Vec3 momentum{};
        double scale = 0;
        for (int atom = 0; atom < count; ++atom) {
            EXPECT_NEAR(masses[atom], hostMasses[atom], 1e-6) << "atom " << atom;
            EXPECT_NEAR(inverses[atom] * hostMasses[atom], 1, 1e-6) << "atom " << atom;
            momentum = momentum + hostMasses[atom] * velocities[atom];
            scale += hostMasses[atom] * norm(velocities[atom]);
        }
        ASSERT_GT(scale, 0);
        EXPECT_LT(norm(momentum), 1e-9 * scale);
    }
}

// The valence gradient handed out at each step: with the host's first two atoms frozen, the free atoms feel
// the same valence forces as where nothing is frozen.
TEST(HostNumbering, GradientFollowsTheHostsOrder)
{
    const TestMolecule molecule = ethanol();
    const std::vector<Vec3> frozen = valenceGradientOf(molecule, "MMFF94 SOPT NOSYMTRY FREEZE=1-2");
    const std::vector<Vec3> plain = valenceGradientOf(molecule, "MMFF94 SOPT NOSYMTRY");
    ASSERT_EQ(std::ssize(frozen), molecule.atomCount());
    ASSERT_EQ(std::ssize(plain), molecule.atomCount());
    ASSERT_GT(norm(plain[oxygen]), 1e-3);
    for (int atom = 2; atom < molecule.atomCount(); ++atom)
        EXPECT_NEAR(norm(frozen[atom] - plain[atom]), 0, 1e-9) << "atom " << atom;
}

/// The 3N x 3N Hessian that startMmMinimize hands out after the job's frequencies, row by row.
std::vector<double> handedOutHessian(const TestMolecule& molecule, const std::string& keywords, int method)
{
    const CapturedOutput quiet;
    Job job(molecule, keywords);
    double* hessian = nullptr;
    EXPECT_EQ(
        startMmMinimize(job.get(), method, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &hessian),
        0);
    EXPECT_EQ(finishMmMinimize(job.get()), 0);
    const std::size_t dimension = 3 * molecule.xyz.size();
    return hessian ? std::vector<double>(hessian, hessian + dimension * dimension) : std::vector<double>{};
}

/// d2E/dp dq for the host's coordinates p and q (atom p / 3, axis p % 3), by central differences of the
/// energy under `keywords`.
double secondDifference(const TestMolecule& molecule, const std::string& keywords, int p, int q)
{
    constexpr double step = 1e-3;
    const auto energyAt = [&](double alongP, double alongQ) {
        TestMolecule moved = molecule;
        flat(moved.xyz)[p] += alongP;
        flat(moved.xyz)[q] += alongQ;
        return singlePointEnergy(moved, keywords);
    };
    if (p == q)
        return (energyAt(step, 0) - 2 * energyAt(0, 0) + energyAt(-step, 0)) / (step * step);
    return (energyAt(step, step) - energyAt(step, -step) - energyAt(-step, step) + energyAt(-step, -step)) /
           (4 * step * step);
}

// The Hessian of a frequency run, handed to the host after the run, holds its rows and columns by the host's
// numbers, whatever order the engine kept the atoms in: its diagonal, and the rows of a frozen carbon and of
// the oxygen, are the energy's curvatures along the host's coordinates.
TEST_P(HostNumbering, TheHandedOutHessianFollowsTheHostsOrder)
{
    const TestMolecule molecule = ethanol().displaced(0.02);
    const int dimension = 3 * molecule.atomCount();
    const std::string keywords = std::string("MMFF94 NOSYMTRY ") + GetParam();
    for (const int method : {MM_RUN_DIRECT, MM_RUN_BUFFERED}) {
        SCOPED_TRACE("method " + std::to_string(method));
        const std::vector<double> hessian = handedOutHessian(molecule, keywords + " SOPT FREQ_ANA", method);
        ASSERT_EQ(std::ssize(hessian), dimension * dimension);
        const CapturedOutput quiet;
        for (int p = 0; p < dimension; ++p)
            for (int q = 0; q < dimension; ++q)
                if (p == q || p / 3 == 0 || p / 3 == oxygen) {
                    ASSERT_NEAR(hessian[p * dimension + q], secondDifference(molecule, keywords, p, q), 0.05)
                        << "row " << p << ", column " << q;
                }
    }
}

} // namespace
} // namespace zq::test
