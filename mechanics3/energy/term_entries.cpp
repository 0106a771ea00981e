// The term routines over a host's own arrays. Each reads the host's entries into the engine's terms, lends
// the record the host's term values and Hessian for the call, evaluates, and hands back what was written.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/energy/bonded_terms.hpp"
#include "mechanics3/energy/solvation.hpp"
#include "mechanics3/energy/wall_and_field.hpp"
#include "mechanics3/hessian/block_hessian.hpp"
#include "mechanics3/hessian/lent_hessian.hpp"

#include <zqmin/records/molecule.hpp>
#include <zqmin/term_kernels.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

using zq::Derivatives;
using zq::LentHessian;
using zq::Loan;
using zq::Vec3;

// Checks a caller's flat arrays, builds typed lists from them and evaluates only after that, so a
// refused entry leaves the outputs untouched. The term routines share one path: `TermCall` makes
// the common checks, a reader fills the terms and their Hessian blocks, and `run` evaluates under
// a guard. The stretch routines leave lengths and inverses in `tv`, which the angle and torsion
// routines read back through `TermValues`, so stretches go first for the same coordinates. Loans
// change the record while a call runs, so two calls must not use one record at once. The box
// routines return the energy itself and answer NaN where the others return `refused`.
constexpr int refused = zq::code(zq::Status::Failed);

/// For the checks that answer whether a call may go on.
bool refuse(const char* routine, const char* why)
{
    zq::refuseCall(routine, why);
    return false;
}

/// What every term routine checks before it evaluates: the record, the coordinates and the outputs.
struct TermCall {
    const char* routine;
    MmForceField* ff;
    const double* x;
    int gradFlag, hessFlag;
    double* g;
    double* H;

    // The Hessian flag counts only together with the gradient flag: `gradFlag` 0 with `hessFlag` 1
    // gives `None`, and neither `g` nor `H` is then required.
    Derivatives level() const
    {
        return gradFlag ? (hessFlag ? Derivatives::Hessian : Derivatives::Gradient) : Derivatives::None;
    }
    int atoms() const { return ff->nAtoms; }
    // Reads the record, so it may be called only after `sound` has found `ff` present.
    bool inside(int atom) const { return atom >= 0 && atom < ff->nAtoms; }

    /// The checks that need no entry; `count` is the routine's term count.
    bool sound(int count, std::initializer_list<const void*> arrays) const
    {
        // The record is tested first because the map test and the coordinate count below read
        // through it.
        if (!ff)
            return refuse(routine, "no force-field record");
        if (count < 0)
            return refuse(routine, "a term count below 0");
        if (!x)
            return refuse(routine, "no coordinates");
        // With a count of 0 the arrays may be null, since no entry will be read from them.
        for (const void* array : arrays)
            if (count > 0 && !array)
                return refuse(routine, "an array of the terms is missing");
        if (level() != Derivatives::None && !g)
            return refuse(routine, "a gradient is asked for without its array");
        if (level() == Derivatives::Hessian && !H)
            return refuse(routine, "a Hessian is asked for without its array");
        // Without a map there is nowhere to look up the blocks of atom pairs, so a Hessian call
        // stops here and not in `placeBlocks`.
        if (level() == Derivatives::Hessian && !ff->hessian.map.exists())
            return refuse(routine, "the record has no block Hessian");
        // The whole record's coordinates are tested, not just those of the atoms the terms name: 5
        // atoms mean 15 numbers. The `max` keeps a negative atom count from becoming a huge size
        // in the cast.
        return zq::allFinite({x, 3 * static_cast<std::size_t>(std::max(ff->nAtoms, 0))}, routine);
    }

    template <std::size_t n>
    bool atomsInside(const std::array<int, n>& atoms) const
    {
        // Has to pass before `placeBlocks`, which hands the same atoms to the Hessian map, and
        // before evaluation, which indexes coordinates and gradient with them.
        for (int atom : atoms)
            if (!inside(atom))
                return refuse(routine, "an atom outside the record");
        return true;
    }

    /// Where the record's Hessian map puts the couplings of each pair of the term's atoms.
    template <class Term>
    void placeBlocks(Term& term) const
    {
        // Below the Hessian level the blocks keep their initial values, and the map, which may not
        // exist then, is not touched.
        if (level() != Derivatives::Hessian)
            return;
        // Pairs are numbered (0,1), (0,2), .., (1,2), .., the order that `pairIndex` in
        // term_sum.hpp computes. For four atoms, pair (1,2) is block 3 and pair (2,3) is block 5;
        // another loop order would send couplings to the wrong atoms.
        std::size_t block = 0;
        for (std::size_t a = 0; a < term.atoms.size(); ++a)
            for (std::size_t b = a + 1; b < term.atoms.size(); ++b)
                term.blocks[block++] = term.atoms[a] == term.atoms[b]
                                           ? ff->hessian.map.scratchBlock()
                                           : zq::findBlock(ff->hessian.map, term.atoms[a], term.atoms[b]);
    }

