/*
 * Takes archives, molecule directories and atomic masses through success and failure. The Archive
 * fixture writes known coordinates and a Hessian with write_arc and reads them back with
 * getArchCoords into separate zeroed arrays, so a refused read shows as untouched zeros. Failed
 * writes are judged by the old file's text and by the number of directory entries. Cases that
 * alter process-wide state, such as limits, the environment or a global mode, run in a child
 * process.
 */
#include "ZQUtils/utils/job_state.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"
#include "tests/jobfiles/input_text.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <gmock/gmock.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace zq::test {
namespace {

using testing::DoubleNear;
using testing::HasSubstr;
using testing::Pointwise;
using testing::StartsWith;

// A value-initialized directory_iterator is the end iterator, so the distance is the number of
// entries directly in the directory, without descending. The tests use it to show that no extra
// file stays beside the expected ones.
std::ptrdiff_t entryCount(const std::string& directory)
{
    return std::distance(std::filesystem::directory_iterator(directory), {});
}

class Archive : public testing::Test {
protected:
    static constexpr int atoms = 5, dimension = 3 * atoms;

    Archive()
    {
        flags.setFrequencyMode(FrequencyMode::Numerical);
        for (int i = 0; i < dimension; ++i) {
            // The values carry more decimals than a seven-decimal column can hold, which lets the
            // two write modes be told apart by tolerance.
            xyz[i] = 0.37 * i - 1.2345678901234;
            for (int j = 0; j < dimension; ++j)
                hessian[i * dimension + j] = 10.0 * (i + j) + i * j + 1;
        }
    }

    // The title holds a line break, the point group is in lower case and the method has a leading
    // space and a second word. The header expected in ReadsBackAroundDummyAtoms shows each of them
    // tidied.
    int write(int mode = 0)
    {
        return write_arc(path.c_str(), atoms, elements, xyz.data(), flags.word, 0, -12.3456789012,
                         hessian.data(), nullptr, "two\nlines", "c2v", " MMFF94s more", mode);
    }

    int read()
    {
        return getArchCoords(path.c_str(), atoms, xyzRead.data(), elements, 0, &energy, hessianRead.data());
    }

