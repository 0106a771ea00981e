// The kept conformers as entries of the property dictionary, where they outlive their directories.
#pragma once

#include "mechanics3/conformer/conformer_list.hpp"

#include <zqmin/records/flags.hpp>

#include <span>

namespace zq {

/// What is gathered from the property archives of the conformers' own jobs.
enum class ResultKind { Nmr = 0, T1Energy = 1, DipolesAndCharges = 2 };
using ResultKinds = Flags<ResultKind>;

/// Stores the CONF_ keys of the occupied slots, and answers the list's count. The short form of the
/// coordinates leaves out the hydrogens on carbon at `level` 1, and those on any heavier atom at level 2.
int addConfs2PropDict(const MolList& list, const MmMolecule& m, int level, PropDict& dict, ResultKinds kinds);

struct Averages {
    double mean = 0;
    double deviation = 0;  ///< of the population
    double robustMean = 0; ///< without the outliers
    int outliers = 0;      ///< values more than three deviations from the mean
};

Averages getAvgResults(std::span<const double> values);

} // namespace zq