    /// Runs `evaluate(xyz, level, gradient)` with the host's Hessian in the record's place.
    template <class Evaluate>
    int run(Evaluate evaluate) const
    {
        // The guard turns the outcome into the status that the routine returns; `stretches` relies
        // on 0 meaning success.
        return zq::guarded([&] {
            const auto xyz = zq::asPoints(x, atoms());
            // Without derivatives the span is empty and `g` is not looked at, so it may be null.
            const std::span<Vec3> gradient =
                level() == Derivatives::None ? std::span<Vec3>{} : zq::asPoints(g, atoms());
            if (level() != Derivatives::Hessian)
                return evaluate(xyz, level(), gradient);
            // Has to be built before the evaluation, which adds to the record's Hessian, and
            // `handBack` has to follow it. If `evaluate` throws, `handBack` is not reached.
            const LentHessian hessian(ff->hessian, atoms(), H);
            evaluate(xyz, level(), gradient);
            hessian.handBack();
        });
    }
};

int stretchCount(const MmForceField& ff)
{
    // The number of term values the record holds is the limit for stretch indices throughout, and
    // the length of the lists that are lent in its place.
    return static_cast<int>(ff.eval.termValues.size());
}

/// The record's term values with the host's at the stretches that `indices` name, the others zero.
class TermValues {
public:
    // `tv` may be null here; that matters only once `take` meets a term that names a stretch.
    TermValues(const MmForceField& ff, const double* tv) : tv_(tv), values_(stretchCount(ff)) {}

    bool take(const char* routine, int stretch)
    {
        // Tested before the range and before `tv_`, so terms that name no stretch work without any
        // term values. `TermSum::arm` then computes the length from the coordinates.
        if (stretch == zq::noStretch)
            return true;
        if (stretch < 0 || stretch >= std::ssize(values_))
            return refuse(routine, "a stretch index outside the record's stretch list");
        if (!tv_)
            return refuse(routine, "no term values for the stretches named");
        // Two numbers a stretch, the length and its inverse, as `stretches` writes them: stretch 3
        // is read from `tv_[6]` and `tv_[7]`. Taking the same stretch for several terms just
        // stores the same pair again.
        values_[stretch] = {tv_[2 * stretch], tv_[2 * stretch + 1]};
        return true;
    }
    template <std::size_t n>
    bool take(const char* routine, const std::array<int, n>& stretches)
    {
        // Stops at the first bad index; the entries taken before it stay in `values_`, which does
        // no harm as the caller then gives up the call.
        for (int stretch : stretches)
            if (!take(routine, stretch))
                return false;
        return true;
    }

    // Callable only on an expiring object, because it empties the list: take all stretches first,
    // then hand the values over once.
    std::vector<zq::BondLength> values() && { return std::move(values_); }

private:
    const double* tv_;
    std::vector<zq::BondLength> values_;
};

void setEnergy(double* E, double energy)
{
    // For the energies that a host may leave out by passing null. The value is assigned, not added
    // to what stood there.
    if (E)
        *E = energy;
}

// ---- Stretches

template <zq::StretchRoutine routine>
int stretches(const char* name, int n, const double* x, const int* pairs, const double* r0, const double* k,
              int gradFlag, int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    // One body serves both stretch routines; the one to run is a template argument and `name` only
    // labels refusals.
    const TermCall call{name, ff, x, gradFlag, hessFlag, g, H};
    // `tv` is among the required arrays because it is an output here, unlike in the routines that
    // read it. `E` is required as well, and its absence is reported even when `sound` has already
    // refused the call for another reason.
    if (!call.sound(n, {pairs, r0, k, tv}) || !E)
        return E ? refused : (refuse(name, "no place for the energy"), refused);
    std::vector<zq::Stretch> terms(n);
    for (int i = 0; i < n; ++i) {
        // Stretch `i` is simply the `i`-th pair, and later terms name it by that index. Pair 2 is
        // read from `pairs[4]` and `pairs[5]`.
        terms[i].atoms = {pairs[2 * i], pairs[2 * i + 1]};
        terms[i].r0 = r0[i], terms[i].k = k[i];
        if (!call.atomsInside(terms[i].atoms))
            return refused;
        call.placeBlocks(terms[i]);
    }
    // The lengths are collected apart from `tv`, so that a failed evaluation leaves the host's
    // term values as they were.
    std::vector<zq::BondLength> lengths(n);
    const int status = call.run([&](auto xyz, Derivatives level, auto gradient) {
        *E = routine(terms, xyz, level, lengths, gradient, *ff);
    });
    // Copies out only on success, in the layout that `TermValues::take` expects: stretch 3 goes to
    // `tv[6]` and `tv[7]`.
    for (int i = 0; status == 0 && i < n; ++i)
        tv[2 * i] = lengths[i].r, tv[2 * i + 1] = lengths[i].inverse;
    return status;
}

