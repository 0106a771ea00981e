/*
 * Prints the finished terms as text tables, reading the build and changing nothing in it. Numbers
 * come from the term arrays, while the marks of origin come from spans that the caller fills,
 * matched to the terms by position, so both must be in the same order. Atoms, stretches and terms
 * are held from 0 but printed from 1. Several functions print only the start of a line and leave
 * its end to their caller. The angle and torsion listings call the smaller ones in a fixed order,
 * which is the order of the output.
 */
#include "mechanics3/forcefield/mmff/listing.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

// The count of lines follows `sources`, so it must not be longer than the bends.
void listBends(const FieldBuild& build, std::span<const AngleSources::OfBend> sources)
{
    ZQ_printf("\nAngle Terms Used:");
    // The title above is printed even with no bends; only the column heading depends on them.
    if (!sources.empty())
        ZQ_printf("%21s    F2      Angle        aKij     aKji\n", " k*th'^2*(1+th'/0.007)");
    for (int n = 0; n < std::ssize(sources); ++n) {
        const Bend& bend = build.ff.terms.bends[n];
        const auto [i, j, k] = bend.atoms;
        ZQ_printf("%5d : %4s -%4s -%4s [%3d-%3d] ) =>", n + 1, build.label(i), build.label(j), build.label(k),
                  bend.stretches[0] + 1, bend.stretches[1] + 1);
        ZQ_printf(" %8.4f , %7.3f, %c", bend.ka, toDegrees(bend.theta0), sources[n].bend);
        // The present angle is marked '!' when it is more than 5 degrees from the reference: 115.0
        // against 109.5 is marked, 113.0 is not.
        if (listingLevel(build) >= 2) {
            const double present = build.degreesAt(i, j, k);
            ZQ_printf(" [%7.3f %c ]", present, std::abs(present - toDegrees(bend.theta0)) > 5 ? '!' : ' ');
        }
        ZQ_printf(" %8.4f  %8.4f %c\n", bend.kbaIJK, bend.kbaKJI, sources[n].stretchBend);
    }
}

// The reference is printed as a constant 180, where k*(1+cos(theta)) has its minimum. A mark
// appears only if the parameters are not from the bend's own row.
void listLinearBends(const FieldBuild& build, std::span<const SourceMark> sources)
{
    if (!sources.empty())
        ZQ_printf("\nLinear Angle Terms Used: k*(1+cos(theta))\n");
    for (int n = 0; n < std::ssize(sources); ++n) {
        const Bend& bend = build.ff.terms.linearBends[n];
        const auto [i, j, k] = bend.atoms;
        ZQ_printf("%5d : %4s -%4s -%4s (%3d -%3d ) => %8.4f , %6.2f ", n + 1, build.label(i), build.label(j),
                  build.label(k), bend.stretches[0] + 1, bend.stretches[1] + 1, bend.ka, 180.0);
        if (sources[n] != source::ownRow)
            ZQ_printf("%c", sources[n]);
        ZQ_printf("\n");
    }
}

// These terms carry no marks of origin, so the list is driven by the terms themselves.
void listUffAngles(const FieldBuild& build)
{
    if (!build.ff.terms.uffAngles.empty())
        ZQ_printf("\nTerms of Form U: k*(C0 + C1*cos(theta) + C2*cos(2*theta)) + C3*cos^2(2*theta)\n");
    int number = 0;
    for (const UffAngle& angle : build.ff.terms.uffAngles) {
        listUffCoefficients(build, ++number, angle);
        // A negative answer means that there is no single angle to print. With c[1] zero the
        // energy is the same at theta and 180 - theta, for instance at 80 and 100 degrees, so the
        // text gives 90/180 as exact; otherwise it is given as approximate.
        if (const double degrees = uffReferenceDegrees(angle); degrees >= 0)
            ZQ_printf(" (%6.2f)\n", degrees);
        else
            printText(angle.c[1] == 0 ? " (90/180)\n" : " (~90/~180)\n");
    }
}

void listOutOfPlane(const FieldBuild& build, std::span<const int> scores)
{
    if (!scores.empty())
        ZQ_printf("\nOOP Terms Used:\n");
    for (int n = 0; n < std::ssize(scores); ++n) {
        const OutOfPlane& term = build.ff.terms.outOfPlane[n];
        const auto [i, j, k, l] = term.atoms;
        ZQ_printf("%5d : %4s -%4s -%4s;%4s => %8.4f *<wilson-angle>^2 ", n + 1, build.label(i),
                  build.label(j), build.label(k), build.label(l), term.k);
        // A score of 0 is left blank, so a number at the end of the line stands out.
        if (scores[n] != 0)
            ZQ_printf("%d\n", scores[n]);
        else
            ZQ_printf(" \n");
    }
}

