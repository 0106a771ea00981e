/*
 * Prints the finished terms of a record, turning stored force constants back into the units in
 * which the rules gave them. The three list functions read the record without changing it, and
 * each numbers its lines from 1. They share the small helpers for a van der Waals line and for the
 * periodicity of a torsion, which other listings can call too.
 */
#include "mechanics3/forcefield/generic/listing.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/generic/harmonic_terms.hpp"

#include <algorithm>

namespace zq {

// The number is the pair's place in a full square table, so a listing of a <= b skips some: with 3
// classes it shows 1, 2, 3, 5, 6, 9. `keys` needs an entry for each class.
void printVdwPair(const VdwTable& vdw, std::span<const int> keys, int a, int b)
{
    const VdwPair& pair = vdw.ofClasses(a, b);
    ZQ_printf("%5d : %3d -%3d => %10.5f , %8.4f A", a * vdw.nVdwClasses + b + 1, keys[a], keys[b], pair.eps,
              pair.rStar);
}

int leadingPeriodicity(const Torsion& torsion)
{
    // The slot index is one less than the periodicity, so a first barrier at index 2 gives 3.
    const auto first = std::ranges::find_if(torsion.v, [](double barrier) { return barrier != 0; });
    return first == torsion.v.end() ? 0 : static_cast<int>(first - torsion.v.begin()) + 1;
}

void listXStretches(const _MMFFprops& ff, std::span<const int> elements)
{
    ZQ_printf("\nBond-Stretch Terms Used: (Hookian)\n");
    for (int number = 0; const Stretch& term : ff.terms.stretches)
        ZQ_printf("%5d : %3d -%3d -> %8.3f * (Rij - %8.4f)^2 \n", ++number, term.atoms[0] + 1,
                  term.atoms[1] + 1, term.k * stretchUnit, term.r0);

    ZQ_printf("\nPossible Vdw-Type Pairs:  eps*       Rij* (6-12)\n");
    for (int a = 0; a < ff.vdw.nVdwClasses; ++a)
        for (int b = a; b < ff.vdw.nVdwClasses; ++b) {
            printVdwPair(ff.vdw, elements, a, b);
            ZQ_printf("\n");
        }
}

void listXBends(const _MMFFprops& ff)
{
    ZQ_printf("\nAngle Terms Used: ");
    ZQ_printf("%21s  F2      Angle\n", "k*(theta - theta0)^2");
    for (int number = 0; const HarmonicBend& term : ff.terms.harmonicBends) {
        const auto [i, j, k] = term.atoms;
        ZQ_printf("%5d : %3d -%3d -%3d (%3d -%3d ) =>", ++number, i + 1, j + 1, k + 1, term.stretches[0] + 1,
                  term.stretches[1] + 1);
        ZQ_printf(" %8.4f , %7.3f\n", term.k * bendUnit, toDegrees(term.theta0));
    }

    ZQ_printf("\nOOP Terms Used:  k*dist(j, plane(i,k,l))^2\n");
    for (int number = 0; const OutOfPlane& term : ff.terms.outOfPlane) {
        const auto [i, j, k, l] = term.atoms;
        // Doubling undoes the halving in addPlanarCentre, so a stored 240 is shown as the rule's
        // 480.
        ZQ_printf("%5d : %3d -%3d -%3d;%3d => %8.4f *dist(j-plane(i,k,l))^2\n", ++number, i + 1, j + 1, k + 1,
                  l + 1, 2 * term.k);
    }
}

void listXTorsions(const _MMFFprops& ff)
{
    ZQ_printf("\nTorsion Terms Used:\n");
    for (int number = 0; const Torsion& term : ff.terms.torsions) {
        const auto [i, j, k, l] = term.atoms;
        const auto [ij, jk, kl] = term.stretches;
        // Shows one barrier for each term. addPlainTorsion stores a term only for a nonzero
        // barrier, so n is at least 1 for its terms.
        const int n = leadingPeriodicity(term);
        ZQ_printf("%5d: %3d - %3d - %3d - %3d (%3d- %3d- %3d) ==> %8.3f (%d)\n", ++number, i + 1, j + 1,
                  k + 1, l + 1, ij + 1, jk + 1, kl + 1, term.v[n - 1], n);
    }

    ZQ_printf("\n1-4 Charge Interactions:\n");
    for (int number = 0; const auto [i, l] : ff.pairs14())
        ZQ_printf("%5d: %3d - %3d \n", ++number, i + 1, l + 1);
}

} // namespace zq
