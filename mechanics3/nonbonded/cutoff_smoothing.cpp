#include "mechanics3/nonbonded/cutoff_smoothing.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/term_kernels.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

using namespace zq;

namespace zq {
namespace {

ElecSmoothing fitCoulomb(double inner, double outer, double buffer, int printLevel)
{
    if (inner >= Cutoffs::never)
        return {};
    const double width = outer - inner, r = outer + buffer;
    if (width <= 0)
        return {.shift = 1 / r};
    const double g = (2 * width / (3 * r) + 1) / (width * width * r * r);
    const double h = -(1 / (3 * g * width * r * r * r) + 1) / (2 * width);
    if (printLevel > 3 && g > 1 / (r * r * r))
        ZQ_printf(
            "\ns The force constant in the smoothed electrstatic potential\n has an inflexion point.\n\n");
    return {g, h, 1 / r + g * width * width * width * (h * width + 1)};
}

Radial vdwAt(PairForms forms, double r, const VdwPair& pair)
{
    switch (forms) {
    case PairForms::Buffered:
        return Buffered14_7::at(r, pair.rStar, pair.eps);
    case PairForms::SixTwelve:
        return LennardJones18::at(r, pair.rStar, pair.eps);
    case PairForms::VdwOnly:
        break;
    }
    return LennardJones::at(r, pair.rStar, pair.eps);
}

/// p3 D^3 + p4 D^4 + p5 D^5, with D the distance inside the outer range.
struct Quintic {
    double p3, p4, p5;

    /// The one that meets `inner` at D = width.
    static Quintic joining(Radial inner, double width)
    {
        const double a = inner.e, b = -inner.d1 * width, c = inner.d2 * width * width,
                     cube = width * width * width;
        return {(10 * a - 4 * b + c / 2) / cube, (7 * b - 15 * a - c) / (cube * width),
                (6 * a - 3 * b + c / 2) / (cube * width * width)};
    }

    bool isDegenerate() const { return !std::isfinite(p3 + p4 + p5) || p3 * p3 <= 1e-20; }
};

/// Prints the message of the first root of a D^2 + b D + c that lies inside the tail.
void warnOfRoot(double a, double b, double c, double width, const char* forUpperRoot,
                const char* forLowerRoot)
{
    const double root = std::sqrt(b * b - 4 * a * c);
    const auto isInside = [&](double depth) { return depth / width > 0 && depth / width < 1; };
    if (isInside((root - b) / (2 * a)))
        ZQ_printf("%s", forUpperRoot);
    else if (isInside((-root - b) / (2 * a)))
        ZQ_printf("%s", forLowerRoot);
}

std::array<double, 3> fitTail(Radial inner, double width, int printLevel)
{
    const Quintic fit = Quintic::joining(inner, width);
    if (fit.isDegenerate()) {
        if (printLevel > 3) {
            ZQ_printf("WARNING: Switching function is degenerate\n");
            ZQ_printf("         Derivatives will be discontinous\n");
        }
        return {};
    }
    if (printLevel > 2)
        warnOfRoot(5 * fit.p5, 4 * fit.p4, 3 * fit.p3, width, "WARNING: VdW Switching function has extrema\n",
                   "WARNING: Switching function has extrema\n");
    if (printLevel > 3)
        warnOfRoot(20 * fit.p5, 12 * fit.p4, 6 * fit.p3, width,
                   "WARNING: Switching derivatives (2) have extrema\n",
                   "WARNING: Switching derivatives (1) have extrema\n");

    // The nested form cannot hold a quartic coefficient of exactly zero.
    const double p4 = fit.p4 != 0 ? fit.p4 : 1e-30 * fit.p3;
    return {-fit.p3, p4 / fit.p3, fit.p5 / p4};
}

/// A pair's tail and its energy where the tail starts.
struct TailFit {
    std::array<double, 3> tail{};
    double startEnergy = 0;
};

/// The tails fitted lately, by the bits of what they were fitted from. Molecules of one force field share
/// most of their pairs of types, and each fit takes a few hundred instructions.
class TailFits {
public:
    static TailFit made(PairForms forms, double inner, double outer, const VdwPair& pair, int printLevel)
    {
        const Radial start = vdwAt(forms, inner, pair);
        return {fitTail(start, outer - inner, printLevel), start.e};
    }

    /// The fits of one form over one range, which a table asks for pair by pair.
    class OfRange {
    public:
        TailFit of(const VdwPair& pair)
        {
            const auto rStar = std::bit_cast<std::uint64_t>(pair.rStar),
                       eps = std::bit_cast<std::uint64_t>(pair.eps);
            Entry& entry = fits_.entries_[slotOf(rStar, eps)];
            if (entry.rStar != rStar || entry.eps != eps || entry.range != range_)
                entry = {rStar, eps, range_, made(forms_, inner_, outer_, pair, 0)};
            return entry.fit;
        }

    private:
        friend class TailFits;
        OfRange(TailFits& fits, PairForms forms, double inner, double outer, std::uint64_t range)
            : fits_(fits), forms_(forms), inner_(inner), outer_(outer), range_(range)
        {
        }

        TailFits& fits_;
        PairForms forms_;
        double inner_, outer_;
        std::uint64_t range_;
    };

