/*
 * Turns point charges into expansions on the octree, and expansions back into energies, gradients
 * and curvatures at atoms. `generateMultipoles` goes first and leaves centres, weights and
 * multipoles in the grid's nodes. A caller shifts those of distant nodes with `M2L`, sums the
 * results about one centre and gives the sum to `L2P` with that same centre. Translations and
 * derivatives work on harmonics divided by `scaleOf`, but stored expansions carry that factor, so
 * the routines convert on the way in and out. `P2P` uses no expansions and sums atom pairs
 * directly.
 */
#include "mechanics3/nonbonded/grid/multipole.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/periodic_box.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <algorithm>
#include <cmath>

using namespace zq;

namespace zq {
namespace {

using Complex = std::complex<double>;
constexpr int order = Expansion::order;

/// Gives a place to a centre of charge even among charges that are next to nothing.
constexpr double leastWeight = 2e-8;

constexpr double parity(int n)
{
    return n % 2 == 0 ? 1 : -1;
}

/// Without the rescue of infinities that makes the library's product slow.
constexpr Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Visits orders from 0 up only, since the negative ones follow by conjugation. A `highest` of 2
// gives 6 terms, and -1 gives none.
template <class Visit>
void forEachTerm(Visit visit, int highest = order)
{
    for (int l = 0; l <= highest; ++l)
        for (int m = 0; m <= l; ++m)
            visit(l, m);
}

/// sqrt((l - m)! (l + m)!). Harmonics divided by it translate and differentiate without further factors.
double scaleOf(int l, int m)
{
    // Built once, on the first call. The factorials run to twice the order because l + m does;
    // scaleOf(2, 1), for example, is sqrt(1! 3!), about 2.449.
    static const auto table = [] {
        std::array<double, 2 * order + 1> factorial{1};
        for (int n = 1; n <= 2 * order; ++n)
            factorial[n] = n * factorial[n - 1];
        std::array<double, Expansion::size> scales;
        forEachTerm([&](int j, int k) {
            scales[Expansion::indexOf(j, k)] = std::sqrt(factorial[j - k] * factorial[j + k]);
        });
        return scales;
    }();
    return table[Expansion::indexOf(l, m)];
}

/// An expansion with its negative orders written out.
class FullExpansion {
public:
    /// `term(l, m)` gives the coefficients for m from 0.
    template <class Term>
    explicit FullExpansion(Term term, int highest = order)
    {
        forEachTerm(
            [&](int l, int m) {
                // Order 0 is its own conjugate, so it must be real; dropping the imaginary part
                // keeps rounding from breaking that.
                const Complex value = m == 0 ? term(l, m).real() : term(l, m);
                // Degree l fills the places l * l to l * (l + 2): degree 2 has 4 to 8, with order
                // -1 at 5.
                terms[l * (l + 1) - m] = parity(m) * std::conj(value);
                terms[l * (l + 1) + m] = value;
            },
            highest);
    }

    Complex operator()(int l, int m) const { return terms[l * (l + 1) + m]; }

private:
    std::array<Complex, (order + 1) * (order + 1)> terms;
};

/// The regular harmonics divided by scaleOf. As polynomials they need no angles and have no poles.
Expansion scaledHarmonics(Vec3 v)
{
    const double rSquared = normSquared(v);
    Expansion q;
    for (int m = 0; m <= order; ++m) {
        q(m, m) = m == 0 ? 1 : times(q(m - 1, m - 1), {-v.x, v.y}) / (2.0 * m);
        for (int l = m + 1; l <= order; ++l) {
            const Complex twoBelow = l - 2 >= m ? q(l - 2, m) : 0;
            // For v = (0, 0, 2), q(0, 0) = 1 and q(1, 0) = 2 give q(2, 0) = (3 * 2 * 2 - 4 * 1) /
            // 4 = 2. Each degree needs the two below it, so l must rise.
            q(l, m) = ((2 * l - 1) * v.z * q(l - 1, m) - rSquared * twoBelow) / (1.0 * (l + m) * (l - m));
        }
    }
    return q;
}

/// A potential as the sum of c(l, m) times the conjugate scaled harmonics. Its derivatives are such sums too.
struct Potential {
    FullExpansion c;
    int highest = order;

