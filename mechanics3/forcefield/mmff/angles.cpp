// Turns each angle into a bend with its stretch-bend, a linear bend or a cosine series, and gives each
// trigonal centre its out-of-plane term.

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/angle_rules.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/out_of_plane.hpp"
#include "mechanics3/forcefield/mmff/stretch_slots.hpp"
#include "mechanics3/forcefield/mmff/thread_memo.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"
#include "mechanics3/typing/ring_queries.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace zq {
namespace {

constexpr double nearlyLinear = 0.999 * pi;
constexpr double transitionStateAngle = toRadians(160);

/// The equivalence levels of the two ends at which a row is sought; the centre stays at the first.
struct StepDown {
    int end1, end2;
    SourceMark source;
};
constexpr StepDown stepsDown[] = {{0, 0, '1'}, {1, 1, '2'}, {2, 2, '3'},
                                  {2, 3, '4'}, {3, 2, '4'}, {3, 3, '5'}};

/// A wildcard row gives the rest angle only.
bool leavesConstantToRule(SourceMark source)
{
    return source == '4' || source == '5' || source == source::rule || source == source::xType;
}

int angleTypeOf(const AngleSite& site)
{
    constexpr int inThreeRing[] = {3, 5, 6}, inFourRing[] = {4, 7, 8};
    if (site.bond1.bondTypeIndex < 0 || site.bond2.bondTypeIndex < 0)
        return specialAngleType;
    const int sum = site.bond1.bondTypeIndex + site.bond2.bondTypeIndex;
    return site.ringSize() == 3 ? inThreeRing[sum] : site.ringSize() == 4 ? inFourRing[sum] : sum;
}

/// Where just one bond is conjugated, the type for the second follows that for the first.
int stretchBendTypeOf(const AngleSite& site)
{
    constexpr int byAngleType[] = {0, 1, 3, 5, 4, 6, 8, 9, 11, 12};
    const bool onlySecond = site.bond1.bondTypeIndex == 0 && site.bond2.bondTypeIndex == 1;
    return byAngleType[site.angleType] + onlySecond;
}

/// A negative angle in a row is a code: -190 for the angle of the regular polygon, -15 to 0 for the two
/// minima near 90 and at 180, and any other for its own magnitude; all in the cosine form.
BendChoice bendFromRow(const AngleRow& row, SourceMark source, const AngleSite& site, const BondTable& bonds)
{
    if (row.theta0 >= 0)
        return {row.theta0, row.ka, false, source};
    if (std::abs(row.theta0 + 190) > 1)
        return {row.theta0 < -15 ? -row.theta0 : -91 - row.theta0, row.ka, true, source};
    if (site.ring && site.ringSize() <= 8 && isRingMinimal(*site.ring, bonds))
        return {180 - 360.0 / site.ringSize(), row.ka, true, source};
    return {180, 0.01 * row.ka, false, source};
}

void assign(Bend& bend, const StretchBendRow& row, bool asWritten)
{
    bend.kbaIJK = asWritten ? row.first : row.second;
    bend.kbaKJI = asWritten ? row.second : row.first;
}

using SharedAngleRows = ThreadMemo<struct AngleRowsUse, std::optional<AngleRow>>;
using SharedOutOfPlaneChoices = ThreadMemo<struct OutOfPlaneUse, OutOfPlaneChoice>;

class AngleBuilder {
    struct CouplingRow;
    using SharedCouplingRows = ThreadMemo<struct CouplingRowsUse, CouplingRow>;

    /// The thread's memos, found once for the molecule where they are used.
    struct SharedMemos {
        SharedAngleRows* angles = nullptr;
        SharedCouplingRows* couplings = nullptr;
        SharedOutOfPlaneChoices* outOfPlane = nullptr;

