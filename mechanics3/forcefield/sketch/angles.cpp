#include "mechanics3/forcefield/sketch/angles.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/sketch/angle_places.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace zq::sketch {
namespace {

constexpr double straight = 180;
/// In place of a reference angle: minima near both 90 and 180 degrees.
constexpr double squareOrStraight = -90;
constexpr int largestStar = 8;

constexpr double peakDegrees = 35;
/// The foreshortened and the lengthened bond of a peak, against the length of the bond drawn plainly.
constexpr double shortPeakFactor = 0.7, longPeakFactor = 1.1;
/// A boat's short peak bonds are no shorter than a default bond length can be.
constexpr double shortestBoatBond = 1.0;

struct CornerAngles {
    Corner corner;
    double usual;
    double variant; ///< in a boat; for a substituent, when it is axial
};

constexpr CornerAngles cornerAngles[] = {
    {Corner::Peak, peakDegrees, peakDegrees},
    {Corner::Obtuse, 125, 140},
    {Corner::Side, 90, 105},
    {Corner::BridgedPeak, 130, 130},
    {Corner::BesideSecondPeak, 105, 105},
    {Corner::BesideFirstPeak, 75, 75},
    {Corner::BridgeSideOfSecondPeak, 135, 135},
    {Corner::BridgeSideOfFirstPeak, 45, 45},
    {Corner::OffPeak, 85, 155},
    {Corner::OffPeakByObtuse, 120, 120},
    {Corner::OffObtuse, 72.5, 112.5},
    {Corner::OffObtuseByPeak, 52.5, 122.5},
    {Corner::OffSide, 125, 115},
    {Corner::OffSideByPeak, 35, 155},
};

/// The angles at which a boat, its two rows level and its peaks at 35 degrees, closes with the lengths of
/// its bonds. The obtuse row is the one joined to the peaks by their short bonds.
struct BoatAngles {
    double obtuse, side;
};

struct BoatBonds {
    double shortPeak, longPeak; ///< each the mean of the two peaks' bonds, foreshortened as at a peak
    double obtuseRow, sideRow;
};

/// The peaks lie level: the obtuse row with its short bonds at an angle alpha below them and the other
/// with its long bonds at alpha + 35 degrees span the same width,
///   obtuseRow + 2 shortPeak cos(alpha) = sideRow + 2 longPeak cos(alpha + 35).
/// With the foreshortening factors alone a boat drawn with bonds of equal length cannot close at 140 and
/// 105 degrees: it would squeeze its short bonds to about 0.63 A.
std::optional<BoatAngles> closingAngles(const BoatBonds& bonds)
{
    const double peak = toRadians(peakDegrees);
    const double a = 2 * (bonds.shortPeak - bonds.longPeak * std::cos(peak)),
                 b = 2 * bonds.longPeak * std::sin(peak), c = bonds.sideRow - bonds.obtuseRow;
    const double amplitude = std::hypot(a, b);
    if (!(std::abs(c) <= amplitude))
        return std::nullopt;
    const double phase = std::atan2(b, a), spread = std::acos(c / amplitude);
    for (const double alpha : {phase - spread, phase + spread})
        if (alpha >= 0 && alpha + peak < pi / 2)
            return BoatAngles{straight - toDegrees(alpha), straight - toDegrees(alpha) - peakDegrees};
    return std::nullopt;
}

double stretchLength(const Drawing& drawing, int a, int b)
{
    return drawing.ff.terms.stretches[bondRow(a, b, drawing.ff.terms)].r0;
}

double shortPeakLength(const RingConf& ring, double drawn)
{
    const double shortened = shortPeakFactor * drawn;
    return ring.kind == RingShape::Boat ? std::max(shortened, shortestBoatBond) : shortened;
}

/// The other ring neighbour of a peak.
int sideAtom(const Ring& ring, int peak, int obtuse)
{
    const int n = ring.size();
    const auto at = std::ranges::find(ring.atoms, peak) - ring.atoms.begin();
    const int before = ring.atoms[(at + n - 1) % n], after = ring.atoms[(at + 1) % n];
    return before == obtuse ? after : before;
}

/// By ring; none for a ring that is no boat, or a boat whose bonds allow no level rows.
using BoatClosures = std::vector<std::optional<BoatAngles>>;

/// Read before any peak is foreshortened, since a ring's angles may be built before those at its peaks.
BoatClosures boatClosures(const Drawing& drawing)
{
    BoatClosures closures(drawing.shapes.size());
    for (std::size_t r = 0; r < drawing.shapes.size(); ++r) {
        const RingConf& shape = drawing.shapes[r];
        if (shape.kind != RingShape::Boat)
            continue;
        const Ring& ring = drawing.ff.rings.rings[r];
        const int side1 = sideAtom(ring, shape.firstPeak, shape.firstObtuse),
                  side2 = sideAtom(ring, shape.secondPeak, shape.secondObtuse);
        const auto length = [&](int a, int b) { return stretchLength(drawing, a, b); };
        const BoatBonds bonds{
            .shortPeak = (shortPeakLength(shape, length(shape.firstPeak, shape.firstObtuse)) +
                          shortPeakLength(shape, length(shape.secondPeak, shape.secondObtuse))) /
                         2,
            .longPeak =
                longPeakFactor * (length(shape.firstPeak, side1) + length(shape.secondPeak, side2)) / 2,
            .obtuseRow = length(shape.firstObtuse, shape.secondObtuse),
            .sideRow = length(side1, side2)};
        closures[r] = closingAngles(bonds);
    }
    return closures;
}

struct AngleFacts {
    AngleAtoms angle;
    int neighbourCount;
    BondType first, second; ///< as they were before this angle marked any wedge
    AnglePlace place;