// Takes its levels from torsionLevels, not from the general ones, so that a request for torsions
// alone gets the full line, with stretches and the present dihedral.
void listTorsion(const FieldBuild& build, int index, TorsionSource source)
{
    const ListingLevels levels = torsionLevels(build);
    const Torsion& torsion = build.ff.terms.torsions[index];
    listTorsionCoefficients(build, index, levels.detail > 0);
    if (source.type != 0)
        ZQ_printf(" [%d] ", source.type);
    else
        ZQ_printf("%5s", " ");
    ZQ_printf(" %c", source.mark);
    if (levels.listing >= 2)
        ZQ_printf(" < %7.2f >", build.dihedralDegrees(torsion));
    ZQ_printf("\n");
}

void listSolvationRow(const FieldBuild& build, int atom, SolvationSource source)
{
    const SolvationParams& p = build.ff.solvParams[atom];
    ZQ_printf("   %4s (%-5s )  %5.3f %5.3f %8.4f %7.4f", build.label(atom), build.ff.typeLabels[atom].c_str(),
              p.radius, p.overlap, p.sigma, p.sigmaHX);
    // Being zero, it prints as a dot and fills the last column.
    constexpr double spareColumn = 0;
    // Zero values are shown as dots, so a parameter that is truly zero looks the same as one that
    // was not set.
    for (double value : {p.rBarHX, p.halogenDivisor, p.coulombRadius, p.d, p.charge, spareColumn}) {
        if (value != 0)
            ZQ_printf(" %5.3f", value);
        else
            ZQ_printf(" %5s", ".");
    }
    if (source.mark)
        ZQ_printf("  [%c]", source.mark);
    else
        ZQ_printf("     ");
    // The question mark singles out atoms that the solvation parameters do not cover.
    printText(source.covered ? "\n" : " ?\n");
}

} // namespace

ListingLevels torsionLevels(const FieldBuild& build)
{
    constexpr int torsionBit = 4;
    const int geometry = build.printLevelAbove(7, PrintTopic::Geometry);
    // A value of 20 (16 + 4) passes; 16 and 4 fail as not above 16, and 24 fails for want of the
    // torsion bit. Negative values pass the first test but still need the bit, which -1 has. If
    // details are already on, the general levels below apply.
    if ((geometry > 16 || geometry < 0) && (geometry & torsionBit) && detailLevel(build) == 0)
        return {.listing = 3, .detail = 2};
    return {listingLevel(build), detailLevel(build)};
}

// `gained` is the running sum over bonds. The atom's own remaining formal charge is added only
// after its last bond, so for a charged atom the last q shown is not its final charge.
void listIncrement(const FieldBuild& build, int atom, Neighbour other, const BondIncrement& increment,
                   double gained, double debye)
{
    ZQ_printf(" %4s - %4s %d : %7.4f ", build.label(atom), build.label(other.atom), code(other.type),
              increment.loss);
    if (const double fcadj = build.props(other.atom).fcadj; fcadj != 0)
        ZQ_printf("%7.4f ", fcadj);
    else
        ZQ_printf("%7s ", " ");
    ZQ_printf(", q(%3d)= %7.4f ", atom + 1, gained);
    // Printed as own minus other, which is the gain, the opposite sign of the loss: 0.1 and -0.05
    // stand beside a loss of -0.15. They are the values before any cap or scaling, so they need
    // not add up to it.
    if (!increment.fromRow)
        ZQ_printf("(%2d)  (%6.4f - %6.4f)", increment.guesses, increment.ownPbci, increment.otherPbci);
    if (debye != 0)
        ZQ_printf(" D = %6.4f ", debye);
    ZQ_printf("\n");
}

// Unlike the bends, the loop follows the terms, so `sources` must be empty or have one entry for
// each stretch.
void listStretches(const FieldBuild& build, std::span<const StretchSource> sources)
{
    ZQ_printf("\nBond-Stretch Terms Used: (k*dr^2*( 1 + cs*dr +(7/12)*(cs*dr)^2))\n");
    for (int n = 0; n < std::ssize(build.ff.terms.stretches); ++n) {
        const Stretch& s = build.ff.terms.stretches[n];
        ZQ_printf("%5d : %4s -%4s (%2d) -> %8.4f * (Rij - %8.4f)^2 ", n + 1, build.label(s.atoms[0]),
                  build.label(s.atoms[1]), s.bondTypeIndex, s.k, s.r0);
        if (!sources.empty())
            ZQ_printf("%s%s", sources[n].mark, sources[n].suffix);
        ZQ_printf("\n");
    }
}

void listVdwPairs(const VdwTable& vdw, std::span<const int> typeOfClass)
{
    ZQ_printf("\nPossible Vdw-Type Pairs:  eps*       Rij*  (Buffered 14-7)\n");
    for (int a = 0; a < vdw.nVdwClasses; ++a)
        for (int b = a; b < vdw.nVdwClasses; ++b)
            ZQ_printf("%5d : %3d -%3d => %10.5f , %8.4f A\n", a * vdw.nVdwClasses + b + 1, typeOfClass[a],
                      typeOfClass[b], vdw.ofClasses(a, b).eps, vdw.ofClasses(a, b).rStar);
}