        static SharedMemos ofThread()
        {
            return {&SharedAngleRows::ofThread(), &SharedCouplingRows::ofThread(),
                    &SharedOutOfPlaneChoices::ofThread()};
        }
    };

public:
    /// The sources of the terms are kept only for a listing.
    AngleBuilder(const MmffParameters& parameters, const FieldBuild& build, const StretchSlots& slots,
                 bool keepSources)
        : parameters_(parameters), build_(build), terms_(build.ff.terms), slots_(slots),
          keepSources_(keepSources), atoms_(static_cast<std::size_t>(std::max(build.atomCount(), 0)))
    {
        const std::vector<AtomRings>& ringsOfAtom = build.ff.rings.ringsOfAtom;
        for (int atom = 0; atom < build.atomCount(); ++atom)
            atoms_[atom] = {&build.props(atom), build.type(atom),
                            atom < std::ssize(ringsOfAtom) && !ringsOfAtom[atom].empty()};
        if (keepSources_) {
            sources_.bends.reserve(terms_.bends.capacity());
            sources_.outOfPlaneScores.reserve(terms_.outOfPlane.capacity());
        }
    }

    AngleSources run() &&
    {
        forEachAngle([this](const AngleAtoms& angle) {
            if (angle.stretches[1] != noStretch && addAngle(describe(angle)))
                offerCentre(angle);
        });
        build_.ff.topology.angleShortPairs.sort();
        return std::move(sources_);
    }

private:
    /// forEachAngle, with the stretches from the slots.
    template <class Visit>
    void forEachAngle(Visit visit) const
    {
        const int stretchCount = static_cast<int>(terms_.stretches.size());
        for (int stretch = 0; stretch < stretchCount; ++stretch) {
            const auto [lower, higher] = terms_.stretches[stretch].atoms;
            for (const auto [i, j] : {AtomPair{lower, higher}, AtomPair{higher, lower}}) {
                const std::span<const Neighbour> neighbours = build_.neighbours(j);
                for (std::size_t slot = 0; slot < neighbours.size(); ++slot)
                    if (const int k = neighbours[slot].atom; k > i)
                        visit(AngleAtoms{{{i, j, k}}, {stretch, slots_.of(j, slot)}});
            }
        }
    }

    AngleSite describe(const AngleAtoms& angle) const
    {
        const auto [i, j, k] = angle.atoms;
        AngleSite site{angle,
                       *atoms_[i].props,
                       *atoms_[j].props,
                       *atoms_[k].props,
                       terms_.stretches[angle.stretches[0]],
                       terms_.stretches[angle.stretches[1]]};
        // A ring holds the three atoms only if each lies in one.
        if (atoms_[i].inRing && atoms_[j].inRing && atoms_[k].inRing)
            if (const int ring = isring(build_.ff.rings, i, j, k); ring != noRing)
                site.ring = &build_.ff.rings.rings[ring];
        site.angleType = angleTypeOf(site);
        return site;
    }

    int type(int atom) const { return atoms_[atom].type; }

    std::optional<BendChoice> choose(const AngleSite& site) const
    {
        if (site.angleType == specialAngleType && site.inSmallRing())
            return std::nullopt;
        const auto [i, j, k] = site.atoms;
        const BondTable& bonds = build_.ff.bondTable;
        if (const std::optional<AngleRow> row = ownAngleRow(site.angleType, type(i), type(j), type(k)))
            return bendFromRow(*row, source::ownRow, site, bonds);
        for (const StepDown& step : stepsDown)
            if (const AngleRow* row = angMatch(parameters_, site.angleType, site.end1.defLevel[step.end1],
                                               site.centre.defLevel[0], site.end2.defLevel[step.end2]))
                return bendFromRow(*row, step.source, site, bonds);
        return bendByRule(parameters_, build_, site);
    }

    /// Whether the angle got a term.
    bool addAngle(const AngleSite& site)
    {
        std::optional<BendChoice> choice = choose(site);
        if (!choice)
            return false;
        if (std::abs(choice->theta0) <= 1) {
            build_.ff.topology.angleShortPairs.append(site.atoms[0], site.atoms[2]);
            return false;
        }
        if (!admitDummyEnds(site, *choice))
            return false;

        Bend bend{site, toRadians(choice->theta0), choice->ka};
        if (bend.ka == 0 && leavesConstantToRule(choice->source))
            bend.ka = empiricalBendConstant(site, bend.theta0);
        if (bend.theta0 >= nearlyLinear && isTransitionStateAtom(build_, site.atoms[1]))
            bend.theta0 = transitionStateAngle;
        store(site, bend, *choice);
        return true;
    }