    int wedgeCount() const { return isWedge(first) + isWedge(second); }
    bool joins(BondType a, BondType b) const
    {
        return (first == a && second == b) || (first == b && second == a);
    }
    bool isLinear() const
    {
        return joins(BondType::Double, BondType::Double) || first == BondType::Triple ||
               second == BondType::Triple;
    }
};

/// Whether, going round a crowded centre, the angle's last atom is drawn next after its first.
bool areAdjacent(const Drawing& drawing, const AngleAtoms& angle)
{
    constexpr double widest = 125;
    const auto [a, centre, b] = angle.atoms;
    const auto isToTheLeft = [xyz = drawing.xyz, from = a, pivot = centre](int atom) {
        return cross(xyz[from] - xyz[pivot], xyz[atom] - xyz[pivot]).z > 0;
    };
    int nearest = noAtom;
    double smallest = widest;
    for (const Neighbour& other : drawing.neighbours(centre)) {
        const double degrees = drawing.degreesAt(a, centre, other.atom);
        if (other.atom != a && isToTheLeft(other.atom) == isToTheLeft(b) && degrees < smallest) {
            smallest = degrees;
            nearest = other.atom;
        }
    }
    return nearest == b;
}

double starDegrees(const Drawing& drawing, const AngleFacts& facts)
{
    const int n = facts.neighbourCount;
    if (n <= 4)
        return n == 4 && facts.wedgeCount() == 2 ? squareOrStraight : 120;
    if (n == 5)
        return facts.wedgeCount() == 2 ? 120 : facts.wedgeCount() == 1 ? 90 : squareOrStraight;
    const int wholeDegrees = 360 / n;
    return n <= largestStar && areAdjacent(drawing, facts.angle) ? wholeDegrees : straight;
}

double referenceDegrees(const Drawing& drawing, const AngleFacts& facts, const BoatClosures& closures)
{
    const AnglePlace& place = facts.place;
    if (place.rings.ring3 != noRing)
        return 60;
    if (place.rings.ring4 != noRing)
        return 90;
    if (facts.neighbourCount < 5 && place.ringBeside == RingBeside::Three)
        return 150;
    if (facts.neighbourCount < 5 && place.ringBeside == RingBeside::Four)
        return 135;
    if (place.r6Hint == Corner::None)
        return starDegrees(drawing, facts);
    const int ring = place.rings.ring6;
    if (const auto& closing = ring == noRing ? std::nullopt : closures[ring];
        closing && (place.r6Hint == Corner::Obtuse || place.r6Hint == Corner::Side))
        return place.r6Hint == Corner::Obtuse ? closing->obtuse : closing->side;
    const CornerAngles& row = *std::ranges::find(cornerAngles, place.r6Hint, &CornerAngles::corner);
    return place.axial || drawing.shapeOf(place.rings.ring6).kind == RingShape::Boat ? row.variant
                                                                                     : row.usual;
}

/// Rings are firm; substituents and wedges give way to them.
double stiffnessFactor(const AngleFacts& facts, double theta0)
{
    const bool inSixRing = facts.place.rings.ring6 != noRing, inFiveRing = facts.place.rings.ring5 != noRing;
    if (theta0 >= 0 && facts.wedgeCount() > 0 && !inSixRing && !inFiveRing)
        return 0.2;
    if (facts.place.ringBeside != RingBeside::None)
        return 0.25;
    if (inSixRing)
        return facts.place.r6Hint > Corner::None ? 2.0 : 1.2;
    return inFiveRing || facts.joins(BondType::Single, BondType::Double) ? 1.1 : 1.0;
}

UffAngle straightAngle(const AngleAtoms& angle, double k)
{
    return {angle, k, {0, k, 0, 0}};
}

UffAngle angleWithMinimum(const AngleFacts& facts, double theta0)
{
    constexpr double k = 1.5;
    if (theta0 >= straight)
        return straightAngle(facts.angle, facts.neighbourCount >= 5 ? 0.8 : 1.0);
    if (theta0 < 0)
        return {facts.angle, 0.2 * k, {0, 1, 0, 1}};
    return {facts.angle, k, uffSeriesAt(toRadians(theta0))};
}

/// Seen in perspective, a peak's bond to the obtuse atom is short and its other one long.
void foreshortenPeak(const Drawing& drawing, const AngleFacts& facts)
{
    _MMFFprops& ff = drawing.ff;
    const RingConf ring = drawing.shapeOf(facts.place.rings.ring6);
    const auto [a, peak, b] = facts.angle.atoms;
    const bool lastIsShort = ring.isObtuse(b);
    Stretch& shortBond = ff.terms.stretches[facts.angle.stretches[lastIsShort]];
    Stretch& longBond = ff.terms.stretches[facts.angle.stretches[!lastIsShort]];
    shortBond.r0 = shortPeakLength(ring, shortBond.r0);
    longBond.r0 *= longPeakFactor;
    shortBond.k *= 0.6;
    longBond.k *= 0.6;

    ff.typeLabels[peak] = ring.kind == RingShape::Chair ? "Ch6" : "Bt6";
    if (TypeName& farEnd = ff.typeLabels[lastIsShort ? a : b]; farEnd == bondedAtomLabel)
        farEnd = "CL6";
}

/// The bond by which the bridge of a norbornene boat leaves its second peak.
void foreshortenBridge(const Drawing& drawing, const AngleAtoms& angle)
{
    const auto [a, centre, b] = angle.atoms;
    const int ringOfA = drawing.ringsOfBond(a, centre).ring6, ringOfB = drawing.ringsOfBond(centre, b).ring6;
    const auto peaksHere = [&drawing, peak = centre](int ring) {
        const RingConf shape = drawing.shapeOf(ring);
        return shape.kind == RingShape::Norbornene && shape.secondPeak == peak;
    };
    if (!peaksHere(ringOfA) && !peaksHere(ringOfB))
        return;
    Stretch& bridge = drawing.ff.terms.stretches[angle.stretches[ringOfA == noRing ? 0 : 1]];
    bridge.r0 = 1.05;
    bridge.k = 2.0;
}

void reportAngle(const Drawing& drawing, const AngleFacts& facts)
{
    const auto [a, centre, b] = facts.angle.atoms;
    const int number = static_cast<int>(drawing.ff.terms.uffAngles.size()) + 1;
    if (number == 1)
        ZQ_printf("\n");
    ZQ_printf(" Angle %2d : %4s-(%02d)-%4s-(%02d)-%4s :", number, drawing.label(a), code(facts.first),
              drawing.label(centre), code(facts.second), drawing.label(b));
    ZQ_printf(" Ring size %2d  ", facts.place.rings.smallestSize);
    if (facts.place.r6Hint != Corner::None)
        ZQ_printf(" r6Hint= %2d ", static_cast<int>(facts.place.r6Hint));
    ZQ_printf("\n");
}

UffAngle angleTerm(const Drawing& drawing, const BoatClosures& closures, int a, int centre, int b)
{
    const BondedTerms& terms = drawing.ff.terms;
    const AngleAtoms angle{{{a, centre, b}}, {bondRow(a, centre, terms), bondRow(centre, b, terms)}};
    const AngleFacts facts{angle, drawing.ff.bondTable.degree(centre), drawing.bond(a, centre),
                           drawing.bond(centre, b), classifyAngle(drawing, angle)};
    if (facts.place.r6Hint == Corner::None && facts.place.rings.ring5 != noRing)
        foreshortenBridge(drawing, angle);
    if (drawing.printLevel >= 1)
        reportAngle(drawing, facts);
    if (facts.isLinear())
        return straightAngle(angle, 1.0);

    if (facts.place.r6Hint == Corner::Peak)
        foreshortenPeak(drawing, facts);
    const double theta0 = referenceDegrees(drawing, facts, closures);
    UffAngle term = angleWithMinimum(facts, theta0);
    term.k *= stiffnessFactor(facts, theta0);
    return term;
}

} // namespace

void addAngles(const Drawing& drawing)
{
    const BoatClosures closures = boatClosures(drawing);
    for (int centre = 0; centre < drawing.atomCount(); ++centre) {
        // Marking a wedge changes the bond table, so no view of it is held.
        const auto neighbour = [&](int position) { return drawing.neighbours(centre)[position].atom; };
        const int count = drawing.ff.bondTable.degree(centre);
        for (int first = 0; first < count; ++first)
            for (int second = first + 1; second < count; ++second)
                drawing.ff.terms.uffAngles.push_back(
                    angleTerm(drawing, closures, neighbour(first), centre, neighbour(second)));
    }
}

} // namespace zq::sketch