// `sources` is indexed by atom, not by printed row, as atoms of negative type get no row.
void listSolvation(const FieldBuild& build, std::span<const SolvationSource> sources)
{
    ZQ_printf("\nSolvation Terms    Ri    pi     sigma\n");
    int used = 0;
    for (int atom = 0; atom < build.atomCount(); ++atom) {
        if (build.type(atom) >= 0)
            listSolvationRow(build, atom, sources[atom]);
        // Counted for unlisted atoms as well, so the total covers the whole molecule.
        used += build.ff.solvParams[atom].radius > 0;
    }
    // The maximum keeps an empty molecule from dividing zero by zero. The percent sign comes
    // before the number: 45 of 60 ends in (% 75.0).
    ZQ_printf("   %d of %d atoms used. (%%%5.1f)\n", used, build.atomCount(),
              100.0 * used / std::max(build.atomCount(), 1));
}

void listAngles(const FieldBuild& build, const AngleSources& sources)
{
    listBends(build, sources.bends);
    listLinearBends(build, sources.linearBends);
    listUffAngles(build);
    listOutOfPlane(build, sources.outOfPlaneScores);
}

// Prints no newline; the caller adds the reference angle and ends the line.
void listUffCoefficients(const FieldBuild& build, int number, const UffAngle& angle)
{
    const auto [i, j, k] = angle.atoms;
    ZQ_printf("%5d : %4s -%4s -%4s => %8.4f , %6.2f %6.2f %6.2f %6.2f", number, build.label(i),
              build.label(j), build.label(k), angle.k, angle.c[0], angle.c[1], angle.c[2], angle.c[3]);
}

// `index` counts from 0 in the torsion array. The line stays open for the caller.
void listTorsionCoefficients(const FieldBuild& build, int index, bool withStretches)
{
    const Torsion& torsion = build.ff.terms.torsions[index];
    const auto [i, j, k, l] = torsion.atoms;
    ZQ_printf("%5d: %4s - %4s - %4s - %4s ", index + 1, build.label(i), build.label(j), build.label(k),
              build.label(l));
    if (withStretches)
        ZQ_printf("(%3d- %3d- %3d) ", torsion.stretches[0] + 1, torsion.stretches[1] + 1,
                  torsion.stretches[2] + 1);
    ZQ_printf("==> [ %8.3f %8.3f %8.3f %8.3f ]", torsion.v[0], torsion.v[1], torsion.v[2], torsion.v[3]);
}

void listChargePairs(const FieldBuild& build, std::optional<int> most)
{
    constexpr int perLine = 3;
    ZQ_printf("\n1-4 Charge Interactions:\n");
    int listed = 0;
    for (const auto [i, j] : build.ff.pairs14()) {
        // An empty `most` never equals a number, so the list then runs to its end. The test comes
        // before printing, so with a limit of 21 exactly 21 pairs print without the notice, and a
        // 22nd brings it up.
        if (listed == most) {
            ZQ_printf("\n ..... too many terms, increase PRINTLEV to see\n\n");
            break;
        }
        ZQ_printf("%5d: %5s - %5s     ", ++listed, build.label(i), build.label(j));
        if (listed % perLine == 0)
            ZQ_printf("\n");
    }
    // Ends a part-filled line; after 21 pairs, seven full lines, nothing is added.
    if (listed % perLine != 0)
        ZQ_printf("\n");
}

void listLigandPoints(const FieldBuild& build)
{
    if (!build.ff.terms.ligandPoints.empty())
        ZQ_printf("\nLigand Points:\n");
    for (const LigandPoint& point : build.ff.terms.ligandPoints) {
        ZQ_printf(" %5s : ", build.label(point.atom));
        // A point without a positive force constant is shown as centred, in place of the constant.
        if (point.k > 0)
            ZQ_printf("[%8.3f ] ", point.k);
        else
            ZQ_printf(" %8s   ", "Centered");
        for (int member : point.members)
            ZQ_printf("%5s ", build.label(member));
        ZQ_printf("\n");
    }
}

// The 1-4 pairs depend on the molecule's print level itself: none below 4, up to 21 at 4, and all
// above. They and the ligand points are printed even when there are no torsions.
void listTorsions(const FieldBuild& build, std::span<const TorsionSource> sources)
{
    printText(sources.empty() ? "\nNo Torsion Terms used\n\n" : "\nTorsion Terms Used:\n");
    for (int index = 0; index < std::ssize(sources); ++index)
        listTorsion(build, index, sources[index]);
    constexpr int mostPairsAtLevel4 = 21;
    if (build.mol.printLevel >= 4)
        listChargePairs(build, build.mol.printLevel == 4 ? std::optional(mostPairsAtLevel4) : std::nullopt);
    listLigandPoints(build);
}

} // namespace zq