    /// A dummy end needs a real bond to the centre, and a single one asks for the cosine form.
    bool admitDummyEnds(const AngleSite& site, BendChoice& choice) const
    {
        if (site.end1.anum != 0 && site.end2.anum != 0)
            return true;
        for (int end : {site.atoms[0], site.atoms[2]}) {
            if (build_.props(end).anum != 0)
                continue;
            const BondType bond = build_.bond(end, site.atoms[1]);
            if (bond == BondType::None)
                return false;
            choice.cosineForm |= bond == BondType::Single;
        }
        return true;
    }

    void store(const AngleSite& site, Bend& bend, const BendChoice& choice)
    {
        if (choice.cosineForm) {
            terms_.uffAngles.push_back(cosineAngle(bend));
        } else if (bend.theta0 >= nearlyLinear) {
            terms_.linearBends.push_back(bend);
            if (keepSources_)
                sources_.linearBends.push_back(choice.source);
        } else {
            const SourceMark coupling = coupleToStretches(site, bend);
            if (keepSources_)
                sources_.bends.push_back({choice.source, coupling});
            terms_.bends.push_back(bend);
        }
    }

    /// The members of a ligand share the force constant of an angle that ends at its point.
    UffAngle cosineAngle(const Bend& bend) const
    {
        UffAngle angle{bend};
        double k = bend.ka;
        for (int end : {0, 1}) {
            const int atom = bend.atoms[2 * end];
            const auto point = std::ranges::find(terms_.ligandPoints, atom, &LigandPoint::atom);
            if (build_.isReal(atom) || point == terms_.ligandPoints.end())
                continue;
            angle.ligandEnds[end] = static_cast<int>(point - terms_.ligandPoints.begin());
            k /= std::max(static_cast<double>(point->members.size()), 1.0);
        }
        setUffMinimum(angle, bend.theta0, k);
        return angle;
    }

    SourceMark coupleToStretches(const AngleSite& site, Bend& bend) const
    {
        if (site.centre.chgMark == ChargeMark::Bridging)
            return source::rule;
        const CouplingRow coupling = coupleByRow(site, bend);
        if (coupling.found)
            return source::ownRow;
        if (site.angleType == specialAngleType || coupleByPeriods(site, coupling, bend))
            return source::rule;
        const auto isReal = [this](int atom) { return build_.isReal(atom); };
        if (!std::ranges::all_of(site.atoms, isReal) ||
            site.centre.xClass == coordination::fourSingleAndAromatic)
            return source::rule;

        const bool xType = site.centre.xClass != coordination::none;
        bend.kbaIJK = bend.kbaKJI = xType && site.centre.anum < 1 ? 0.02 : 0.25;
        return xType ? source::xType : source::rule;
    }

    /// angMatch of the atoms' own types, kept by the thread where they are the parameter set's own.
    std::optional<AngleRow> ownAngleRow(int angleType, int ti, int tj, int tk) const
    {
        if (sharedSet_ == 0 || !fitsRowKey(angleType, ti, tj, tk)) {
            const AngleRow* row = angMatch(parameters_, angleType, ti, tj, tk);
            return row ? std::optional(*row) : std::nullopt;
        }
        const std::uint64_t key = rowKey(angleType, ti, tj, tk);
        SharedAngleRows::Entry& entry = memos_.angles->entryFor(key, sharedSet_);
        if (!entry.holds(key, sharedSet_)) {
            const AngleRow* row = angMatch(parameters_, angleType, ti, tj, tk);
            entry = {key, sharedSet_, row ? std::optional(*row) : std::nullopt};
        }
        return entry.value;
    }

    /// The stretch-bend row of the types, else of the centre's type alone, else of the centre's type
    /// for any stretch-bend type.
    struct CouplingRow {
        bool found = false;
        bool ofStretchBendType = false; ///< found by one of the first two
        /// Where none is found and this is set, `row` is that of the atoms' periods (periodsRowOf).
        bool periodsSought = false;
        bool byPeriods = false, periodsAsWritten = false;
        StretchBendRow row;
    };

