// A force field's heavy-atom rules. Three parts are applied in turn, each with its own rules for C, O, N, S,
// P and the halogens; the first goes by bonds, the later ones by the types that neighbours have been given.
// The open section after them is for any element, and takes the templates of a parameter file.
#pragma once

#include "mechanics3/typing/pattern_index.hpp"
#include "mechanics3/typing/pattern_matcher.hpp"
#include "mechanics3/typing/rule_memo.hpp"
#include "mechanics3/typing/type_pattern.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zq {

class RuleTable {
public:
    static constexpr int partCount = 3;

    /// `builtIn` is divided by marker rows and has no end-of-table row.
    explicit RuleTable(std::span<const TypePattern> builtIn);

    /// False, after a message quoting `line`, when the table is full.
    bool append(const TypePattern& row, std::string_view line);

    std::span<const TypePattern> rows() const { return rows_; }
    /// The filterOf() of each of rows().
    std::span<const RuleFilter> filters() const { return filters_; }
    std::span<const TypePattern> openSection() const { return rows().subspan(openRow_); }
    /// Changes whenever a row is added.
    std::uint64_t stamp() const { return stamp_; }

    /// Whether the three parts have rules for atomic number `z`.
    static bool hasSections(int z)
    {
        using namespace zq::element;
        constexpr std::uint64_t classed =
            std::uint64_t{1} << C | std::uint64_t{1} << O | std::uint64_t{1} << N | std::uint64_t{1} << S |
            std::uint64_t{1} << P | std::uint64_t{1} << F | std::uint64_t{1} << Cl | std::uint64_t{1} << Br |
            std::uint64_t{1} << I;
        return z >= 0 && z < 64 && (classed >> z & 1) != 0;
    }

    /// The rules for `element` in part 0, 1 or 2; none for an element that has no class.
    std::span<const TypePattern> section(int part, int element) const;

    /// The positions in rows() of the rules of section(part, element) that an atom of `element` with
    /// `bondCount` bonds may match.
    std::span<const int> sectionCandidates(int part, int element, int bondCount) const;

    /// The positions in rows() of the rules of the open section that such an atom may match.
    std::span<const int> openCandidates(int element, int bondCount) const
    {
        return openIndex_.candidates(element, bondCount);
    }

    /// Whether a rule of the part reads types; if none does, what the part finds for an atom depends on its
    /// bonds alone.
    bool readsTypes(int part) const { return readsTypes_[static_cast<std::size_t>(part)]; }

    /// The same two for an atom of this profile: rules of exact counts other than the atom's are left out.
    std::span<const int> sectionCandidates(int part, const AtomProfile& atom) const;
    std::span<const int> openCandidates(const AtomProfile& atom) const
    {
        return openCandidates(atom.element, atom.bondCount, atom.counts);
    }
    /// The same for an atom of these counts, its packedCounts().
    std::span<const int> openCandidates(int element, int bondCount, std::uint64_t counts) const
    {
        return openIndex_.candidates(element, bondCount, counts);
    }

private:
    static constexpr int classCount = 6;

    struct Range {
        std::size_t first = 0, count = 0;
    };

    void indexRows();
    void indexOpenRow(std::size_t row);

    std::vector<TypePattern> rows_;
    std::vector<RuleFilter> filters_;
    std::array<std::array<Range, classCount>, partCount> sections_{};
    std::size_t openRow_ = 0;
    std::array<std::array<PatternIndex, classCount>, partCount> sectionIndex_{};
    std::array<bool, partCount> readsTypes_{};
    PatternIndex openIndex_;
    bool openClosed_ = false;
    std::uint64_t stamp_ = nextRuleStamp();
};

/// Rules for hydrogens, which describe the atom that the hydrogen is bonded to.
class HydrogenRules {
public:
    explicit HydrogenRules(std::span<const TypePattern> builtIn);

    /// False, after a message quoting `line`, when the table is full.
    bool append(const TypePattern& row, std::string_view line);

    std::span<const TypePattern> rows() const { return rows_; }
    /// The filterOf() of each of rows().
    std::span<const RuleFilter> filters() const { return filters_; }
    /// Changes whenever a row is added.
    std::uint64_t stamp() const { return stamp_; }
    /// Whether a rule reads the types of the partner's neighbours, which typing its hydrogens changes.
    bool readsNeighbourTypes() const { return readsNeighbourTypes_; }

    /// The last rule that fits the atom a hydrogen is bonded to, as zq::lastMatch() finds it over rows();
    /// `profile` is the atom's.
    const TypePattern* lastMatch(Signatures signatures, int atom, const AtomProfile& profile) const;

private:
    void take(const TypePattern& row);

    std::vector<TypePattern> rows_;
    std::vector<RuleFilter> filters_;
    PatternIndex byElement_;      ///< of the rules that do not go by the atom's type alone
    std::vector<int> lastOfType_; ///< by type, the last rule that fits exactly the atoms of that type; or -1
    std::uint64_t stamp_ = nextRuleStamp();
    bool readsNeighbourTypes_ = false;
};

} // namespace zq