/// Reads `count` ligand points of 32 ints: the point's atom, its member count and its members. A point
/// without members is kept, and is off.
std::optional<std::vector<zq::LigandPoint>> ligandPoints(const TermCall& call, int count, const int* groups)
{
    // The width is the atom, the count and room for 30 members, so point 2 starts at int 64.
    constexpr int width = 32, mostMembers = 30;
    std::vector<zq::LigandPoint> points(count);
    for (int p = 0; p < count; ++p) {
        const int* group = groups + width * p;
        points[p].atom = group[0];
        // The count is bounded before the loop below, which would otherwise run on into the next
        // point's ints. A negative count passes and reads no members, just like 0.
        if (!call.inside(group[0]) || group[1] > mostMembers) {
            refuse(call.routine, "a ligand point without its atom or with more than 30 members");
            return std::nullopt;
        }
        for (int m = 0; m < group[1]; ++m) {
            if (!call.inside(group[2 + m])) {
                refuse(call.routine, "a ligand point's member outside the record");
                return std::nullopt;
            }
            points[p].members.push_back(group[2 + m]);
        }
    }
    return points;
}

// ---- Angles

/// 5 ints: the stretches of i-j and k-j, then i, j, k.
template <class Term>
bool readAngle(const TermCall& call, TermValues& values, const int* entry, Term& term)
{
    // The middle atom j lands in place 1, which `TermSum` takes as the pivot, and the stretches
    // stand in the order of the two arms from it, as `cosineOf` pairs them.
    term.stretches = {entry[0], entry[1]};
    term.atoms = {entry[2], entry[3], entry[4]};
    // Checks stretches and atoms before the blocks are looked up; either failure has been reported
    // by the time this returns false.
    if (!values.take(call.routine, term.stretches) || !call.atomsInside(term.atoms))
        return false;
    call.placeBlocks(term);
    return true;
}

/// 8 ints: four atoms, then three stretches.
template <class Term>
bool readChain(const TermCall& call, TermValues& values, const int* entry, Term& term)
{
    term.atoms = {entry[0], entry[1], entry[2], entry[3]};
    // Only seven of the entry's eight ints are used here. The last is left to the caller, and
    // `EGbendLim1` reads its mode from it.
    term.stretches = {entry[4], entry[5], entry[6]};
    if (!values.take(call.routine, term.stretches) || !call.atomsInside(term.atoms))
        return false;
    call.placeBlocks(term);
    return true;
}

zq::Bend mmffBend(const double* params)
{
    zq::Bend bend;
    bend.theta0 = params[0], bend.ka = params[1], bend.kbaIJK = params[2], bend.kbaKJI = params[3];
    return bend;
}

/// The record's stretch list with the host's reference lengths where the bends name them.
std::vector<zq::Stretch> referenceLengths(const MmForceField& ff, const double* r0,
                                          std::span<const zq::Bend> bends)
{
    // Stretches that no bend names keep the default reference length. The list is as long as the
    // term values, so one stretch index fits both.
    std::vector<zq::Stretch> lengths(stretchCount(ff));
    // `r0` is indexed by stretch, not by bend. The indices are used unchecked, so the bends must
    // have passed `readAngle` and must name both their stretches; `noStretch` would index outside
    // the list.
    for (const zq::Bend& bend : bends)
        for (int stretch : bend.stretches)
            lengths[stretch].r0 = r0[stretch];
    return lengths;
}

template <class Evaluate>
int angleCall(const TermCall& call, TermValues& values, Evaluate evaluate)
{
    // Must be in place before the evaluation starts, since `TermSum` takes its span of lengths
    // from `eval.termValues` when it is constructed. `values` is empty afterwards and cannot serve
    // a second call.
    const Loan<zq::BondLength> lent(call.ff->eval.termValues, std::move(values).values());
    return call.run(evaluate);
}

/// Reads `n` terms of one kind, each by `read(values, i, term)`, which answers whether the entry is sound,
/// and evaluates them by `routine(terms, xyz, level, gradient)` into `E`.
template <class Term, class Read, class Routine>
int termList(const TermCall& call, int n, std::initializer_list<const void*> arrays, const double* tv,
             double* E, Read read, Routine routine)
{
    // `tv` is not among the checked arrays: whether it is needed depends on the entries, and
    // `TermValues::take` decides that one by one.
    if (!call.sound(n, arrays))
        return refused;
    TermValues values(*call.ff, tv);
    std::vector<Term> terms(n);
    // All entries are read before anything is evaluated, so a bad last entry does not leave the
    // sums of the earlier ones in the gradient.
    for (int i = 0; i < n; ++i)
        if (!read(values, i, terms[i]))
            return refused;
    return angleCall(call, values, [&](auto xyz, Derivatives level, auto gradient) {
        setEnergy(E, routine(std::span<const Term>(terms), xyz, level, gradient));
    });
}

} // namespace