    /// The default row of the periods of an angle's atoms, of the elements given, for a CouplingRow that
    /// found none.
    void periodsRowOf(int endElement1, int centreElement, int endElement2, CouplingRow& coupling) const
    {
        const int first = PTrow(endElement1), last = PTrow(endElement2);
        const StretchBendRow* row = findRow(parameters_.defaultStretchBends, std::min(first, last),
                                            PTrow(centreElement), std::max(first, last));
        coupling.periodsSought = true;
        coupling.byPeriods = row != nullptr;
        coupling.periodsAsWritten = first < last;
        if (row)
            coupling.row = *row;
    }

    CouplingRow couplingRowOf(int type, int ti, int tj, int tk) const
    {
        const StretchBendRow* row = sAngMatch(parameters_, type, ti, tj, tk);
        if (!row)
            row = sAngMatch(parameters_, type, 0, tj, 0);
        const bool ofStretchBendType = row != nullptr;
        if (!row)
            row = sAngMatch(parameters_, -1, 0, tj, 0);
        return row ? CouplingRow{.found = true, .ofStretchBendType = ofStretchBendType, .row = *row}
                   : CouplingRow{};
    }

    /// couplingRowOf, kept by the thread where the types are the parameter set's own: there the elements
    /// are those of the types, and the row of the periods is kept with it.
    CouplingRow sharedCouplingRowOf(const AngleSite& site, int type, int ti, int tj, int tk) const
    {
        if (sharedSet_ == 0 || !fitsRowKey(type, ti, tj, tk))
            return couplingRowOf(type, ti, tj, tk);
        const std::uint64_t key = rowKey(type, ti, tj, tk);
        SharedCouplingRows::Entry& entry = memos_.couplings->entryFor(key, sharedSet_);
        if (!entry.holds(key, sharedSet_)) {
            CouplingRow coupling = couplingRowOf(type, ti, tj, tk);
            if (!coupling.found)
                periodsRowOf(site.end1.anum, site.centre.anum, site.end2.anum, coupling);
            entry = {key, sharedSet_, coupling};
        }
        return entry.value;
    }

    /// The row found, whose constants the bend takes.
    CouplingRow coupleByRow(const AngleSite& site, Bend& bend) const
    {
        const int ti = type(site.atoms[0]), tj = type(site.atoms[1]), tk = type(site.atoms[2]);
        const int type = stretchBendTypeOf(site);
        const CouplingRow found = sharedCouplingRowOf(site, type, ti, tj, tk);
        // Between equal ends, a row of type 1 gives the conjugated bond first.
        const bool asWritten = ti < tk || (found.ofStretchBendType && ti == tk && type == 1);
        if (found.found)
            assign(bend, found.row, asWritten);
        return found;
    }

    /// The default row of the atoms' periods, where `coupling` found none.
    bool coupleByPeriods(const AngleSite& site, CouplingRow coupling, Bend& bend) const
    {
        if (!coupling.periodsSought)
            periodsRowOf(site.end1.anum, site.centre.anum, site.end2.anum, coupling);
        if (coupling.byPeriods)
            assign(bend, coupling.row, coupling.periodsAsWritten);
        return coupling.byPeriods;
    }

    void offerCentre(const AngleAtoms& angle)
    {
        // A centre is claimed, or turned away for good, at the first of its angles with real atoms; one of
        // fewer than three neighbours never has a term.
        const auto [i, j, k] = angle.atoms;
        if (offered_[j] || build_.neighbours(j).size() < 3)
            return;
        if (!build_.isReal(i) || !build_.isReal(j) || !build_.isReal(k))
            return;
        offered_[j] = true;
        std::optional<OutOfPlane> term = claim(angle);
        if (!term)
            return;
        const OutOfPlaneChoice choice = outOfPlaneChoiceOf(*term);
        if (choice.koop == 0)
            return;
        term->k = choice.koop;
        terms_.outOfPlane.push_back(*term);
        if (keepSources_)
            sources_.outOfPlaneScores.push_back(choice.score);
    }

