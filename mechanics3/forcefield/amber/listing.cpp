/*
 * Prints the AMBER terms of a finished build as numbered tables. Force constants are multiplied
 * back by the factors that the builders divided by, and angles turn from radians to degrees, so
 * the figures can be compared with the parameter file. Atoms appear under their labels, while the
 * van der Waals table goes by class.
 */
#include "mechanics3/forcefield/amber/listing.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/builders.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"

namespace zq::amber {

void listStretches(const FieldBuild& build)
{
    ZQ_printf("\nBond-Stretch Terms Used: k*dr^2\n");
    for (int number = 0; const Stretch& s : build.ff.terms.stretches)
        ZQ_printf("%5d : %4s -%4s -> %7.2f * (Rij - %8.4f)^2  \n", ++number, build.label(s.atoms[0]),
                  build.label(s.atoms[1]), s.k * kcalPerStretchK, s.r0);
}

void listVdwPairs(const AmberParameters& parameters, const FieldBuild& build)
{
    const VdwTable& vdw = build.ff.vdw;
    std::vector<std::string> names;
    for (int atom = 0; atom < build.atomCount(); ++atom) {
        const int type = build.type(atom);
        const bool sharesNumber = rowOfAtom(type, build.element(atom)) != type || type == amberType::Ar;
        // Takes one name from the first atom of each class, which relies on classes being numbered
        // in order of first appearance. Classes 0, 0, 1, 0, 2 give names from the first, third and
        // fifth atoms.
        if (vdw.vdwClassOfAtom[atom] == std::ssize(names))
            names.push_back(sharesNumber ? build.ff.typeLabels[atom].c_str() : parameters.nameOf(type));
    }
    ZQ_printf("\nPossible Vdw-Type Pairs:  eps*       Rij*  (6-12)\n");
    // The number is the pair's place in the full square table, so it has gaps: three classes give
    // 1, 2, 3, 5, 6, 9.
    for (int a = 0; a < vdw.nVdwClasses; ++a)
        for (int b = a; b < vdw.nVdwClasses; ++b)
            ZQ_printf("%5d : %3s -%3s => %10.5f , %8.4f A\n", a * vdw.nVdwClasses + b + 1, names[b].c_str(),
                      names[a].c_str(), vdw.ofClasses(a, b).eps, vdw.ofClasses(a, b).rStar);
}

// The 1-3 springs come in their own span because in the term list they are mixed with the bond
// stretches. Their numbering starts again at 1.
void listBends(const FieldBuild& build, std::span<const Stretch> springs13)
{
    ZQ_printf("\nAngle Terms Used:\n");
    for (int number = 0; const HarmonicBend& bend : build.ff.terms.harmonicBends) {
        const auto [i, j, k] = bend.atoms;
        ZQ_printf("%5d : %4s-%4s-%4s ->  %8.4f * ( %7.3f - t )^2\n", ++number, build.label(i), build.label(j),
                  build.label(k), bend.k * fileUnitsPerBendK, toDegrees(bend.theta0));
    }
    for (int number = 0; const Stretch& s : springs13)
        ZQ_printf("%5d :   %4s-%4s   ->  %7.2f * (Rij - %8.4f)^2\n", ++number, build.label(s.atoms[0]),
                  build.label(s.atoms[1]), s.k * kcalPerStretchK, s.r0);
}

// Entry n of `wildcards` must describe improper n. The listing shows half of the stored v2, so 21
// appears as 10.5, and a row with two wildcards ends in 2X.
void listImpropers(const FieldBuild& build, std::span<const int> wildcards)
{
    if (!wildcards.empty())
        ZQ_printf("\nOOP Terms Used:\n");
    for (int n = 0; n < std::ssize(wildcards); ++n) {
        const Torsion& improper = build.ff.terms.impropers[n];
        const auto [i, j, k, l] = improper.atoms;
        ZQ_printf("%5d : %4s -%4s -%4s;%4s => %8.4f", n + 1, build.label(i), build.label(j), build.label(k),
                  build.label(l), improper.v[1] / 2);
        if (wildcards[n] == 0)
            ZQ_printf(" \n");
        else
            ZQ_printf("  %dX\n", wildcards[n]);
    }
}

void listTorsions(const FieldBuild& build)
{
    ZQ_printf("\nTorsion Terms Used:\n");
    for (int index = 0; index < std::ssize(build.ff.terms.torsions); ++index) {
        listTorsionCoefficients(build, index, build.mol.printLevel >= 6);
        // Ends the line of each torsion, with or without the extra detail of print level 6.
        ZQ_printf("%5s\n", " ");
    }
    if (build.mol.printLevel >= 4)
        listChargePairs(build);
    listLigandPoints(build);
}

} // namespace zq::amber
