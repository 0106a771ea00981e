/*
 * Prints the terms of a build as numbered lines of text. Each listing that takes marks walks its
 * terms and its marks with one shared index, so the marks must stand in the order of the terms and
 * be no fewer. Stretch numbers, like the line numbers, count from 0 in memory and from 1 in print.
 */
#include "mechanics3/forcefield/sybyl/listing.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/generic/listing.hpp"

#include <algorithm>

namespace zq::sybyl {
namespace {

void endLine(Mark mark, const char* gap)
{
    // Mark::None is the null character, so it is tested for rather than printed. Mark::XRule after
    // a gap of two spaces ends the line with [x].
    if (mark == Mark::None)
        ZQ_printf("\n");
    else
        ZQ_printf("%s[%c]\n", gap, static_cast<char>(mark));
}

} // namespace

void listStretches(const FieldBuild& field, std::span<const Mark> marks)
{
    ZQ_printf("\nBond-Stretch Terms Used: (Hookian)\n");
    for (int index = 0; const Stretch& term : field.ff.terms.stretches) {
        ZQ_printf("%5d : %4s -%4s -> %8.3f * (Rij - %8.4f)^2  ", index + 1, field.label(term.atoms[0]),
                  field.label(term.atoms[1]), term.k * stretchUnit, term.r0);
        endLine(marks[index++], "  ");
    }
}

void listVdwTable(const VdwTable& vdw, std::span<const int> keys, std::span<const Mark> marks)
{
    ZQ_printf("\nPossible Vdw-Type Pairs:  eps*       Rij* (6-12)\n");
    // The pairs run over the upper triangle with its diagonal: three classes give six lines, 0-0,
    // 0-1, 0-2, 1-1, 1-2, 2-2. The marks must follow that order.
    for (int index = 0, a = 0; a < vdw.nVdwClasses; ++a)
        for (int b = a; b < vdw.nVdwClasses; ++b) {
            printVdwPair(vdw, keys, a, b);
            endLine(marks[index++], "  ");
        }
}

void listBends(const FieldBuild& field, std::span<const Mark> marks)
{
    ZQ_printf("\nAngle Terms Used: ");
    ZQ_printf("%24s  F2      Angle\n", "k*(theta - theta0)^2");
    for (int index = 0; const HarmonicBend& term : field.ff.terms.harmonicBends) {
        const auto [i, j, k] = term.atoms;
        ZQ_printf("%5d : %4s -%4s -%4s (%3d -%3d ) =>", index + 1, field.label(i), field.label(j),
                  field.label(k), term.stretches[0] + 1, term.stretches[1] + 1);
        ZQ_printf(" %8.4f , %7.3f", term.k * bendUnit, toDegrees(term.theta0));
        endLine(marks[index++], "   ");
    }
}

void listPlanarCentres(const FieldBuild& field, std::span<const Mark> marks)
{
    ZQ_printf("\nOOP Terms Used:  k*dist(j, plane(i,k,l))^2\n");
    for (int index = 0; const OutOfPlane& term : field.ff.terms.outOfPlane) {
        const auto [i, j, k, l] = term.atoms;
        // The printed constant is twice the stored one: a stored 1.5 shows as 3.0.
        ZQ_printf("%5d : %4s -%4s -%4s;%4s => %8.4f *dist(j-plane(i,k,l))^2", index + 1, field.label(i),
                  field.label(j), field.label(k), field.label(l), 2 * term.k);
        endLine(marks[index++], "   ");
    }
}

void listTorsions(const FieldBuild& field, std::span<const Mark> marks)
{
    ZQ_printf("\nTorsion Terms Used:\n");
    for (int index = 0; const Torsion& term : field.ff.terms.torsions) {
        const auto [i, j, k, l] = term.atoms;
        const auto [ij, jk, kl] = term.stretches;
        const int n = leadingPeriodicity(term);
        // Periodicity n has its barrier in v[n - 1], so 3 reads v[2]. A periodicity of 0 reads
        // v[0] instead of indexing before the array.
        ZQ_printf("%5d: %4s -%4s -%4s -%4s (%3d- %3d- %3d) ==> %9.4f (%d)", index + 1, field.label(i),
                  field.label(j), field.label(k), field.label(l), ij + 1, jk + 1, kl + 1,
                  term.v[std::max(n - 1, 0)], n);
        if (term.offset == 0)
            ZQ_printf("  ");
        else
            ZQ_printf(" + %8.4f", term.offset);
        endLine(marks[index++], "  ");
    }
}

void listPairs14(const FieldBuild& field)
{
    constexpr int pairsPerLine = 3;
    ZQ_printf("\n1-4 Charge Interactions:\n");
    for (int number = 0; const auto [i, l] : field.ff.pairs14()) {
        // The number rises before it is used, so lines break after pairs 3, 6 and 9.
        ZQ_printf("%5d: %5s - %5s     ", ++number, field.label(i), field.label(l));
        if (number % pairsPerLine == 0)
            ZQ_printf("\n");
    }
}

} // namespace zq::sybyl
