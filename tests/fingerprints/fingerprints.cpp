// Prints fingerprints of the engine's results over the validation suite and the two peptides, one line
// each: the energy and its components, gradients and Hessian blocks at each derivative level, the
// Hessian times a fixed direction, the preconditioner's factor applied to a fixed vector, and the end of a
// minimization. Each line holds a hash of the bits, in hexadecimal, and readable numbers. Two builds of the
// same source, say with and without the versions of the wide loops for wider vector units, print the same
// lines when they compute the same bits; compare_fingerprints.py judges lines that differ by rounding.
//
// zq_fingerprints [every-nth-molecule-minimized]   (the suite is read from ZQ_VALIDATION_DIR)

#include "mechanics3/energy/evaluator.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/preconditioner_matrix.hpp"
#include "mechanics3/minimizer/hessian_product.hpp"
#include "mechanics3/minimizer/modified_cholesky.hpp"
#include "tests/support/job.hpp"
#include "tests/support/random.hpp"
#include "tests/support/sd_file.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace zq::test {
namespace {

/// MMFF94 as published, in the gas phase, as the benchmarks run it.
const std::string publishedMmff =
    "MMFF94 NOEXTEND LONGVDW MMFF_CN_TORSION_FIX POSTSOLVENT=NONE NOSYMTRY AROMOOPSUM=360 ";
const std::string minimization = publishedMmff + "OPT OPTCYCLE=1000";

/// A hash of the bits of a sequence of numbers, their Euclidean norm, and two projections on fixed random
/// directions of unit length: a change of the numbers by d moves each projection by at most |d|.
class Fingerprint {
public:
    void add(double value)
    {
        for (std::uint64_t bits = std::bit_cast<std::uint64_t>(value), byte = 0; byte < 8; ++byte, bits >>= 8)
            hash_ = (hash_ ^ (bits & 0xff)) * 0x100000001b3;
        squares_ += value * value;
        for (Projection& p : projections_) {
            const double r = p.direction.uniform(-1, 1);
            p.sum += r * value;
            p.length += r * r;
        }
        ++count_;
    }
    void add(std::span<const double> values)
    {
        for (double v : values)
            add(v);
    }
    void add(std::span<const Vec3> vectors)
    {
        for (const Vec3& v : vectors)
            add({&v.x, 3});
    }
    void add(std::span<const Mat3> blocks)
    {
        for (const Mat3& block : blocks)
            add(std::span<const Vec3>(block.rows));
    }

    std::uint64_t hash() const { return hash_; }

    /// "<hash> <count> <norm> <projection> <projection>"
    std::string summary() const
    {
        std::string text =
            hexadecimal(hash_) + " " + std::to_string(count_) + " " + number(std::sqrt(squares_));
        for (const Projection& p : projections_)
            text += " " + number(p.length > 0 ? p.sum / std::sqrt(p.length) : 0);
        return text;
    }

    static std::string hexadecimal(std::uint64_t bits)
    {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
        return text;
    }
    static std::string number(double value)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", value);
        return text;
    }

private:
    struct Projection {
        Random direction;
        double sum = 0, length = 0;
    };
    std::uint64_t hash_ = 0xcbf29ce484222325;
    double squares_ = 0;
    Projection projections_[2] = {{Random(1)}, {Random(2)}};
    long count_ = 0;
};

void print(const std::string& label, const std::string& what, const std::string& text)
{
    std::printf("%s %s %s\n", label.c_str(), what.c_str(), text.c_str());
}

/// The hash of all thirty components, then the total, stretch, bend, stretch-bend, out-of-plane, torsion,
/// and the electrostatic and van der Waals energies summed over the pair classes.
std::string energyLine(const EnergyComponents& e)
{
    Fingerprint all;
    double elec = 0, vdw = 0;
    for (int slot = 0; slot < 30; ++slot)
        all.add(e[EnergySlot{slot}]);
    for (int c = 0; c < nbClassCount; ++c) {
        elec += e[elecSlot(NbClass{c})];
        vdw += e[vdwSlot(NbClass{c})];
    }
    std::string text = Fingerprint::hexadecimal(all.hash());
    for (const EnergySlot slot : {EnergySlot::Total, EnergySlot::Stretch, EnergySlot::Bend,
                                  EnergySlot::StretchBend, EnergySlot::OutOfPlane, EnergySlot::Torsion})
        text += " " + Fingerprint::number(e[slot]);
    return text + " " + Fingerprint::number(elec) + " " + Fingerprint::number(vdw);
}