    const TemporaryDirectory directory;
    const std::string path = directory / "archive";
    // Atomic number 0 marks a dummy atom. Three real atoms remain, at places 0, 2 and 3.
    const int elements[atoms] = {8, 0, 1, 1, 0};
    RunFlags flags{RunFlag::Optimize};
    std::array<double, dimension> xyz, xyzRead{};
    std::array<double, dimension * dimension> hessian, hessianRead{};
    double energy = 0;
};

TEST_F(Archive, ReadsBackAroundDummyAtoms)
{
    // Mode 2 rounds coordinates to seven decimals in bohr, an error of up to 5e-8 bohr or about
    // 2.6e-8 after conversion, hence its wider tolerance of 1e-7.
    for (const auto& [mode, tolerance] : {std::pair(0, 1e-12), {2, 1e-7}}) {
        ASSERT_EQ(write(mode), 0);
        ASSERT_EQ(read(), 0);
        EXPECT_NEAR(energy, -12.3456789012, 1e-10);
        for (int i = 0; i < dimension; ++i) {
            EXPECT_NEAR(xyzRead[i], elements[i / 3] ? xyz[i] : 0, tolerance);
            for (int j = 0; j < dimension; ++j) {
                // A row or column of a dummy atom comes back as that of the identity matrix: 1 on
                // the diagonal and 0 elsewhere.
                const double expected =
                    elements[i / 3] && elements[j / 3] ? hessian[i * dimension + j] : i == j;
                // The tolerance is relative, so an expected 0 has to come back as exactly 0.
                EXPECT_NEAR(hessianRead[i * dimension + j], expected, 2e-6 * expected);
            }
        }
    }
    // The file is the one left by the last pass, mode 2. Its count is 3, without the dummies, and
    // the geometry is in bohr: -1.2345678901234 / 0.529177249 = -2.3329950.
    EXPECT_THAT(readFile(path),
                StartsWith("KORVANE PROGRAM:\ntwo lines\n"
                           "   3   0   0   0   0   1   0   2 MECH     MMFF94s         OPT      FREQ c2V\n"
                           "GEOMETRY\n  8    -2.3329950    -1.6337964    -0.9345978\n"));
    EXPECT_EQ(entryCount(directory.path()), 1);
}

TEST_F(Archive, QuantumLevelsAreInHartree)
{
    const std::string start = "h\nt\n   3   0   0   0   0   1   0   0 RHF      6-31G*\nGEOMETRY\n"
                              "8 1.0D+00 0 0\n1 0 0 0\n1 0 0 0\nENERGY\n";
    // A second value other than zero is the one taken: -2.0 gives -2 * 627.5095602 =
    // -1255.0191204, while 0.0 leaves the first in force. Exponents written with D are accepted.
    for (const auto& [line, expected] :
         {std::pair("-1.0 0.0", -627.5095602), {"-1.0D+00 -2.0D+00", -1255.0191204}}) {
        writeFile(path, start + line);
        ASSERT_EQ(read(), 0);
        EXPECT_DOUBLE_EQ(energy, expected);
        EXPECT_EQ(xyzRead[0], 0.529177249);
    }
}

TEST_F(Archive, ADamagedOneChangesNothing)
{
    // Nothing has been written yet, so this is the status for an absent file.
    EXPECT_EQ(read(), 1);
    write();
    const std::string good = readFile(path);
    const auto upTo = [&](const char* piece) { return good.substr(0, good.find(piece)); };
    // Only the first occurrence is replaced, in a copy of the good text. A piece that does not
    // occur makes std::string::replace throw instead of testing an undamaged file.
    const auto with = [&](std::string_view from, const char* to) {
        return std::string(good).replace(good.find(from), from.size(), to);
    };
    // The message "4 != 3 (5)" sets the header's count against the real atoms and all atoms.
    // "Entry 3" is the first hydrogen, at place 2, so dummies are counted there. A case without a
    // message gets the empty string, which matches whatever is printed.
    const struct {
        std::string text;
        int status;
        const char* message = "";
    } cases[] = {
        {"", 11},
        {upTo("two"), 12},
        {upTo("   3"), 13},
        {upTo("GEOMETRY"), 14},
        {with("   3", "   0"), 4},
        {with("   3", "   4"), 3, "Old Archive inconsistent: 4 != 3 (5)"},
        {with("\n  1", "\n  6"), 3, "do not match at entry 3. [6!=1]"},
        {upTo("\n  1"), 3},
        {with("\n   9\n", "\n  15\n"), 3, " Bad HESS sizes"},
        {good.substr(0, good.find("GEOMETRY2") - 40), 3, " Bad HESS sizes"},
    };
    for (const auto& c : cases) {
        writeFile(path, c.text);
        EXPECT_THAT(outputOf([&] { EXPECT_EQ(read(), c.status) << c.text; }), HasSubstr(c.message));
    }
    // These hold after all the cases together, because no read in this test succeeded.
    EXPECT_THAT(xyzRead, testing::Each(0));
    EXPECT_THAT(hessianRead, testing::Each(0));
    EXPECT_EQ(energy, 0);
}

TEST_F(Archive, AFailedWriteLeavesTheOldOne)
{
    writeFile(path, "old");
    expectInChild([&] {
        // Limit and signal action belong to the whole process, hence the child. Beyond 200 bytes
        // the system raises SIGXFSZ, which by default ends the process; with the signal ignored,
        // the write call reports an error that write_arc can return as 1.
        const rlimit limit{200, 200};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ(write(), 1);
    });
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(entryCount(directory.path()), 1);
}

TEST_F(Archive, NoGeometryOrEnergyThatIsNotFiniteIsWritten)
{
    writeFile(path, "old");
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (const double bad : {nan, inf, -inf}) {
        const std::array<double, dimension> good = xyz;
        // Index 7 is the y coordinate of atom 2, a hydrogen. A dummy's coordinate would not do
        // here, as dummies are left out of the file.
        xyz[7] = bad;
        EXPECT_EQ(write(), 1) << bad;
        // The good coordinates are restored first, so that the energy is the only bad value in the
        // next call.
        xyz = good;
        EXPECT_EQ(write_arc(path.c_str(), atoms, elements, xyz.data(), flags.word, 0, bad, nullptr, nullptr,
                            nullptr, nullptr, nullptr, 0),
                  1)
            << bad;
    }
    EXPECT_EQ(readFile(path), "old");
    EXPECT_EQ(entryCount(directory.path()), 1);
}

TEST_F(Archive, HoldsMoreAtomsThanItsFourColumns)
{
    // 10001 needs five digits, one more than the count's column of four, and the reader must still
    // find the number whole.
    const std::vector<int> argon(10001, 18);
    std::vector<double> far(3 * argon.size(), -99999.5), back(far.size());
    ASSERT_EQ(write_arc(path.c_str(), 10001, argon.data(), far.data(), 0, 0, 2.5, nullptr, nullptr, nullptr,
                        nullptr, nullptr, 2),
              0);
    ASSERT_EQ(getArchCoords(path.c_str(), 10001, back.data(), argon.data(), 0, &energy, nullptr), 0);
    EXPECT_NEAR(back.back(), -99999.5, 1e-7);
    EXPECT_EQ(energy, 2.5);
}

TEST(MoleculeDirectory, IsWrittenAfreshAndRemoved)
{
    const TemporaryDirectory root;
    const std::string directory = root / "mol";
    const Loaded m(ethanolFile("SOPT"));
    // The result is 1 when the directory is made and 0 when it already exists.
    EXPECT_EQ(CreateMolDir(directory.c_str()), 1);
    EXPECT_EQ(CreateMolDir(directory.c_str()), 0);
    // A leftover of an earlier run. The count of 3 after writeMol covers _korvane, input and
    // archive, so this file must be gone by then.
    root.write("mol/ret_code", "0 0");

    // Nine atoms with three coordinates each give 27 rows, the size expected in the archive below.
    const std::vector<double> hessian(27 * 27, 1.0);
    ASSERT_EQ(writeMol(&*m, directory.c_str(), nullptr, "OPT", hessian.data(), 3), 1);
    EXPECT_EQ(entryCount(directory), 3);
    EXPECT_EQ(root.read("mol/_korvane"), " Korvane Molecule Directory\n");
    EXPECT_THAT(root.read("mol/input"), StartsWith("OPT\nMolecule3\n"));
    EXPECT_THAT(root.read("mol/archive"), HasSubstr("HESSIAN  MMFF    \n  27\n"));

    expectInChild([&] {
        // The mode is a global, so it is set in the child alone. The file written there is still
        // visible to the parent, now with the molecule's own title in place of Molecule3.
        ZQ_BE_fileNameMode = FileNameMode::JobDirectory;
        EXPECT_EQ(writeMolInputFile(&*m, directory.c_str(), nullptr, "FREQ", 0), 1);
    });
    EXPECT_THAT(root.read("mol/input"), StartsWith("FREQ\nethanol\n"));

    EXPECT_EQ(RemoveMolDir(directory.c_str()), 0);
    EXPECT_EQ(RemoveMolDir(directory.c_str()), -10);
    EXPECT_THAT(ZQ_staticErrStr, StartsWith("Problem removing directory"));
    EXPECT_THAT(outputOf([&] { EXPECT_EQ(writeMolInputFile(&*m, directory.c_str(), nullptr, "", 0), -10); }),
                StartsWith("Unable to write molecule"));
}

TEST(MoleculeDirectory, IsGivenUpAfterThirteenSeconds)
{
    // Static because the callback is a lambda without captures. It only adds up the requested
    // pauses, so the 1280 hundredths, 12.8 seconds, are never waited for.
    static int paused;
    const TemporaryDirectory root;
    const Loaded m(ethanolFile("SOPT"));
    const CapturedOutput output;
    EXPECT_FALSE(
        writeMoleculeDirectory(*m, root / "no/such", {}, [](int hundredths) { paused += hundredths; }));
    EXPECT_EQ(paused, 1280);
    EXPECT_THAT(output.text(), StartsWith("Problem reseting submit logic"));
}

// Coordinates that are not finite are refused before anything is replaced: the directory written earlier
// keeps its input file and its archive, whose geometry still reads back as the molecule's own.
TEST(MoleculeDirectory, RefusesCoordinatesThatAreNotFinite)
{
    const TemporaryDirectory root;
    const std::string directory = root / "mol";
    const Loaded m(ethanolFile("SOPT"));
    ASSERT_EQ(writeMol(&*m, directory.c_str(), nullptr, "OPT", nullptr, 1), 1);
    const std::string input = root.read("mol/input"), archive = root.read("mol/archive");
    for (const double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // The bad value goes into a copy passed as an argument. m->xyz stays finite and serves as
        // the reference for the geometry read at the end.
        std::vector<double> xyz(constFlat(m->xyz).begin(), constFlat(m->xyz).end());
        xyz[4] = bad;
        const CapturedOutput output;
        EXPECT_EQ(writeMol(&*m, directory.c_str(), xyz.data(), "OPT", nullptr, 2), -10);
        EXPECT_EQ(writeMolInputFile(&*m, directory.c_str(), xyz.data(), "OPT", 2), -10);
        EXPECT_THAT(output.text(), HasSubstr("must be finite numbers"));
        EXPECT_EQ(root.read("mol/input"), input);
        EXPECT_EQ(root.read("mol/archive"), archive);
    }
    std::vector<double> back(3 * m->xyz.size());
    ASSERT_EQ(getArchCoords((directory + "/archive").c_str(), m->natoms(), back.data(),
                            m->atomicNumbers.data(), 0, nullptr, nullptr),
              0);
    EXPECT_THAT(back, Pointwise(DoubleNear(1e-5), constFlat(m->xyz)));
}

TEST(Masses, OfElementsAndIsotopes)
{
    // For carbon, isotope 0 gives the average mass 12.011, -1 gives 12.0 and a positive number
    // picks that isotope. Element 0 gets the small mass 0.01.
    const int elements[] = {6, 6, 6, 6, 0, 50, 103}, isotopes[] = {0, -1, 13, 14, 0, 124, -1};
    std::array<double, 7> masses{};
    ASSERT_EQ(getMasses(7, elements, isotopes, masses.data()), 0);
    EXPECT_THAT(masses,
                Pointwise(DoubleNear(5e-6), {12.011, 12.0, 13.00335, 14.00324, 0.01, 123.90527, 262.10963}));

    for (int element = 1; element <= 103; ++element)
        for (const int isotope : {0, -1})
            EXPECT_TRUE(getMasses(1, &element, &isotope, masses.data()) == 0 && masses[0] > element)
                << element;
}

TEST(Masses, AFailureLeavesTheOutputAlone)
{
    // Five different isotopes of one element are refused with status 1. In unknown, 112 is valid
    // and 3 is not, so a mass stored before the failure would show up in masses.
    const int tin[] = {50, 50, 50, 50, 50}, five[] = {112, 114, 115, 116, 117}, unknown[] = {112, 3};
    std::array<double, 5> masses{};
    CapturedOutput output;
    EXPECT_EQ(getMasses(5, tin, five, masses.data()), 1);
    EXPECT_EQ(output.take(), "Too many isotopes values for atom Sn (50)\n");
    EXPECT_EQ(getMasses(2, tin, unknown, masses.data()), 6);
    EXPECT_THAT(masses, testing::Each(0));

    const TemporaryDirectory root;
    expectInChild(
        [&] {
            // The first call finds no mass file under this root. The second reads the one written
            // in between, so the earlier failure is not remembered, and it stops at 104, one past
            // the last element used above.
            setenv("KORV_ROOT", root.path().c_str(), 1);
            EXPECT_EQ(getMasses(1, tin, nullptr, masses.data()), 6);
            root.write("params/params.MASS", "0 104 Rf 267\n");
            EXPECT_EQ(getMasses(1, tin, nullptr, masses.data()), 6);
            EXPECT_THAT(output.text(),
                        testing::EndsWith("Unable to find mass file\nBad atomic number 104 in mass file\n"));
        },
        root.path());
}

} // namespace
} // namespace zq::test