    /// chooseOutOfPlane, which depends only on the variant, the centre's type and the outer types in any
    /// order where the types are the parameter set's own.
    OutOfPlaneChoice outOfPlaneChoiceOf(const OutOfPlane& term) const
    {
        const auto [i, j, k, l] = term.atoms;
        const std::array outer = ascending({build_.type(i), build_.type(k), build_.type(l)});
        const int variant = static_cast<int>(variantOf(build_));
        if (sharedSet_ == 0 || !fitsRowKey(variant, build_.type(j), outer[0], outer[1], outer[2]))
            return chooseOutOfPlane(parameters_, build_, term);
        const std::uint64_t key = rowKey(variant, build_.type(j), outer[0], outer[1], outer[2]);
        SharedOutOfPlaneChoices::Entry& entry = memos_.outOfPlane->entryFor(key, sharedSet_);
        if (!entry.holds(key, sharedSet_))
            entry = {key, sharedSet_, chooseOutOfPlane(parameters_, build_, term)};
        return entry.value;
    }

    /// TrigonalCentres::claim, at a centre not met before and with real atoms, the stretches from the
    /// slots: the term of a centre with just three real covalent neighbours.
    std::optional<OutOfPlane> claim(const AngleAtoms& angle) const
    {
        const auto [i, j, k] = angle.atoms;
        int count = 0, third = -1;
        const std::span<const Neighbour> neighbours = build_.neighbours(j);
        // The stretches to i, k and the third atom, at their first entries.
        std::array<int, 3> stretches{noStretch, noStretch, noStretch};
        std::array<bool, 3> found{};
        for (std::size_t slot = 0; slot < neighbours.size(); ++slot) {
            const auto [atom, type] = neighbours[slot];
            if (const int place = atom == i ? 0 : atom == k ? 1 : -1; place >= 0 && !found[place]) {
                found[place] = true;
                stretches[place] = slots_.of(j, slot);
            }
            if (!build_.isReal(atom) || !isCovalent(type))
                continue;
            ++count;
            if (third < 0 && atom != i && atom != k) {
                third = atom;
                stretches[2] = slots_.of(j, slot);
                found[2] = true;
            }
        }
        if (count != 3)
            return std::nullopt;
        const std::array ends{i, k, third};
        for (std::size_t place = 0; place < ends.size(); ++place)
            if (!found[place])
                stretches[place] = bondRow(j, ends[place], terms_);
        return trigonalTerm(build_, {i, j, k, third}, stretches);
    }

    const MmffParameters& parameters_;
    const FieldBuild& build_;
    BondedTerms& terms_;
    const StretchSlots& slots_;
    bool keepSources_;
    std::uint64_t sharedSet_ = sharedSetOf(parameters_, build_); ///< for the thread's memos; 0 for none
    SharedMemos memos_ = sharedSet_ != 0 ? SharedMemos::ofThread() : SharedMemos{};
    AtomMarks offered_{build_.atomCount()}; ///< bytes, for speed

    /// What the walk asks of each atom, gathered once. Without initialisers, so that the room for a
    /// molecule of the usual size is not filled twice.
    struct AtomFacts {
        const TypeProps* props;
        int type;
        bool inRing;
    };
    ScratchArray<AtomFacts, 256> atoms_;
    AngleSources sources_;
};

} // namespace

void fmerckb3(const MmffParameters& parameters, FieldBuild& build)
{
    const StretchSlots slots(build);
    fmerckb3(parameters, build, slots);
}

void fmerckb3(const MmffParameters& parameters, FieldBuild& build, const StretchSlots& slots)
{
    const bool listing = listingLevel(build) > 0;
    const AngleSources sources = AngleBuilder(parameters, build, slots, listing).run();
    ignoreStatus(applyFFoverrides(build.ff, build.mol.ffOverrides, "ANG"),
                 "the set-up's last pass reports bad rules");
    if (listing)
        listAngles(build, sources);
}

} // namespace zq