/// Numbers from -1 to 1, the same in every build.
std::vector<double> fixedVector(std::size_t n, std::uint64_t seed)
{
    Random random(seed);
    std::vector<double> v(n);
    for (double& x : v)
        x = random.uniform(-1, 1);
    return v;
}

/// At the molecule as it stands, without symmetry: each derivative level, then the Hessian's product and
/// the preconditioner's factor.
void fingerprintEvaluations(const std::string& label, const TestMolecule& molecule)
{
    Job job(molecule, publishedMmff + "SOPT");
    require(job.run(), "the single point");
    _MMFFprops& ff = *job->ff;
    if (const Status status = getMatoms(ff); failed(status))
        require(1, "laying out the Hessian");
    std::vector<Vec3> xyz(job.xyz().begin(), job.xyz().end()), gradient(xyz.size());
    for (const Derivatives level : {Derivatives::None, Derivatives::Gradient, Derivatives::Hessian}) {
        const std::string suffix = std::to_string(static_cast<int>(level));
        const EnergyResult result = evaluateCartesian(ff, xyz, CalcMode(level), gradient);
        if (result.status.word != 0)
            require(1, "an evaluation");
        print(label, "energy" + suffix, energyLine(ff.eval.energy));
        if (level == Derivatives::None)
            continue;
        Fingerprint g;
        g.add(gradient);
        print(label, "gradient" + suffix, g.summary());
    }

    Fingerprint blocks;
    blocks.add(ff.hessian.diagonal);
    blocks.add(ff.hessian.offDiagonal);
    blocks.add(ff.hessian.midDiagBlocks);
    blocks.add(ff.hessian.farDiagBlocks);
    print(label, "hessian", blocks.summary());

    const std::size_t n = 3 * xyz.size();
    const std::vector<double> d = fixedVector(n, 3);
    std::vector<double> hd(n);
    HessianProduct product;
    product.prepare(ff);
    product.multiply(ff, d, hd);
    Fingerprint h;
    h.add(hd);
    print(label, "product", h.summary());

    generateSparseReverseMap(ff);
    const BlockMatrix& matrix = fillPreconditioner(ff);
    BlockCholesky cholesky;
    cholesky.analyse(matrix.pattern, BlockCholesky::Layout::ByFill);
    const int flag = cholesky.factor(matrix);
    const std::vector<double> b = fixedVector(3 * matrix.pattern.order(), 4);
    std::vector<double> z(b.size());
    cholesky.solve(b, z);
    Fingerprint solution;
    solution.add(z);
    print(label, "factor", std::to_string(flag) + " " + solution.summary());
}

/// "<hash of the end coordinates> <status> <cycles> <end energy> <1 if it ended short of TOLG>"
void fingerprintMinimization(const std::string& label, const TestMolecule& molecule)
{
    Job job(molecule, minimization);
    const int status = job.run();
    Fingerprint xyz;
    xyz.add(job.xyz());
    print(label, "minimum",
          Fingerprint::hexadecimal(xyz.hash()) + " " + std::to_string(status) + " " +
              std::to_string(job->step) + " " + Fingerprint::number(job.energy()) + " " +
              std::to_string(job->runResult.has(ResultFlag::GradientUnconverged)));
}

int run(int everyNth)
{
    const std::vector<SdRecord> suite = validationSuite("MMFF94_hypervalent.sdf");
    if (suite.empty()) {
        std::fprintf(stderr, "zq_fingerprints: ZQ_VALIDATION_DIR does not name the validation suite\n");
        return 2;
    }
    for (std::size_t k = 0; k < suite.size(); ++k) {
        const std::string label = "suite/" + std::to_string(k);
        const TestMolecule start = suite[k].molecule.displaced(0.1);
        fingerprintEvaluations(label, start);
        if (k % everyNth == 0)
            fingerprintMinimization(label, start);
    }
    for (const char* peptide : {"ala10", "ala30"}) {
        const TestMolecule molecule =
            readSdFile(ZQ_SOURCE_DIR "/tests/data/" + std::string(peptide) + ".sdf").front().molecule;
        fingerprintEvaluations(peptide, molecule);
        fingerprintMinimization(peptide, molecule);
    }
    return 0;
}

} // namespace
} // namespace zq::test

int main(int argc, char** argv)
{
    try {
        const int everyNth = argc > 1 ? std::stoi(argv[1]) : 1;
        if (everyNth < 1)
            throw std::invalid_argument("the step between minimized molecules must be at least 1");
        return zq::test::run(everyNth);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zq_fingerprints: %s\n", error.what());
        return 1;
    }
}
