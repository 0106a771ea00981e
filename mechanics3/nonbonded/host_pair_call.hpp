// What the pair kernels' host entries share: the checks of the host's record, coordinates and arrays, and
// the loan of its charges, van der Waals table and Hessian to the record for the length of one call.
#pragma once

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/hessian/lent_hessian.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zq {

inline constexpr int refused = code(Status::Failed);

/// The record's boundary for one call: a kernel that takes its periodicity as an argument.
class BoundaryFor {
public:
    BoundaryFor(_MMFFprops& ff, Boundary boundary) : flags_(ff.runFlags2), own_(flags_.boundary())
    {
        flags_.setBoundary(boundary);
    }
    ~BoundaryFor() { flags_.setBoundary(own_); }
    BoundaryFor(const BoundaryFor&) = delete;
    BoundaryFor& operator=(const BoundaryFor&) = delete;

private:
    RunFlags2& flags_;
    Boundary own_;
};

struct HostTables;

/// The record, coordinates and derivative arrays of one call from a host.
struct HostPairCall {
    const char* routine;
    _MMFFprops* ff;
    const double* xyz;
    Derivatives level;
    bool offDiagonal; ///< the Hessian goes into the host's block Hessian, else into `diag`
    double* gradient;
    double* hessValues;
    double* diag;

    bool refuse(const char* why) const { return refuseCall(routine, why) == 0; }

    bool sound() const
    {
        if (!ff || !ff->mol)
            return refuse("no force-field record");
        if (!xyz)
            return refuse("no coordinates");
        if (level != Derivatives::None && !gradient)
            return refuse("a gradient is asked for without its array");
        if (level == Derivatives::Hessian && offDiagonal && !hessValues)
            return refuse("a Hessian is asked for without its array");
        if (level == Derivatives::Hessian && offDiagonal && !ff->hessian.map.exists())
            return refuse("the record has no block Hessian");
        if (level == Derivatives::Hessian && !offDiagonal && !diag)
            return refuse("diagonal blocks are asked for without their array");
        return allFinite({xyz, 3 * static_cast<std::size_t>(std::max(ff->nAtoms, 0))}, routine);
    }

    /// Whether every pair of `list` lies below `count`.
    bool pairsBelow(const PairList* list, int count, const char* why) const
    {
        if (!list)
            return refuse("no pair list");
        for (auto [a, b] : *list)
            if (a < 0 || b >= count)
                return refuse(why);
        return true;
    }
    bool pairsInside(const PairList* list) const
    {
        return pairsBelow(list, ff->nAtoms, "a pair with an atom outside the record");
    }

    bool energiesGiven(const double* elec, const double* vdw) const
    {
        return elec && vdw ? true : refuse("no place for the energies");
    }

    /// Runs `evaluate(xyz, gradient)` with the host's tables and Hessian in the record's place.
    template <class Evaluate>
    int run(const HostTables& tables, Evaluate evaluate) const;
};

/// The host's charges and van der Waals table; a NULL array stands for the record's own.
struct HostTables {
    const double* charges;
    const int* types;
    const double* rStar;
    const double* eps;
    const double* tail; ///< three numbers a class pair

    bool givesTable() const { return types || rStar || eps || tail; }

    bool sound(const HostPairCall& call) const
    {
        const int atoms = call.ff->nAtoms, classes = call.ff->vdw.nVdwClasses;
        if (charges && !allFinite({charges, static_cast<std::size_t>(atoms)}, call.routine))
            return false;
        if (givesTable() && classes <= 0)
            return call.refuse("the record has no van der Waals table");
        for (int a = 0; types && a < atoms; ++a)
            if (types[a] < 0 || types[a] >= classes)
                return call.refuse("a van der Waals class outside the record's table");
        for (int a = 0; a < classes; ++a)
            for (int b = a; b < classes; ++b) {
                const int k = a * classes + b;
                if ((rStar && !std::isfinite(rStar[k])) || (eps && !std::isfinite(eps[k])))
                    return call.refuse("an R* or well depth that is not finite");
                if (tail && !allFinite({tail + 3 * k, 3}, call.routine))
                    return false;
            }
        return true;
    }

    /// The record's table with the host's numbers where it gave them.
    VdwTable table(const _MMFFprops& ff) const
    {
        VdwTable lent = ff.vdw;
        const int classes = lent.nVdwClasses;
        if (types)
            lent.vdwClassOfAtom.assign(types, types + ff.nAtoms);
        for (int a = 0; a < classes; ++a)
            for (int b = a; b < classes; ++b) {
                const int k = a * classes + b;
                VdwPair pair = lent.ofClasses(a, b);
                if (rStar)
                    pair.rStar = rStar[k];
                if (eps)
                    pair.eps = eps[k];
                if (tail)
                    pair.tail = {tail[3 * k], tail[3 * k + 1], tail[3 * k + 2]};
                lent.set(a, b, pair);
            }
        return lent;
    }
};

template <class Evaluate>
int HostPairCall::run(const HostTables& tables, Evaluate evaluate) const
{
    return guarded([&] {
        const int atoms = ff->nAtoms;
        std::optional<Loan<double>> charges;
        std::optional<Swapped<VdwTable>> table;
        if (tables.charges)
            charges.emplace(ff->partialCharges, std::vector<double>(tables.charges, tables.charges + atoms));
        if (tables.givesTable())
            table.emplace(ff->vdw, tables.table(*ff));
        const auto points = asPoints(xyz, atoms);
        const std::span<Vec3> slice =
            gradient && level != Derivatives::None ? asPoints(gradient, atoms) : std::span<Vec3>{};
        if (level != Derivatives::Hessian)
            return evaluate(points, slice);
        if (offDiagonal) {
            const LentHessian hessian(ff->hessian, atoms, hessValues);
            evaluate(points, slice);
            return hessian.handBack();
        }
        std::vector<Mat3> blocks(atoms);
        for (int a = 0; a < atoms; ++a)
            blocks[a] = fromUpperTriangle(diag + 6 * a);
        const Loan<Mat3> lent(ff->hessian.midDiagBlocks, std::move(blocks));
        evaluate(points, slice);
        for (int a = 0; a < atoms; ++a)
            toUpperTriangle(lent.lent()[a], diag + 6 * a);
    });
}

} // namespace zq