int getMmHessBlockCount(const MmForceField* ff)
{
    // A record that is null or has no map gives -1, which keeps it apart from a map that has 0
    // blocks.
    return ff && ff->hessian.map.exists() ? ff->hessian.map.hessBlockCount() : -1;
}

int getMmHessBlockOf(const MmForceField* ff, int a, int b)
{
    // The count is asked first because it also covers a null record. An atom with itself gives -1,
    // since diagonal blocks are kept apart from the numbered ones.
    if (getMmHessBlockCount(ff) < 0 || a == b || a < 0 || b < 0 || a >= ff->nAtoms || b >= ff->nAtoms)
        return -1;
    const int block = zq::findBlock(ff->hessian.map, a, b);
    // The map answers a pair without a block with its scratch block; that index is internal, so
    // the host gets -1 instead.
    return block == ff->hessian.map.scratchBlock() ? -1 : block;
}

int EGbond3(int n, const double* x, const int* pairs, const double* r0, const double* k, int gradFlag,
            int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    return stretches<zq::EGbond3>("EGbond3", n, x, pairs, r0, k, gradFlag, hessFlag, tv, E, g, H, ff);
}

int EGbond1(int n, const double* x, const int* pairs, const double* r0, const double* k, int gradFlag,
            int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    return stretches<zq::EGbond1>("EGbond1", n, x, pairs, r0, k, gradFlag, hessFlag, tv, E, g, H, ff);
}

int EGcent(int n, const double* x, const double* k, const int* groups, int gradFlag, int hessFlag, double* E,
           double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGcent", ff, x, gradFlag, hessFlag, g, H};
    if (!call.sound(n, {k, groups}))
        return refused;
    auto points = ligandPoints(call, n, groups);
    if (!points)
        return refused;
    // The constants come in an array of their own, one for each point, and are filled in after the
    // members have been read.
    for (int p = 0; p < n; ++p)
        (*points)[p].k = k[p];
    // Goes to `run` directly and not through `angleCall`, as these terms name no stretches and
    // need no term values.
    return call.run([&](auto xyz, Derivatives level, auto gradient) {
        setEnergy(E, zq::EGcent(*points, xyz, level, gradient, *ff));
    });
}

int EGbend3(int nBends, int nLinear, int nSlots, const double* x, const int* atoms, const double* params,
            const double* r0, int gradFlag, int hessFlag, double* tv, double* Ebend, double* Esb, double* g,
            double* H, MmForceField* ff)
{
    const TermCall call{"EGbend3", ff, x, gradFlag, hessFlag, g, H};
    // The smaller of the two counts stands for both: 3 and -1 give -1 and are refused. The arrays
    // are tested against `nSlots`, the size of the table that both kinds of bend share.
    if (!call.sound(std::min(nBends, nLinear), {}) || !call.sound(nSlots, {atoms, params, r0}))
        return refused;
    // Written as a subtraction so that two large counts cannot overflow in a sum. `nBends` is at
    // most `nSlots` when the second half is reached, so the difference is not negative.
    if (nBends > nSlots || nLinear > nSlots - nBends)
        return refuse("EGbend3", "more bends than slots"), refused;
    TermValues values(*ff, tv);
    std::vector<zq::Bend> bends, linear;
    const auto read = [&](int slot, std::vector<zq::Bend>& into) {
        into.push_back(mmffBend(params + 4 * slot));
        // `readAngle` would let `noStretch` through, but a bend here needs both stretches, because
        // `referenceLengths` uses them as indices.
        if (atoms[5 * slot] < 0 || atoms[5 * slot + 1] < 0)
            return refuse("EGbend3", "a bend without both its stretches");
        return readAngle(call, values, atoms + 5 * slot, into.back());
    };
    // The two kinds fill the slots from opposite ends. With 10 slots, 6 bends and 2 linear ones,
    // slots 0 to 5 are read here, then 9 and 8 below, while 6 and 7 are ignored.
    for (int slot = 0; slot < nBends; ++slot)
        if (!read(slot, bends))
            return refused;
    for (int slot = nSlots - 1; slot >= nSlots - nLinear; --slot)
        if (!read(slot, linear))
            return refused;
    // Both kinds are joined only to gather the reference lengths; the evaluation still gets them
    // as two lists.
    std::vector<zq::Bend> all = bends;
    all.insert(all.end(), linear.begin(), linear.end());
    // Held in a named local so that the loan lasts through the evaluation in `angleCall`.
    const Loan<zq::Stretch> lengths(ff->terms.stretches, referenceLengths(*ff, r0, all));
    return angleCall(call, values, [&](auto xyz, Derivatives level, auto gradient) {
        const auto [bend, stretchBend] = zq::EGbend3(bends, linear, xyz, level, gradient, *ff);
        setEnergy(Ebend, bend);
        setEnergy(Esb, stretchBend);
    });
}

