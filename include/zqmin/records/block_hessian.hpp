// The sparse Hessian that all energy terms add to: a 3 x 3 block for each atom, and one for each pair of
// atoms that is close enough to matter. Units are kcal/mol/A^2.
#pragma once

#include <zqmin/records/energy.hpp>
#include <zqmin/records/pair_list.hpp>
#include <zqmin/records/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq {

/// Why a pair has a block. The preconditioner takes the blocks up to a chosen class.
enum class HessPairClass : std::uint8_t { Bonded = 1, Other = 3, Touch = 4, OneFour = 5, Near = 6, Mid = 7 };

/// Which blocks exist, in compressed rows. A pair's block belongs to the row of its lower atom.
struct HessMap {
    std::vector<int> hessRowStart; ///< atom i's blocks are [start[i], start[i + 1]); empty: no Hessian
    std::vector<int> hessNbrs;     ///< by block: the higher atom, ascending within a row
    std::vector<HessPairClass> hessPairClass; ///< by block
    /// Counts the rebuilds, so that whatever is derived from the map can tell that it is out of date.
    unsigned version = 0;

    bool exists() const { return !hessRowStart.empty(); }
    int hessBlockCount() const { return static_cast<int>(hessNbrs.size()); }
    /// Where the couplings of a pair without a block are dropped. Never read.
    int scratchBlock() const { return hessBlockCount(); }

    /// What tells one state of a map from another for whatever is derived from it: the version, which every
    /// rebuild raises, and the arrays, which a map put in place of another does not share.
    struct Source {
        unsigned version = 0;
        const int* rowStart = nullptr;
        const int* partners = nullptr;
        std::size_t rows = 0, blocks = 0;
        friend bool operator==(const Source&, const Source&) = default;
    };
    Source source() const
    {
        return {version, hessRowStart.data(), hessNbrs.data(), hessRowStart.size(), hessNbrs.size()};
    }
};

struct BlockHessian {
    int hessPairLevel = 7; ///< 5: blocks up to the touching pairs; 6: also the near; 7: also the mid-range
    int pcgClassLevel = 6; ///< the highest HessPairClass in the preconditioner
    PairList hessPairs;
    HessMap map;
    bool mapIsStale = false; ///< the terms or pair classes changed: see refreshHessMap

    std::vector<Mat3> diagonal; ///< by atom, symmetric
    /// By block, and the scratch block last. Rows are the lower atom's coordinates, columns the higher's.
    std::vector<Mat3> offDiagonal;

    /// By atom: what the listed pairs without a block of their own add to the diagonal.
    std::vector<Mat3> midDiagBlocks;
    /// The same for the far class, one region of N blocks; on a grid, one region for each NbClass.
    std::vector<Mat3> farDiagBlocks;

    /// Grid only: the blocks of the pairs inside each charge group, in regions of `groupPairCount`.
    std::vector<Mat3> groupBlocks;
    std::vector<int> groupBlockStart; ///< by group: its first pair, -1 for a single atom
    int groupPairCount = 0;

    /// Cut-off grid only: the near and touching pairs of charge groups in compressed rows, with their blocks.
    struct GridPairs {
        struct Entry {
            int group = 0;
            int firstBlock = 0;
            bool touch = false;
        };
        std::vector<int> rowGroup, rowStart;
        std::vector<Entry> entries;
        std::vector<Mat3>
            blocks; ///< for each entry, one for every atom of the row's group with every one of its own
    } gridPairs;
};

} // namespace zq
