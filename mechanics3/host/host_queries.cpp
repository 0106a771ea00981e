// Small questions that a host asks about molecules, atoms and types.

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "mechanics3/pharmacophore/molecule_centres.hpp"
#include "mechanics3/typing/kekule_charge.hpp"

#include <zqmin/zqmin.h>

#include <algorithm>
#include <limits>

int getMmSmallRings(MmMolecule* m, int* rings)
{
    // Each atom has a row of 8 integers in the caller's array, so the array needs 8 times the
    // number of atoms. Together with the closing -1, a row has room for 7 values.
    constexpr int rowLength = 8;
    return zq::guarded(rings ? m : nullptr, [&] {
        // An atom with the values 5 and 6 gets 5, 6, -1, and the rest of its row is left
        // untouched. The next atom starts 8 places on, whatever the length of the list.
        for (const std::vector<int>& ring : zq::smallRingsByAtom(*m)) {
            *std::ranges::copy(ring, rings).out = -1;
            rings += rowLength;
        }
    });
}

double getDefFormalCharge(int element, int singles, int aromatics, int doubles, int twoAndAHalf, int triples,
                          int quadruples, int others, char* text)
{
    constexpr int mostBonds = 64;
    const int counts[] = {singles, aromatics, doubles, twoAndAHalf, triples, quadruples, others};
    // One count below 0 or above 64 rejects the whole request: the text becomes empty and the
    // answer is NaN, which a caller must test with isnan, since it equals nothing.
    if (std::ranges::any_of(counts, [](int count) { return count < 0 || count > mostBonds; })) {
        if (text)
            text[0] = '\0';
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double charge =
        zq::kekuleCharge(element, {singles, aromatics, doubles, twoAndAHalf, triples, quadruples, others});
    if (text)
        sprintFrac(text, charge);
    return charge;
}

int loadMMFFname(int type, char name[8])
{
    constexpr int size = 8;
    return zq::guarded(name, [&] {
        const auto parameters = zq::mmffParameters();
        const zq::TypeName found =
            parameters ? getMMFFtypeName(type, parameters->rules, parameters->aProps) : "?";
        // Zeros first, then at most 7 characters: copy() writes no terminator, so the last zero
        // closes even the longest name.
        std::fill_n(name, size, '\0');
        found.view().copy(name, size - 1);
    });
}

int doUmin(int mode, int n, double* x, const paramBounds* bounds, int printLevel, energyFn fn,
           double stepFactor, void* user)
{
    return doEonlyMin(mode, n, x, bounds, printLevel, fn, stepFactor, user);
}