int EGbend1(int n, const double* x, const int* atoms, const double* params, int gradFlag, int hessFlag,
            double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGbend1", ff, x, gradFlag, hessFlag, g, H};
    return termList<zq::HarmonicBend>(
        call, n, {atoms, params}, tv, E,
        [&](TermValues& values, int i, zq::HarmonicBend& term) {
            // Two parameters a term against five ints: term 3 takes `params[6]` and `params[7]`,
            // and its entry starts at `atoms[15]`.
            term.theta0 = params[2 * i], term.k = params[2 * i + 1];
            return readAngle(call, values, atoms + 5 * i, term);
        },
        [&](auto terms, auto xyz, Derivatives level, auto gradient) {
            return zq::EGbend1(terms, xyz, level, gradient, *ff);
        });
}

int EGbendU(int n, const double* x, const int* atoms, const double* params, const int* groups, int gradFlag,
            int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGbendU", ff, x, gradFlag, hessFlag, g, H};
    if (!call.sound(n, {atoms, params}))
        return refused;
    // The point list has the record's length, so a point's number means the same in `groups`, in
    // `ligandEnds` and in the lent list. Points that no angle names stay at their defaults.
    const int pointCount = static_cast<int>(ff->terms.ligandPoints.size());
    std::vector<zq::LigandPoint> points(pointCount);
    TermValues values(*ff, tv);
    std::vector<zq::UffAngle> terms(n);
    for (int i = 0; i < n; ++i) {
        const int* entry = atoms + 5 * i;
        zq::UffAngle& term = terms[i];
        // A copy, since negative ends are replaced by real atoms below and the host's array is
        // const.
        int ends[3] = {entry[2], entry[3], entry[4]};
        for (int end = 0; end < 2; ++end) {
            // Visits places 0 and 2, the outer atoms. The middle atom cannot stand for a point; a
            // negative one is refused by `readAngle`.
            int& atom = ends[2 * end];
            if (atom >= 0)
                continue;
            // A negative end encodes a point as -1 minus its number: -1 is point 0 and -3 is point
            // 2.
            const long long point = -1LL - atom;
            // `groups` may be null as long as no end names a point.
            if (!groups || point >= pointCount)
                return refuse("EGbendU", "an end names a ligand point that the record lacks"), refused;
            auto read = ligandPoints(call, 1, groups + 32 * point);
            if (!read)
                return refused;
            // Several angles may name one point; it is then read again from the same ints and
            // stored with the same content.
            points[point] = std::move(read->front());
            term.ligandEnds[end] = static_cast<int>(point);
            // Writes through the reference into `ends`, so the term gets the point's own atom, and
            // the range check and block lookup see a real index.
            atom = points[point].atom;
        }
        const int angle[5] = {entry[0], entry[1], ends[0], ends[1], ends[2]};
        // Five parameters a term: the constant, then the four coefficients.
        term.k = params[5 * i];
        for (int c = 0; c < 4; ++c)
            term.c[c] = params[5 * i + 1 + c];
        if (!readAngle(call, values, angle, term))
            return refused;
    }
    // Lent in a named local beside the term values, because the terms refer to points by index
    // into the record's list.
    const Loan<zq::LigandPoint> lentPoints(ff->terms.ligandPoints, std::move(points));
    return angleCall(call, values, [&](auto xyz, Derivatives level, auto gradient) {
        setEnergy(E, zq::EGbendU(terms, xyz, level, gradient, *ff));
    });
}

int EGbendLim1(int n, const double* x, const int* atoms, const double* params, int gradFlag, int hessFlag,
               double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGbendLim1", ff, x, gradFlag, hessFlag, g, H};
    return termList<zq::LimitBend>(
        call, n, {atoms, params}, tv, E,
        [&](TermValues& values, int i, zq::LimitBend& term) {
            const int mode = atoms[8 * i + 7];
            // Values below -1 are all folded into mode 2, so -5 becomes 2, while -1 and above are
            // passed on as they are.
            term.mode = static_cast<zq::LimitBend::Mode>(mode < -1 ? 2 : mode);
            // Each term has four parameters, of which the fourth is not read here.
            term.k = params[4 * i], term.lower = params[4 * i + 1], term.upper = params[4 * i + 2];
            return readChain(call, values, atoms + 8 * i, term);
        },
        [&](auto terms, auto xyz, Derivatives level, auto gradient) {
            return zq::EGbendLim1(terms, xyz, level, gradient, *ff);
        });
}

// ---- Out of plane, pins and torsions