    /// Each form and range that is met gets a number of its own, which its fits carry; one that comes back
    /// after others have taken its place gets a new number, and is fitted again.
    OfRange ofRange(PairForms forms, double inner, double outer)
    {
        const RangeKey key{forms, std::bit_cast<std::uint64_t>(inner), std::bit_cast<std::uint64_t>(outer)};
        const auto known = std::ranges::find(ranges_, key, &KnownRange::key);
        if (known != ranges_.end() && known->number != 0)
            return {*this, forms, inner, outer, known->number};
        KnownRange& taken = ranges_[nextRange_++ % ranges_.size()];
        taken = {key, ++lastNumber_};
        return {*this, forms, inner, outer, taken.number};
    }

private:
    struct RangeKey {
        PairForms forms;
        std::uint64_t inner, outer;
        friend bool operator==(const RangeKey&, const RangeKey&) = default;
    };
    struct KnownRange {
        RangeKey key{};
        std::uint64_t number = 0; ///< 0 for none
    };
    struct Entry {
        std::uint64_t rStar = 0, eps = 0;
        std::uint64_t range = 0; ///< 0 while the entry is free
        TailFit fit;
    };
    static constexpr int slotBits = 9;

    /// The ranges and forms are mostly those of the last molecule: the parameters pick the slot.
    static std::size_t slotOf(std::uint64_t rStar, std::uint64_t eps)
    {
        return static_cast<std::size_t>((rStar ^ eps * 3) * 0x9e3779b97f4a7c15 >> (64 - slotBits));
    }

    std::array<Entry, std::size_t{1} << slotBits> entries_{};
    std::array<KnownRange, 4> ranges_{};
    std::size_t nextRange_ = 0;
    std::uint64_t lastNumber_ = 0;
};

thread_local TailFits tailFits;

} // namespace

void prepareSmoothing(_MMFFprops& ff)
{
    const RangeTable& ranges = ff.ranges;
    const auto smooth = pairFormsOf(ff) == PairForms::SixTwelve ? seteqsm_ub : seteqsm_;
    smooth(ff, ranges.farElect, ranges.farElect2);
    if (ff.vdw.tailStart != ranges.vdw || ff.vdw.tailEnd != ranges.vdw2)
        calculate_vdw_smooth(ff.vdw, ff, ranges.vdw, ranges.vdw2);
}

void seteqsm_(_MMFFprops& ff, double inner, double outer)
{
    ff.elecSmoothing = fitCoulomb(inner, outer, BufferedCoulomb::buffer, ff.printLevel);
}

void seteqsm_ub(_MMFFprops& ff, double inner, double outer)
{
    ff.elecSmoothing = fitCoulomb(inner, outer, PlainCoulomb::buffer, ff.printLevel);
}

void calculate_vdw_smooth(VdwTable& table, const _MMFFprops& ff, double inner, double outer)
{
    const PairForms forms = pairFormsOf(ff);
    // Fits print only at higher levels; below them a fit is taken from the fits already made.
    constexpr int quietLevel = 2;
    std::optional<TailFits::OfRange> fits;
    if (ff.printLevel <= quietLevel)
        fits.emplace(tailFits.ofRange(forms, inner, outer));
    // A tail that starts where a pair repels carries the energy of its wall out to the outer range.
    double repelling = 0;
    const int classes = table.nVdwClasses;
    for (int a = 0; a < classes; ++a) {
        for (int b = a; b < classes; ++b) {
            VdwPair& pair = table.pairs[static_cast<std::size_t>(a) * classes + b];
            const TailFit fit =
                fits ? fits->of(pair) : TailFits::made(forms, inner, outer, pair, ff.printLevel);
            if (inner < outer && fit.startEnergy > 0)
                repelling = std::max(repelling, fit.startEnergy);
            pair.tail = fit.tail;
            table.pairs[static_cast<std::size_t>(b) * classes + a] = pair;
        }
    }
    table.tailStart = inner;
    table.tailEnd = outer;
    if (repelling > 0) {
        ZQ_printf("\nWARNING: The VdW switching region [%f..%f] (VDW=, VDW2=, CUT_OFF=) starts inside the\n",
                  inner, outer);
        ZQ_printf("         repulsive wall of some atom pairs (up to %g kcal/mol there); the switching\n",
                  repelling);
        ZQ_printf("         carries that energy out to the outer cut-off.\n\n");
    }
}

} // namespace zq

double fswitching(int a, int b)
{
    if (a <= 0 || a >= b)
        return a <= 0 ? 0 : 1;
    const double u = static_cast<double>(a) / b;
    return u * u * u * u * u * (126 + u * (-420 + u * (540 + u * (-315 + 70 * u))));
}

int calculate_vdw_smooth(int m, const double* rStar, const double* eps, double* smooth,
                         const MmForceField* ff, double rOn, double rOff)
{
    const auto refuse = [](const char* why) {
        ZQ_printf("ERROR: calculate_vdw_smooth: %s\n", why);
        return zq::code(zq::Status::Failed);
    };
    if (!ff || (m > 0 && (!rStar || !eps || !smooth)))
        return refuse("no record, or a table is missing");
    constexpr int mostClasses = 512;
    if (m < 0 || m > mostClasses)
        return refuse("a class count outside 0 to 512");
    const std::size_t cells = static_cast<std::size_t>(m) * m;
    if (!zq::allFinite({rStar, cells}, "calculate_vdw_smooth R*") ||
        !zq::allFinite({eps, cells}, "calculate_vdw_smooth well depths"))
        return zq::code(zq::Status::Failed);
    if (!std::isfinite(rOn) || !std::isfinite(rOff) || !(rOn < rOff))
        return refuse("the range must run from a finite start to a larger finite end");
    return zq::guarded([&] {
        zq::VdwTable table;
        table.resize(m);
        for (int a = 0; a < m; ++a)
            for (int b = a; b < m; ++b)
                table.set(a, b, {rStar[a * m + b], eps[a * m + b]});
        zq::calculate_vdw_smooth(table, *ff, rOn, rOff);
        for (int a = 0; a < m; ++a)
            for (int b = a; b < m; ++b)
                for (int c = 0; c < 3; ++c)
                    smooth[3 * (a * m + b) + c] = table.ofClasses(a, b).tail[c];
    });
}
