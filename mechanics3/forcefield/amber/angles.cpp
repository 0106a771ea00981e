// One harmonic bend for each angle, or a spring between its ends, and three improper torsions for each
// trigonal centre that has a row.

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/builders.hpp"
#include "mechanics3/forcefield/amber/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"

namespace zq {
namespace {

using namespace amber;

// A v2 of zero stands for no match, so a row whose barrier is zero adds no improper either.
struct ImproperMatch {
    double v2 = 0;
    int wildcards = 0;
};

/// The row with the fewest wildcards.
ImproperMatch matchImproper(const AmberParameters& parameters, int centre, std::array<int, 3> outer)
{
    // Sorting makes the result independent of the order in which the neighbours come.
    std::ranges::sort(outer);
    const auto [low, mid, high] = outer;
    constexpr int x = wildcard;
    // The first hit wins, so the order runs from no wildcard to two. Outer types 9, 2, 5 are tried
    // as 2-5-9, X-5-9, X-2-9, X-2-5, X-X-2, X-X-5 and X-X-9.
    const std::array<int, 3> attempts[] = {{low, mid, high}, {x, mid, high}, {x, low, high}, {x, low, mid},
                                           {x, x, low},      {x, x, mid},    {x, x, high}};
    for (const auto& types : attempts)
        if (const double* v2 = matchOopA(parameters, types[0], types[1], centre, types[2]))
            return {*v2, static_cast<int>(std::ranges::count(types, wildcard))};
    return {};
}

// Takes the angles one at a time through add, then needs one call of finish, without which the 1-3
// springs never reach the term list. Bends and impropers go there at once.
class AngleBuilder {
public:
    AngleBuilder(const AmberParameters& parameters, const FieldBuild& build)
        : parameters_(parameters), build_(build), terms_(build.ff.terms), centres_(build)
    {
    }

    Status add(const AngleAtoms& angle)
    {
        const std::optional<Spring> spring = springFor(angle);
        if (!spring)
            return Status::TypingFailed;
        // A negative k marks a row for a spring between the end atoms: its size is the force
        // constant and x0 is a length, not an angle in degrees.
        if (spring->k < 0)
            springs13_.push_back(
                {{{angle.atoms[0], angle.atoms[2]}}, -spring->k / kcalPerStretchK, spring->x0});
        else
            terms_.harmonicBends.push_back({angle, toRadians(spring->x0), spring->k / fileUnitsPerBendK});
        if (const std::optional<OutOfPlane> centre = centres_.claim(angle))
            addImpropers(*centre);
        return Status::Ok;
    }

    void finish()
    {
        terms_.stretches.insert(terms_.stretches.end(), springs13_.begin(), springs13_.end());
        if (build_.mol.messageLevel() >= 3) {
            listBends(build_, springs13_);
            listImpropers(build_, wildcardsOfImproper_);
        }
    }

private:
    // The row comes first. A term that may lack one gets k = 0 at its present angle, so it becomes
    // a bend without energy; otherwise the message names the types and the caller stops.
    std::optional<Spring> springFor(const AngleAtoms& angle) const
    {
        const auto [i, j, k] = angle.atoms;
        const int ti = build_.type(i), tj = build_.type(j), tk = build_.type(k);
        if (const Spring* row = angMatchA(parameters_, ti, tj, tk))
            return *row;
        if (mayLackRow(build_, RunFlag::DefZero, angle.atoms))
            return Spring{0, build_.degreesAt(i, j, k)};
        ZQ_printf("Unable to find angle rule for %s-%s-%s (%d,%d,%d)\n", parameters_.nameOf(ti).c_str(),
                  parameters_.nameOf(tj).c_str(), parameters_.nameOf(tk).c_str(), ti, tj, tk);
        return std::nullopt;
    }

    /// Each outer atom is the last in turn, so that the energy does not depend on their order.
    void addImpropers(const OutOfPlane& site)
    {
        const int centre = site.atoms[1];
        const std::array outer{site.atoms[0], site.atoms[2], site.atoms[3]};
        const ImproperMatch match =
            matchImproper(parameters_, build_.type(centre),
                          {build_.type(outer[0]), build_.type(outer[1]), build_.type(outer[2])});
        if (match.v2 == 0)
            return;
        for (int last = 0; last < 3; ++last) {
            // The indices go round in a circle: last 0 takes 1 and 2, last 1 takes 2 and 0, last 2
            // takes 0 and 1. The first two atoms of the chain are both outer ones with no bond
            // between them, hence noStretch.
            const int first = (last + 1) % 3, second = (last + 2) % 3;
            const ChainAtoms chain{{{outer[first], outer[second], centre, outer[last]}},
                                   {noStretch, site.stretches[second], site.stretches[last]}};
            terms_.impropers.push_back({chain, {0, match.v2, 0, 0}});
            wildcardsOfImproper_.push_back(match.wildcards);
        }
    }

    const AmberParameters& parameters_;
    const FieldBuild& build_;
    BondedTerms& terms_;
    TrigonalCentres centres_;
    std::vector<Stretch> springs13_;
    // Entry n belongs to improper n of the term list, so the two are pushed together and the list
    // has to be empty when the builder starts.
    std::vector<int> wildcardsOfImproper_;
};

} // namespace

Status famberb3(const AmberParameters& parameters, FieldBuild& build)
{
    AngleBuilder builder(parameters, build);
    Status status = Status::Ok;
    forEachAngle(build, [&](const AngleAtoms& angle) {
        // The walk goes on after a failure, so this test skips the remaining angles and keeps the
        // first status.
        if (!failed(status))
            status = builder.add(angle);
    });
    if (!failed(status))
        builder.finish();
    return status;
}

} // namespace zq
