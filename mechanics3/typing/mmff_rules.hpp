// The MMFF94 typing rules that a parameter file can extend. A new MmffRules holds the built-in ones; the
// file's reader appends its SYMB, HDEF and AROM lines, and from then on the rules are only read.
#pragma once

#include "mechanics3/typing/rule_table.hpp"

#include <zqmin/records/status.hpp>
#include <zqmin/records/type_props.hpp>

#include <cstddef>
#include <string_view>
#include <vector>

namespace zq {

/// Where an atom of an aromatic five-ring stands, seen from the atom that gives the lone pair.
enum class RingPosition : int { Any = 0, LonePair = 1, Alpha = 2, Beta = 3, NoLonePair = 4 };

enum class RingCondition : int { None = 0, FiveTrigonalCarbons = 1, WholeRingOnLigandPoint = 2 };

/// Gives an atom of an aromatic ring its type. The last descriptor that fits is taken.
struct AromaticDescriptor {
    TypeName pattern; ///< the atom's name so far; five characters count, and "*" stands for any rest
    int element = 0;
    int ringSize = 0;
    RingPosition position = RingPosition::Any;
    int cationRing = 0;
    int anionRing = 0;
    RingCondition condition = RingCondition::None;
    TypePattern row; ///< the new type
};

struct MmffRules {
    MmffRules();

    /// Reads a data line of an AROM section, which may name any rule of the open section: so append the SYMB
    /// lines first. TypingFailed after a message.
    Status readAromaticDescriptor(std::string_view line);

    RuleTable genTypeMap;
    HydrogenRules hTypeMap;
    std::vector<AromaticDescriptor> aromD;

    /// The positions in aromD of the descriptors for rings of `ringSize` and atoms of `element`, in order;
    /// null when descriptors were added to aromD other than by readAromaticDescriptor.
    const std::vector<int>* aromaticDescriptors(int ringSize, int element) const;

private:
    struct DescriptorGroup {
        int ringSize = 0, element = 0;
        std::vector<int> positions;
    };

    void indexDescriptor(std::size_t position);

    std::vector<DescriptorGroup> descriptorGroups_;
    std::size_t indexedDescriptors_ = 0;
};

/// The usual symbol of an MMFF type; "?" for a number that no rule gives or that `aProps` does not reach.
TypeName getMMFFtypeName(int type, const MmffRules& rules, const TypeTable& aProps);

} // namespace zq
