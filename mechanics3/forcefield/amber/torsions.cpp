// One torsion for each chain of four atoms whose row has a barrier; the chain's ends are a 1-4 pair either
// way.

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/builders.hpp"
#include "mechanics3/forcefield/amber/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/ring_queries.hpp"

namespace zq {
namespace {

using namespace amber;

const Fourier* matchTorsion(const AmberParameters& parameters, const std::array<int, 4>& types)
{
    // The canonical order puts the lower inner type first, and stored wildcard rows follow the
    // same rule, so the second lookup needs no reordering. Types 5-3-2-7 are tried as 7-2-3-5 and
    // then as X-2-3-X. A row with a wildcard at one end only is not tried.
    const auto [a, b, c, d] = canonicalTorsion(types);
    const Fourier* own = findRow(parameters.torsions, a, b, c, d);
    return own ? own : findRow(parameters.torsions, wildcard, b, c, wildcard);
}

Status addTorsion(const AmberParameters& parameters, const FieldBuild& build, const ChainAtoms& chain)
{
    const auto [i, j, k, l] = chain.atoms;
    const Fourier* row =
        matchTorsion(parameters, {build.type(i), build.type(j), build.type(k), build.type(l)});
    if (!row) {
        // Where the run may do without the row, the chain simply gets no torsion and the build
        // goes on.
        if (mayLackRow(build, RunFlag::DefZero, chain.atoms))
            return Status::Ok;
        const auto name = [&](int atom) { return parameters.nameOf(build.type(atom)); };
        ZQ_printf(" Unable to find torsion parameter for %s-%s-%s-%s\n", name(i).c_str(), name(j).c_str(),
                  name(k).c_str(), name(l).c_str());
        return Status::TypingFailed;
    }
    const auto [constant, v1, v2, v3, v4] = *row;
    // A row whose four coefficients are all 0 adds neither a term nor its constant.
    if (v1 != 0 || v2 != 0 || v3 != 0 || v4 != 0) {
        build.ff.terms.torsions.push_back({chain, {v1, v2, v3, v4}});
        build.ff.terms.torsionOffsetSum += constant;
    }
    return Status::Ok;
}

} // namespace

Status famberb4(const AmberParameters& parameters, FieldBuild& build)
{
    // The 1-3 springs follow the bonds in the stretch list.
    const int bondCount = countTerms(build).bonds;
    Status status = Status::Ok;
    for (int central = 0; central < bondCount; ++central) {
        const auto [j, k] = build.ff.terms.stretches[central].atoms;
        if (build.bond(j, k) == BondType::None)
            continue;
        forEachTorsionAbout(build, central, [&](const ChainAtoms& chain, BondType ij, BondType kl) {
            // The walk has no way to stop early, so after a failure the remaining chains are
            // passed over and the first error is the one returned.
            if (failed(status) || !carriesTorsion(ij) || !carriesTorsion(kl))
                return;
            const auto [a, b, c, d] = chain.atoms;
            // Noted before the row is looked up, so the ends are a 1-4 pair even if the chain
            // yields no term.
            notePair14(build, chain, ringsOfPath(build.ff.rings, {a, b, c, d}));
            status = addTorsion(parameters, build, chain);
        });
    }
    if (failed(status))
        return status;
    // Pairs arrive in the order of the walk, so they are sorted once all have been gathered.
    build.ff.pairs14().sort();
    sampleTorsions(build);
    if (build.mol.printLevel >= 3)
        amber::listTorsions(build);
    return Status::Ok;
}

} // namespace zq