namespace {

template <zq::TermRoutine<zq::OutOfPlane> routine>
int outOfPlane(const char* name, int n, const double* x, const int* atoms, const double* k, int gradFlag,
               int hessFlag, const double* tv, double* E, double* g, double* H, MmForceField* ff,
               bool readsTv)
{
    // `readsTv` tells whether the entries' stretch indices are used. `EGoopPl` passes false along
    // with a null `tv`.
    const TermCall call{name, ff, x, gradFlag, hessFlag, g, H};
    return termList<zq::OutOfPlane>(
        call, n, {atoms, k}, tv, E,
        [&](TermValues& values, int i, zq::OutOfPlane& term) {
            const int* entry = atoms + 8 * i;
            term.atoms = {entry[0], entry[1], entry[2], entry[3]};
            // With `noStretch` in all three places, `take` accepts the term without term values.
            // Using the entry's indices with a null `tv` would refuse the call.
            term.stretches = readsTv ? std::array{entry[4], entry[5], entry[6]}
                                     : std::array{zq::noStretch, zq::noStretch, zq::noStretch};
            term.k = k[i];
            if (!values.take(name, term.stretches) || !call.atomsInside(term.atoms))
                return false;
            call.placeBlocks(term);
            return true;
        },
        [&](auto terms, auto xyz, Derivatives level, auto gradient) {
            return routine(terms, xyz, level, gradient, *ff);
        });
}

/// The restraint's form from its stored cosine coefficient, which loses the form's shift; none above 7.0001.
std::optional<zq::TorsionRestraint::Form> restraintForm(double& cosine)
{
    using enum zq::TorsionRestraint::Form;
    constexpr double slack = 1e-4;
    const double stored = cosine;
    // A plain cosine is returned unchanged. The slack keeps one that rounding has pushed slightly
    // above 1, such as 1.00005, from being taken for the next form.
    if (stored <= 1 + slack)
        return Plain;
    if (stored > 7 + slack)
        return std::nullopt;
    // Each form occupies a range 2 wide around its shift of 2, 4 or 6. A stored 2.5 is `Mirrored`
    // with cosine 0.5, 4.2 is `Band` with 0.2, and 5.5 is `Cone` with -0.5.
    const auto form = stored < 3 + slack ? Mirrored : stored <= 5 + slack ? Band : Cone;
    // Changes the caller's variable, so the cosine must be used only after this function has
    // returned. When no form is found it is left as stored.
    cosine -= form == Mirrored ? 2 : form == Band ? 4 : 6;
    return form;
}

} // namespace

int EGoopW(int n, const double* x, const int* atoms, const double* k, int gradFlag, int hessFlag, double* tv,
           double* E, double* g, double* H, MmForceField* ff)
{
    return outOfPlane<zq::EGoopW>("EGoopW", n, x, atoms, k, gradFlag, hessFlag, tv, E, g, H, ff, true);
}

int EGoopPl(int n, const double* x, const int* atoms, const double* k, int gradFlag, int hessFlag, double* E,
            double* g, double* H, MmForceField* ff)
{
    return outOfPlane<zq::EGoopPl>("EGoopPl", n, x, atoms, k, gradFlag, hessFlag, nullptr, E, g, H, ff,
                                   false);
}

int EGpin1(int n, const int* atoms, const double* pins, const double* x, int gradFlag, int hessFlag,
           double* E, double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGpin1", ff, x, gradFlag, hessFlag, g, H};
    if (!call.sound(n, {atoms, pins}))
        return refused;
    std::vector<zq::PinRestraint> terms(n);
    for (int i = 0; i < n; ++i) {
        // Pins are eight numbers apart, but only the first five are read, and the finite check
        // below covers just those.
        const double* pin = pins + 8 * i;
        terms[i] = {atoms[i], {pin[0], pin[1], pin[2]}, pin[3], pin[4]};
        // One atom has no pairs, so a range check is enough and no Hessian blocks are placed.
        if (!call.inside(atoms[i]))
            return refuse("EGpin1", "an atom outside the record"), refused;
        if (!zq::allFinite({pin, 5}, "EGpin1 anchor, radius and force constant"))
            return refused;
    }
    return call.run([&](auto xyz, Derivatives level, auto gradient) {
        setEnergy(E, zq::EGpin1(terms, xyz, level, gradient, *ff));
    });
}

int EGtor3(int n, const double* x, const int* atoms, const double* params, const double* offsets,
           int gradFlag, int hessFlag, double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGtor3", ff, x, gradFlag, hessFlag, g, H};
    // Whether `offsets` is null decides the kind for the whole call; the terms then carry offset
    // 0.
    const auto kind = offsets ? zq::TorsionOffsets::PerTerm : zq::TorsionOffsets::HalfSum;
    return termList<zq::Torsion>(
        call, n, {atoms, params}, tv, E,
        [&](TermValues& values, int i, zq::Torsion& term) {
            for (int c = 0; c < 4; ++c)
                term.v[c] = params[4 * i + c];
            term.offset = offsets ? offsets[i] : 0;
            return readChain(call, values, atoms + 8 * i, term);
        },
        [&](auto terms, auto xyz, Derivatives level, auto gradient) {
            return zq::EGtor3(terms, xyz, kind, level, gradient, *ff);
        });
}

