/*
 * Gives each atom a leader and a gathered charge in one pass, which the constructor runs in index
 * order. For a charged atom, findCentre and offerPartner pick the atom to gather on, and join then
 * updates the shared atoms_ array. offerPartner reads leaders that earlier joins set, so atom
 * order can decide the partner.
 */
#include "mechanics3/typing/charge_groups.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <cmath>

namespace zq {

FormalChargeGroups::FormalChargeGroups(std::span<const int> elements, const AtomTyping& typing)
    : typing_(typing), atoms_(elements.size(), leftUnset)
{
    // The array starts unset, and join also writes to centres and earlier joiners, so every entry
    // needs its defaults before grouping begins.
    for (int atom = 0; atom < std::ssize(atoms_); ++atom)
        atoms_[atom] = Member{.leader = atom};

    for (int atom = 0; atom < std::ssize(atoms_); ++atom) {
        const double formal = typing.formalCharges[atom];
        const double charge = fMatch3(formal, 0) ? typing.kekuleCharges[atom] : formal;
        if (elements[atom] == element::dummy || fMatch3(charge, 0))
            continue;
        const Centre centre = std::abs(charge) > 1 ? Centre{} : findCentre(atom);
        if (centre.atom == Centre::none)
            atoms_[atom].groupCharge = charge;
        else
            join(atom, charge, centre);
    }

    // Charges near a whole number are made whole; a group without charge is left as it is.
    for (Member& member : atoms_.all())
        if (member.groupCharge != 0)
            for (double whole : {-2.0, -1.0, 1.0, 2.0})
                if (fMatch3(member.groupCharge, whole))
                    member.groupCharge = whole;
}

void FormalChargeGroups::offerPartner(Centre& partner, int atom, int candidate) const
{
    // A zero formal charge shares a sign with nothing. The first candidate is taken whatever its
    // sign; later ones must earn the place: for atom 2 with partner 9, candidate 5 wins if all
    // three are positive.
    const bool sameSign = shareSign(atom, candidate);
    if (partner.atom == Centre::none)
        partner = {candidate, sameSign};
    else if (leader(partner.atom) != partner.atom && leader(candidate) == candidate)
        partner.atom = candidate;
    else if (sameSign && (fMatch3(typing_.formalCharges[partner.atom], 0) ||
                          (atom < candidate && candidate < partner.atom && shareSign(atom, partner.atom))))
        partner = {candidate, true};
}

FormalChargeGroups::Centre FormalChargeGroups::findCentre(int atom) const
{
    const BondTable& bonds = typing_.bondTable;
    if (bonds.degree(atom) == 1)
        return {bonds.neighbours(atom)[0].atom};

    Centre partner;
    int innerNeighbours = 0;
    bool holdsChargedTerminal = false;
    for (const auto [other, type] : bonds.neighbours(atom)) {
        if (!isCovalent(type))
            continue;
        if (bonds.degree(other) == 1) {
            holdsChargedTerminal |= !fMatch3(typing_.kekuleCharges[other], 0);
        } else {
            ++innerNeighbours;
            offerPartner(partner, atom, other);
        }
    }
    // A charged terminal neighbour makes the atom its own centre: in a nitro group both N (+1) and
    // O (-1) name N.
    if (holdsChargedTerminal)
        return {atom, partner.sameSign};
    // With two or more inner neighbours a partner is set, so shareSign gets no index of -1.
    // Without a shared sign the atom stays alone, like an ammonium N among four uncharged carbons
    // that have further bonds.
    return innerNeighbours <= 1 || shareSign(atom, partner.atom) ? partner : Centre{};
}

void FormalChargeGroups::join(int atom, double charge, Centre centre)
{
    Member &member = atoms_[atom], &hub = atoms_[centre.atom];
    // The first joiner without a shared sign keeps its charge and its own leadership until another
    // arrives. A carboxylate drawn with -1 on one O and 0 on the other stays a lone -1 on that O.
    if (hub.state == State::NoGroup && !centre.sameSign) {
        hub.state = State::OneJoiner;
        hub.joiner = atom;
        member.groupCharge = charge;
        return;
    }

    member.leader = centre.atom;
    if (hub.state == State::OneJoiner) {
        Member& first = atoms_[hub.joiner];
        first.leader = centre.atom;
        hub.state = State::Merged;
        // Here the first joiner holds the group's charge, not the centre: two carboxylate oxygens
        // at -0.5 end as -1 on the first and 0 on the second, with the carbon as leader.
        if (typing_.bondTable.degree(atom) == 1 && first.groupCharge == typing_.formalCharges[hub.joiner]) {
            first.groupCharge += charge;
            return;
        }
        hub.groupCharge += first.groupCharge;
        first.groupCharge = 0;
    }
    member.groupCharge = 0;
    hub.groupCharge += charge;
}

void FormalChargeGroups::sums(std::span<const double> values, std::span<double> byLeader) const
{
    std::ranges::fill(byLeader.first(atoms_.size()), 0.0);
    for (int atom = 0; atom < std::ssize(atoms_); ++atom)
        byLeader[leader(atom)] += values[atom];
}

void FormalChargeGroups::printMembers(int first, const TypingInput& input) const
{
    const auto signMark = [&](int atom) {
        const double charge = typing_.kekuleCharges[atom];
        return charge > 0 ? "(+)" : charge < 0 ? "(-)" : "   ";
    };
    ZQ_printf("%s", signMark(first));
    for (int atom = 0; atom < std::ssize(atoms_); ++atom)
        if (atom != first && leader(atom) == leader(first))
            ZQ_printf(" %4s%s", input.label(atom), signMark(atom));
    ZQ_printf("\n");
}

void FormalChargeGroups::print(const TypingInput& input) const
{
    int number = 0;
    std::vector<bool> printed(atoms_.size());
    for (int atom = 0; atom < std::ssize(atoms_); ++atom) {
        if (fMatch3(atoms_[atom].groupCharge, 0))
            continue;
        if (number == 0)
            ZQ_printf("\n");
        ZQ_printf(" Charge Group %3d : %5.2f %4s", ++number, atoms_[atom].groupCharge, input.label(atom));
        printMembers(atom, input);
        // The charge may sit on a terminal atom, so the group is marked under its leader, which
        // the neutral pass below tests.
        printed[leader(atom)] = true;
    }
    // Summing a one per atom counts each leader's members; a centre whose only joiner still waits
    // counts 1 and is skipped.
    const std::vector<double> ones(atoms_.size(), 1);
    std::vector<double> sizes(atoms_.size());
    sums(ones, sizes);
    for (int atom = 0; atom < std::ssize(atoms_); ++atom) {
        if (leader(atom) != atom || atoms_[atom].state == State::NoGroup || sizes[atom] < 2 || printed[atom])
            continue;
        ZQ_printf(" Neutral Group %2d : %5.2f %4s", ++number, atoms_[atom].groupCharge, input.label(atom));
        printMembers(atom, input);
    }
    if (number > 0)
        ZQ_printf("\n");
}

} // namespace zq
