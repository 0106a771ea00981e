// Gathers charged atoms into the groups that a chemist would see, such as a carboxylate or a nitro group,
// so that two ways of drawing one group can be recognised as the same charge.
#pragma once

#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/atom_typing.hpp>

#include <span>
#include <vector>

namespace zq {

/// Equality for formal charges, among which thirds occur.
constexpr bool fMatch3(double a, double b)
{
    return a > b - 0.001 && a < b + 0.001;
}

class FormalChargeGroups {
public:
    /// Groups the atoms by the bonds, formal charges and Kekulé charges of `typing`.
    FormalChargeGroups(std::span<const int> elements, const AtomTyping& typing);

    /// The central atom of the atom's group; the atom itself outside a group.
    int leader(int atom) const { return atoms_[atom].leader; }

    /// The charge gathered on this atom. A group's sits on its leader or on its first terminal atom.
    double& groupCharge(int atom) { return atoms_[atom].groupCharge; }

    int atomCount() const { return static_cast<int>(atoms_.size()); }

    /// For each leader, the sum of `values` over its group, into `byLeader`, which has a place for each atom.
    void sums(std::span<const double> values, std::span<double> byLeader) const;

    void print(const TypingInput& input) const;

private:
    enum class State { NoGroup, OneJoiner, Merged };

    struct Member {
        int leader = 0;
        double groupCharge = 0;
        State state = State::NoGroup; ///< of the group that it is the centre of
        int joiner = 0;
    };

    struct Centre {
        static constexpr int none = -1;
        int atom = none;
        bool sameSign = false;
    };

    bool shareSign(int a, int b) const { return typing_.formalCharges[a] * typing_.formalCharges[b] > 0; }
    void offerPartner(Centre& partner, int atom, int candidate) const;
    Centre findCentre(int atom) const;
    void join(int atom, double charge, Centre centre);
    void printMembers(int first, const TypingInput& input) const;

    const AtomTyping& typing_;
    ScratchArray<Member, 128> atoms_;
};

} // namespace zq
