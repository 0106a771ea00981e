/*
 * Prints the terms of a finished sketch build: stretches, van der Waals pairs, angles and
 * cis/trans terms, in that order. It reads the term lists and changes nothing, so it belongs after
 * the last term is added.
 */
#include "mechanics3/forcefield/sketch/listing.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"

namespace zq::sketch {
namespace {

void listSketchAngles(const FieldBuild& build)
{
    ZQ_printf("\n Angle Terms\n");
    for (int number = 0; const UffAngle& term : build.ff.terms.uffAngles) {
        const auto [a, centre, b] = term.atoms;
        const auto [c0, c1, c2, c3] = term.c;
        ZQ_printf("%5d : %4s -%4s -%4s => %8.4f , %6.2f %6.2f %6.2f %6.2f", ++number, build.label(a),
                  build.label(centre), build.label(b), term.k, c0, c1, c2, c3);
        // A negative reference stands for a term without one single reference angle, so a fixed
        // text is printed instead of a number.
        if (const double degrees = uffReferenceDegrees(term); degrees < 0)
            ZQ_printf(" (~90/~180)\n");
        else
            ZQ_printf(" (%6.2f)\n", degrees);
    }
}

void listCisTransTerms(const FieldBuild& build)
{
    ZQ_printf("\n Cis/Trans Terms\n");
    for (int number = 0; const Torsion& term : build.ff.cisTransTerms) {
        const auto [w, i, j, z] = term.atoms;
        // The last three numbers are the chain's stretches, counted from 1 as the terms are here.
        ZQ_printf("%5d: %4s-%4s-%4s-%4s <%2d,%2d,%2d>\n", ++number, build.label(w), build.label(i),
                  build.label(j), build.label(z), term.stretches[0] + 1, term.stretches[1] + 1,
                  term.stretches[2] + 1);
    }
}

} // namespace

void listTerms(const FieldBuild& build, std::span<const int> vdwTypes)
{
    listStretches(build);
    listVdwPairs(build.ff.vdw, vdwTypes);
    listSketchAngles(build);
    listCisTransTerms(build);
}

} // namespace zq::sketch