    // A derivative lowers the degree by one, so each coefficient comes from degree l + 1 and the
    // highest degree drops. The potential z, with c(1, 0) = 1, gives the constant slope c(0, 0) =
    // 1 along axis 2.
    Potential along(int axis) const
    {
        const auto term = [&](int l, int m) {
            // At m = 0 `below` has order -1, which is why the coefficients are held as a
            // FullExpansion.
            const Complex below = c(l + 1, m - 1), above = c(l + 1, m + 1);
            return axis == 0   ? 0.5 * (below - above)
                   : axis == 1 ? times({0, -0.5}, below + above)
                               : c(l + 1, m);
        };
        return {FullExpansion(term, highest - 1), highest - 1};
    }

    double at(const Expansion& harmonics) const
    {
        double sum = 0;
        forEachTerm(
            [&](int l, int m) {
                // Orders m and -m give conjugate products, so their sum is twice the real part of
                // one; order 0 occurs once.
                sum += (m == 0 ? 1 : 2) * times(c(l, m), std::conj(harmonics(l, m))).real();
            },
            highest);
        return sum;
    }
};

struct Field {
    std::array<Potential, 3> slopes;

    explicit Field(const Potential& potential)
        : slopes{potential.along(0), potential.along(1), potential.along(2)}
    {
    }

    Vec3 at(const Expansion& q) const { return {slopes[0].at(q), slopes[1].at(q), slopes[2].at(q)}; }
    Mat3 curvatureAt(const Expansion& q) const
    {
        // Differentiates the slopes anew on each call, which makes nine more potentials per atom,
        // so it is worth calling only for a Hessian.
        return {{Field(slopes[0]).at(q), Field(slopes[1]).at(q), Field(slopes[2]).at(q)}};
    }
};

template <class Visit>
void forEachAtom(const SortGrid& grid, int head, Visit visit)
{
    grid.forEachEntry(head, [&](int entry) {
        for (int atom = grid.entries[entry].first; atom <= grid.entries[entry].last; ++atom)
            visit(atom, entry);
    });
}

/// Calls visit(atom, position) for a cell's charged atoms. In a periodic box that is the image by the cell.
template <class Visit>
void forEachCharge(const SortGrid& grid, int head, std::span<const Vec3> xyz, std::span<const double> charges,
                   Visit visit)
{
    // Without charges the walk starts at `noEntry`, so that `charges` is never indexed.
    forEachAtom(grid, charges.empty() ? noEntry : head, [&](int atom, int entry) {
        Vec3 position = xyz[atom];
        if (grid.periodic) {
            // The shift is taken from the group's centre, so a group is never split between
            // images. In a box 30 wide, a group at x = 1 listed in a cell centred at x = 29 has
            // `away` = -28, whose nearest image is 2, so its atoms move by +30.
            const Vec3 away = centreOf(grid.entries[entry], xyz) - grid.centreOfCell(grid.entryCell[entry]);
            position += PeriodicBox(grid.extent()).nearestImage(away) - away;
        }
        if (charges[atom] != 0)
            visit(atom, position);
    });
}

void clearCharges(OctNode& node)
{
    node.expCentre = node.centre;
    // A zero `chargeWeight` marks a node without charged atoms, and `gatherChildren` passes over
    // such nodes.
    node.chargeWeight = node.totalCharge = 0;
    node.multipole = {};
}

void expandCell(OctNode& node, const SortGrid& grid, int head, std::span<const Vec3> xyz,
                std::span<const double> charges)
{
    clearCharges(node);
    Vec3 moment;
    forEachCharge(grid, head, xyz, charges, [&](int atom, Vec3 position) {
        // Squares keep opposite charges from cancelling in the centre. Charges 0.3 and -0.1 weigh
        // about 0.09 and 0.01, which puts it a tenth of the way from the first to the second.
        const double weight = charges[atom] * charges[atom] + leastWeight;
        node.totalCharge += charges[atom];
        node.chargeWeight += weight;
        moment += weight * (position - node.centre);
    });
    // No charged atom was met, so the geometric centre stays and the division by zero is avoided.
    if (node.chargeWeight == 0)
        return;
    node.expCentre += moment / node.chargeWeight;
    // A second pass, because the harmonics are taken about a centre that is known only after the
    // first.
    forEachCharge(grid, head, xyz, charges, [&](int atom, Vec3 position) {
        const Vec3 v = position - node.expCentre;
        Expansion harmonics;
        fillM(harmonics, v.x, v.y, v.z);
        node.multipole.add(harmonics, charges[atom]);
    });
}

void gatherChildren(OctNode& node, const OctLevel& below)
{
    const auto forEachCharged = [&](auto visit) {
        for (int child : node.child)
            if (child != noNode && below.nodes[child].chargeWeight != 0)
                visit(below.nodes[child]);
    };
    clearCharges(node);
    Vec3 moment;
    double weights = 0;
    forEachCharged([&](const OctNode& child) {
        // Weighs a child by its net charge. One whose charges cancel still counts a little and
        // still hands on its multipole, since the test for emptiness is on `chargeWeight`, the sum
        // over atoms.
        const double weight = child.totalCharge * child.totalCharge + leastWeight;
        weights += weight;
        moment += weight * child.expCentre;
        node.chargeWeight += child.chargeWeight;
        node.totalCharge += child.totalCharge;
    });
    if (weights != 0)
        node.expCentre = moment / weights;
    forEachCharged([&](const OctNode& child) {
        Expansion moved;
        // Needs the final `expCentre`, so the children are gone through again after it is set.
        M2M(child.multipole, moved, node.expCentre - child.expCentre);
        node.multipole.add(moved);
    });
}

} // namespace

} // namespace zq