int EGtor1(int n, const double* x, const int* atoms, const double* params, int gradFlag, int hessFlag,
           double* tv, double* E, double* g, double* H, MmForceField* ff)
{
    const TermCall call{"EGtor1", ff, x, gradFlag, hessFlag, g, H};
    if (!call.sound(n, {atoms, params}))
        return refused;
    TermValues values(*ff, tv);
    // Grown term by term and not sized to `n`, because entries without a form are dropped.
    std::vector<zq::TorsionRestraint> terms;
    for (int i = 0; i < n; ++i) {
        zq::TorsionRestraint term;
        // The first of the entry's four parameters is not read. The cosine is a local copy, as
        // `restraintForm` may take the shift off it.
        double cosine = params[4 * i + 1];
        const auto form = restraintForm(cosine);
        // Runs before the skip below, so even an entry that will be dropped must have atoms and
        // stretches inside the record.
        if (!readChain(call, values, atoms + 8 * i, term))
            return refused;
        if (!form)
            continue;
        term.form = *form;
        term.cosPhi0 = cosine, term.sinPhi0 = params[4 * i + 2], term.k = params[4 * i + 3];
        terms.push_back(term);
    }
    return angleCall(call, values, [&](auto xyz, Derivatives level, auto gradient) {
        setEnergy(E, zq::EGtor1(terms, xyz, level, gradient, *ff));
    });
}

// ---- The box

namespace {

// The box routines return their energy, so a failure needs a value that no valid energy has. It
// compares unequal to itself, so callers must test it with `isnan`.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

bool boxCall(const char* routine, const double* x, int nCoord, const MmForceField* ff)
{
    if (!ff || !x)
        return refuse(routine, "no record or no coordinates");
    // Fewer coordinates than the record's are allowed, and only the `nCoord` given are tested for
    // being finite.
    if (nCoord < 0 || nCoord > 3 * ff->nAtoms)
        return refuse(routine, "a coordinate count outside the record");
    return zq::allFinite({x, static_cast<std::size_t>(nCoord)}, routine);
}

int atomsOf(int nCoord)
{
    // Rounds up, so 7 coordinates give 3 atoms. Both callers go on only with multiples of three,
    // for which the result is exact.
    return (nCoord + 2) / 3;
}

} // namespace

double Wallpotential(const double* x, double* g, int nCoord, const int* classOfAtom, double* wallVirial,
                     double* atomEnergy, double sigma, double eps, double Lx, double Ly, double Lz,
                     MmForceField* ff)
{
    // The virial has no optional form, whereas `g` and `atomEnergy` may be null and then become
    // empty spans.
    if (!boxCall("Wallpotential", x, nCoord, ff) || !wallVirial)
        return notANumber;
    const int atoms = atomsOf(nCoord);
    if (nCoord % 3 != 0)
        return refuse("Wallpotential", "a coordinate count that is not three for each atom"), notANumber;
    const double settings[] = {sigma, eps, Lx, Ly, Lz};
    if (!zq::allFinite(settings, "Wallpotential sigma, eps and edges"))
        return notANumber;
    // Starts from the record's own classes, so atoms beyond `nCoord` keep theirs. If the record
    // has no van der Waals data the host's array is not read and may be null.
    std::vector<int> classes(ff->vdw.vdwClassOfAtom);
    if (!ff->vdw.empty()) {
        if (!classOfAtom)
            return refuse("Wallpotential", "no van der Waals classes"), notANumber;
        for (int a = 0; a < atoms; ++a) {
            // Checked against the record's class count before the class is lent.
            if (classOfAtom[a] < 0 || classOfAtom[a] >= ff->vdw.nVdwClasses)
                return refuse("Wallpotential", "a class outside the record's table"), notANumber;
            classes[a] = classOfAtom[a];
        }
    }
    return zq::guardedOr(notANumber, [&] {
        // Taken inside the guard, after all refusals, so the record is touched only when the
        // evaluation is about to run.
        const Loan<int> lent(ff->vdw.vdwClassOfAtom, std::move(classes));
        const auto xyz = zq::asPoints(x, atoms);
        const auto gradient = g ? zq::asPoints(g, atoms) : std::span<Vec3>{};
        const auto energies = atomEnergy ? std::span(atomEnergy, atoms) : std::span<double>{};
        return zq::Wallpotential(xyz, gradient, *wallVirial, energies, sigma, eps, {Lx, Ly, Lz}, *ff);
    });
}

