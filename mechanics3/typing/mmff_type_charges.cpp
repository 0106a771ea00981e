/*
 * Works out the formal charge of one atom from its assigned type: a plain look-up where the type's
 * properties hold the charge, a computation where they do not. The computation branches on the
 * type number first, then on the upper-cased type name. For a group that shares a charge it goes
 * on to count the neighbours of the group's centre or the members of a ring. Since it reads the
 * types of those other atoms, they must be typed before the charge is asked for.
 */
#include "mechanics3/typing/mmff_type_charges.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/mmff_phases.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <string>

namespace zq::mmff {
namespace {

constexpr double third = 1.0 / 3;

/// The central atom of a group of terminal oxygens and sulfurs.
struct OxoCentre {
    int neighbours = 0;
    int terminals = 0;
    int otherOrders = 0; ///< the bond orders that go to other atoms

    /// Each terminal atom has room for two bonds, and what the centre's `valence` leaves unfilled is charge.
    double chargeOfTerminal(int valence) const
    {
        // With no terminal atoms the answer is 0, which also covers an atom for which no centre
        // was found. A sulfonate's sulfur has one other single bond and three oxygens, so each
        // oxygen gets (6 - 1 - 2 * 3) / 3 = -1/3.
        return terminals == 0 ? 0 : static_cast<double>(valence - otherOrders - 2 * terminals) / terminals;
    }
};

enum class Sulfoximine { AsDrawn, DoublyBonded };

// Sorts the centre's neighbours, `terminal` itself among them, into terminal atoms and others, and
// sums the bond orders of the others. Aromatic bonds and the codes above them count as one order.
// `DoublyBonded` gives a sulfoximine nitrogen two orders however its bond is drawn.
OxoCentre oxoCentreOf(const Typer& typer, int terminal, Sulfoximine reading = Sulfoximine::AsDrawn)
{
    OxoCentre found;
    const auto centre = centreOf(typer.atoms[terminal]);
    if (!centre)
        return found;
    for (const auto [other, bond] : typer.bonds.neighbours(*centre)) {
        ++found.neighbours;
        if (isOneOf(typer.typeOf(other), SharedOxideO, TerminalS))
            ++found.terminals;
        else if (reading == Sulfoximine::DoublyBonded && typer.typeOf(other) == SulfoximineN)
            found.otherOrders += 2;
        else
            found.otherOrders += bond >= BondType::Aromatic ? 1 : code(bond);
    }
    return found;
}

/// A carbonate spreads two charges over three atoms.
double carboxylateCharge(const Typer& typer, int atom)
{
    return oxoCentreOf(typer, atom).terminals == 3 ? -2 * third : -0.5;
}

double sulfurOxideCharge(const Typer& typer, int atom)
{
    if (typer.atoms[atom].bondCount == 2)
        return -1;
    const OxoCentre sulfur = oxoCentreOf(typer, atom, Sulfoximine::DoublyBonded);
    // Three neighbours whose orders, with the terminals taken as single, add up to at most three
    // leave sulfur a lone pair, so its valence is 4. A sulfinate has 1 + 2 = 3, hence (4 - 1 - 4)
    // / 2 = -0.5. A doubly bonded nitrogen instead makes 2 + 2 = 4, hence valence 6 and charge 0.
    const bool hasLonePair = sulfur.neighbours == 3 && sulfur.otherOrders + sulfur.terminals <= 3;
    return sulfur.chargeOfTerminal(hasLonePair ? 4 : 6);
}

double phosphorusOxideCharge(const Typer& typer, int atom)
{
    const OxoCentre phosphorus = oxoCentreOf(typer, atom);
    // A single terminal atom is taken as neutral. Two of them, as in a phosphate diester, get (5 -
    // 2 - 4) / 2 = -0.5 each.
    return phosphorus.terminals >= 2 ? phosphorus.chargeOfTerminal(5) : 0;
}

double oxideCharge(const Typer& typer, int atom, std::string_view name)
{
    if (name.starts_with("O2CM"))
        return carboxylateCharge(typer, atom);
    if (startsWithAny(name, {"O4S", "OSMS"}))
        return -0.5;
    if (name.starts_with("O3C+") || name == "OC+")
        return -1;
    if (name.starts_with("O4CL"))
        return -0.25;
    if (startsWithAny(name, {"O2S", "O-S", "O3S"}))
        return sulfurOxideCharge(typer, atom);
    // The exact name OP has to be caught here, because the prefix test below would give it 0.
    if (startsWithAny(name, {"O2P", "O3P", "O4P"}) || name == "OP")
        return phosphorusOxideCharge(typer, atom);
    if (startsWithAny(name, {"ONX", "O=N", "O2N", "OP", "O3ZT"}))
        return 0;
    if (name.starts_with("O3N"))
        return -third;

    // A name without a rule above is judged by the atom's own bonds: orders that add up to one
    // mean -1, anything else 0.
    int orders = 0;
    for (const Neighbour& bond : typer.bonds.neighbours(atom))
        orders += code(bond.type);
    return orders == 1 ? -1 : 0;
}

double sulfideCharge(const Typer& typer, int atom, std::string_view name)
{
    if (name.starts_with("SM")) {
        // A thiosulfinate's terminal sulfur keeps this name if it was typed before its centre.
        const auto centre = centreOf(typer.atoms[atom]);
        return centre && typer.typeOf(*centre) == SulfinateS ? -0.5 : -1;
    }
    if (name.starts_with("SSMO"))
        return -0.5;
    if (name == "S2CM")
        return carboxylateCharge(typer, atom);
    return name == "S-P" ? oxoCentreOf(typer, atom).chargeOfTerminal(5) : 0;
}

/// The number of atoms that pass `test` in the atom's first ring of `size`; 0 without such a ring.
int countInRing(const Typer& typer, int atom, int size, auto test)
{
    const Ring* ring = typer.result.rings.ringThrough(atom, size);
    const auto passes = [&](int member) { return test(typer.typeOf(member)); };
    return ring ? static_cast<int>(std::ranges::count_if(ring->atoms, passes)) : 0;
}

double ringCationCharge(const Typer& typer, int atom)
{
    const TypeName name = typer.atoms[atom].name();
    if (countInRing(typer, atom, 3, [](int type) { return type == BridgedCationC; }) > 0) {
        ZQ_printf("Atom %d should/might be Cc, but is '%s'\n", atom + 1, name.c_str());
        return 0;
    }
    const int carbons = countInRing(typer, atom, 3, isRingCationCarbon);
    // Three carbons get 1/3 each; two carbons closed by a bridging hydrogen get 1/2 each.
    if (carbons + countInRing(typer, atom, 3, [](int type) { return type == BridgingH; }) == 3)
        return 1.0 / carbons;
    if (typer.options.debugs(4))
        ZQ_printf("Cannot determine formal charge on '%s' ['%s' (#%d)]\n", typer.label(atom), name.c_str(),
                  typer.typeOf(atom));
    return 1;
}

bool isDiazonium(const Typer& typer, const AtomSignature& nitrogen)
{
    return nitrogen.triples().size() == 1 && typer.typeOf(nitrogen.triples()[0]) == NitrileN;
}

double computedCharge(const Typer& typer, int atom)
{
    const AtomSignature& signature = typer.atoms[atom];
    const std::string name = toUpper(signature.name().view());
    switch (signature.type()) {
    case SharedOxideO:
        return oxideCharge(typer, atom, name);
    case TerminalS:
        return sulfideCharge(typer, atom, name);
    case ImidazoliumN:
        return name.starts_with("NIM+") ? 0.5 : name.starts_with("NIG+") ? third : 1;
    case PyridiniumN:
        return name.starts_with("NPD+2") ? 0.5 : name.starts_with("NIG+3") ? third : 1;
    case AzolideN:
        // The ring's azolide nitrogens share one negative charge, so four of them get -0.25 each.
        // The lower bound of 1 keeps the division valid when there is no five-membered ring.
        return -1.0 / std::max(countInRing(typer, atom, 5, [](int type) { return type == AzolideN; }), 1);
    case IsonitrileN:
        return isDiazonium(typer, signature) || contains(name, "+") ? 1 : 0;
    case RingCationC:
    case RingCationAlkylC:
    case RingCationVinylC:
        return ringCationCharge(typer, atom);
    case RingCationH:
        return name == "H3R+" ? third : 0;
    default:
        ZQ_printf("No rule for the formal charge of type '%s' (#%d) on atom '%s' (%d)\n",
                  signature.name().c_str(), signature.type(), typer.label(atom), atom + 1);
        return 0;
    }
}

} // namespace

double chargeOfType(const Typer& typer, int atom)
{
    const TypeProps& props = typer.propsOf(atom);
    return props.hasComputedCharge() ? computedCharge(typer, atom) : props.chrg;
}

} // namespace zq::mmff