void setupFMA()
{
    scaleOf(0, 0);
}

namespace zq {

void fillM(Expansion& harmonics, double x, double y, double z)
{
    harmonics = scaledHarmonics({x, y, z});
    forEachTerm([&](int l, int m) { harmonics(l, m) *= scaleOf(l, m); });
}

void M2M(const Expansion& multipole, Expansion& moved, const Vec3& shift)
{
    if (shift == Vec3{}) {
        moved = multipole;
        return;
    }
    // A charge's position from the new centre is its old one less `shift`, hence the minus sign.
    const Expansion back = scaledHarmonics(-shift);
    const FullExpansion source([&](int l, int m) { return multipole(l, m) / scaleOf(l, m); });
    const FullExpansion step([&](int l, int m) { return back(l, m); });
    forEachTerm([&](int j, int k) {
        Complex sum;
        // The bounds on m keep k - m within the degree j - n of the other factor: for j = k = 2
        // and n = 1, only m = 1 remains.
        for (int n = 0; n <= j; ++n)
            for (int m = std::max(-n, k - (j - n)); m <= std::min(n, k + (j - n)); ++m)
                sum += times(source(n, m), step(j - n, k - m));
        moved(j, k) = sum * scaleOf(j, k);
    });
}

void M2L(const Expansion& multipole, Expansion& local, const Vec3& shift)
{
    const double rSquared = normSquared(shift);
    // The expansion has no value at zero distance; a cleared result adds nothing to the caller's
    // sum.
    if (rSquared <= 0) {
        ZQ_printf("DEBUG: WARNING!! R=0 in M2L\n");
        local = {};
        return;
    }
    // The irregular harmonics are the regular ones of the point inverted in the unit sphere, over r.
    const Expansion inverted = scaledHarmonics(shift / rSquared);
    const double inverse = 1 / std::sqrt(rSquared);
    const FullExpansion source([&](int l, int m) { return parity(l) / scaleOf(l, m) * multipole(l, m); });
    const FullExpansion step([&](int l, int m) {
        // Inversion supplies r^(-2l) where r^(-2l-1) is needed, hence one more factor 1/r. The
        // squared scale turns the (l + m)! in the denominator into (l - m)! in the numerator.
        return parity(l + m) * inverse * scaleOf(l, m) * scaleOf(l, m) * inverted(l, m);
    });
    forEachTerm([&](int j, int k) {
        Complex sum;
        // `step` ends at `order`, so j + n must not pass it. The highest local degree therefore
        // sees only the total charge.
        for (int n = 0; n <= order - j; ++n)
            for (int m = -n; m <= n; ++m)
                sum += times(source(n, m), step(j + n, k - m));
        local(j, k) = parity(k) / scaleOf(j, k) * sum;
    });
}

void generateMultipoles(SortGrid& grid, std::span<const Vec3> xyz, std::span<const double> charges)
{
    if (grid.levels.empty())
        return;
    // Nodes of the finest level are numbered as the cells are.
    for (int cell = 0; cell < grid.cellCount(); ++cell)
        expandCell(grid.levels.back().nodes[cell], grid, grid.cellHead[cell], xyz, charges);
    // Goes upwards from the second finest level, as each node reads finished children. The cast to
    // int lets a single level give -1 and skip the loop, where an unsigned size would wrap.
    for (int level = static_cast<int>(grid.levels.size()) - 2; level >= 0; --level)
        for (OctNode& node : grid.levels[level].nodes)
            gatherChildren(node, grid.levels[level + 1]);
}

double L2P(const SortGrid& grid, int head, const Vec3& centre, const Expansion& local,
           std::span<const Vec3> xyz, std::span<const double> charges, const GroupPairRequest& request)
{
    const Potential potential{FullExpansion([&](int l, int m) { return scaleOf(l, m) * local(l, m); })};
    const Field field(potential);
    double energy = 0;
    // Takes atoms at the same images as the multipoles did, so that positions and `centre` belong
    // together.
    forEachCharge(grid, head, xyz, charges, [&](int atom, Vec3 position) {
        const Expansion harmonics = scaledHarmonics(position - centre);
        const double charge = coulombConstant * charges[atom];
        energy += 0.5 * charge * potential.at(harmonics);
        if (request.derivatives >= Derivatives::Gradient)
            request.gradient[atom] += charge * field.at(harmonics);
        if (request.derivatives == Derivatives::Hessian)
            request.diagonal[atom] += charge * field.curvatureAt(harmonics);
    });
    return energy;
}

GroupPairSum P2P(const SortGrid& grid, int head, std::span<const int> heads, const PairList& excluded,
                 std::span<const Vec3> xyz, const GroupPairRequest& request, const _MMFFprops& ff)
{
    const Cutoffs cutoffs = Cutoffs::of(ff);
    GroupPairSum sum;
    const auto addPair = [&](int a, int b) {
        // A cell may be among its own `heads`; its pairs are then met in both orders, and the two
        // halves make the whole energy.
        if (a == b || excluded.contains(a, b))
            return;
        const Vec3 d = xyz[a] - xyz[b];
        // The small addition keeps the divisions by r finite when two atoms coincide.
        const double r = norm(d) + leastDistance;
        const auto& [rStar, eps, tail] = ff.vdw.ofAtoms(a, b);
        const Radial elec =
            PlainCoulomb::at(r, coulombConstant * ff.partialCharges[a] * ff.partialCharges[b]);
        const Radial vdw = cutoffs.vdwAt<Buffered14_7>(r, rStar, eps, tail), both = elec + vdw;
        sum.add(GroupPairSum{{elec.e / 2, vdw.e / 2, r * both.d1 / 2}, 1});
        // Only atom a gets its gradient and diagonal block; b gets its own when its cell is the
        // one at `head`.
        if (request.derivatives >= Derivatives::Gradient)
            request.gradient[a] += both.d1 / r * d;
        if (request.derivatives == Derivatives::Hessian)
            request.diagonal[a] += radialBlock(d, r, both);
    };
    forEachAtom(grid, head, [&](int a, int) {
        for (int other : heads)
            forEachAtom(grid, std::max(other, noEntry), [&](int b, int) { addPair(a, b); });
    });
    return sum;
}

} // namespace zq