double ExternalPotential(const double* x, double* g, int nCoord, int fieldType, const double* charges,
                         double* atomEnergy, double strength, double Lz, MmForceField* ff)
{
    if (!boxCall("ExternalPotential", x, nCoord, ff))
        return notANumber;
    if (nCoord % 3 != 0)
        return refuse("ExternalPotential", "a coordinate count that is not three for each atom"), notANumber;
    const double settings[] = {strength, Lz};
    if (!zq::allFinite(settings, "ExternalPotential strength and height"))
        return notANumber;
    const int atoms = atomsOf(nCoord);
    const auto kind = static_cast<zq::FieldKind>(fieldType);
    // For other kinds of field the record's own charges are lent back to it, and `charges` is
    // neither read nor required.
    std::vector<double> lentCharges(ff->partialCharges);
    if (kind == zq::FieldKind::Electric) {
        if (!charges)
            return refuse("ExternalPotential", "no charges for an electric field"), notANumber;
        if (!zq::allFinite({charges, static_cast<std::size_t>(atoms)}, "ExternalPotential charges"))
            return notANumber;
        // Replaces the whole list, so its length becomes `atoms`, even where the record holds
        // more.
        lentCharges.assign(charges, charges + atoms);
    }
    return zq::guardedOr(notANumber, [&] {
        const Loan<double> lent(ff->partialCharges, std::move(lentCharges));
        const auto xyz = zq::asPoints(x, atoms);
        const auto gradient = g ? zq::asPoints(g, atoms) : std::span<Vec3>{};
        const auto energies = atomEnergy ? std::span(atomEnergy, atoms) : std::span<double>{};
        return zq::ExternalPotential(xyz, gradient, kind, energies, strength, Lz, *ff);
    });
}

// ---- Solvation

namespace {

/// Ten numbers an atom: the nine columns of the solvation model's row, and one not read.
std::vector<zq::SolvationParams> solvationRows(const double* values, int atoms)
{
    constexpr int width = 10;
    // Null values give an empty list, which the model receives in place of rows; `EGsolvCT` uses
    // the same emptiness to decide whether radii can be written back.
    std::vector<zq::SolvationParams> rows(values ? atoms : 0);
    for (int a = 0; a < std::ssize(rows); ++a) {
        const double* v = values + width * a;
        rows[a] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    }
    return rows;
}

/// The host's rows receive the effective Born radius of each charged atom with a radius, in their last column
/// but one, as the record's own rows would.
void writeBornRadii(MmForceField& ff, std::span<const zq::SolvationParams> rows, double* values)
{
    constexpr int width = 10, bornRadiusColumn = 9;
    zq::visitBornRadii(ff, [&](int atom, double radius) {
        // Atoms that fail the test keep whatever the host had there. For atom 2 the radius goes to
        // `values[29]`, the tenth number of its row, which `solvationRows` does not read, so it
        // does not alter the model's input in a later call.
        if (rows[atom].radius > 0 && rows[atom].charge != 0)
            values[width * atom + bornRadiusColumn] = radius;
    });
}

template <class Model>
int solvation(const char* routine, int n, const double* xyz, const double* solvParams, int gradFlag,
              int hessFlag, double* E, double* gradSlice, double* hessValues, MmForceField* ff, Model model)
{
    const TermCall call{routine, ff, xyz, gradFlag, hessFlag, gradSlice, hessValues};
    // A count of 0 with no arrays asks for just the record, coordinate and output checks, since
    // there is no term list. It must come before `ff->nAtoms` is read.
    if (!call.sound(0, {}))
        return refused;
    if (n != ff->nAtoms)
        return refuse(routine, "an atom count that is not the record's"), refused;
    if (!E)
        return refuse(routine, "no place for the energy"), refused;
    // Covers all ten numbers of each row, including the one `solvationRows` skips, so a NaN left
    // there refuses the call.
    if (solvParams && !zq::allFinite({solvParams, 10 * static_cast<std::size_t>(n)}, routine))
        return refused;
    const std::vector<zq::SolvationParams> rows = solvationRows(solvParams, n);
    return call.run(
        [&](auto points, Derivatives level, auto gradient) { *E = model(points, rows, level, gradient); });
}

} // namespace

int EGsolvFG(int n, const double* xyz, const double* solvParams, int gradFlag, int hessFlag, double* E,
             double* gradSlice, double* hessValues, MmForceField* ff)
{
    return solvation("EGsolvFG", n, xyz, solvParams, gradFlag, hessFlag, E, gradSlice, hessValues, ff,
                     [&](auto points, const auto& rows, Derivatives level, auto gradient) {
                         return zq::EGsolvFG(points, rows, level, gradient, *ff);
                     });
}

int EGsolvCT(int n, const double* xyz, double* solvParams, int cheap, int gradFlag, int hessFlag, double* E,
             double* gradSlice, double* hessValues, MmForceField* ff)
{
    return solvation("EGsolvCT", n, xyz, solvParams, gradFlag, hessFlag, E, gradSlice, hessValues, ff,
                     [&](auto points, const auto& rows, Derivatives level, auto gradient) {
                         const double energy = zq::EGsolvCT(points, rows, cheap != 0, level, gradient, *ff);
                         // The radii are read from the record, so this has to follow the
                         // evaluation. It is skipped for a cheap call, and when the host gave no
                         // rows, in which case `solvParams` is null.
                         if (cheap == 0 && !rows.empty())
                             writeBornRadii(*ff, rows, solvParams);
                         return energy;
                     });
}
