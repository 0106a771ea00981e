// The outcome of an engine call. The numbers are what a host, and the return-code file, see.
#pragma once

namespace zq {

/// The codes that cross folders. A code with a local meaning is a named constant beside the function
/// that answers it: `constexpr Status ringSearchRefused{111};`.
enum class [[nodiscard]] Status : int{
    Ok = 0,
    Failed = 1, ///< a bad argument, nothing to do, or an error without a code of its own
    NotConverged = 2,
    BadKeyword = 4, ///< also a force field that is not recognised
    MissingParameters = 5,
    TypingFailed = 6, ///< another force field may still serve
    OutOfMemory = 12, ///< also a table that is full
    Cancelled = 14,
    SharedMemoryRefused = 16,
    SubJobNotSubmitted = 17, ///< the first post-job of a search could not be started
    PostJobFailed = 18,      ///< the first post-job of a search failed
    SearchOfFragments = 19,  ///< a conformer search asked of a molecule in several pieces
    SearchFailed = 22,       ///< a candidate of a search could not be computed, or its list pruned
    ChiralityChanged = 21,
    DynamicsRefused = 99,
    Unsupported = -1,
};

constexpr bool failed(Status status)
{
    return status != Status::Ok;
}

/// Drops a status on purpose. `why` says why its failure does not concern the caller; a failure that does
/// is returned instead.
constexpr void ignoreStatus(Status, const char* /*why*/) {}

/// The status as it crosses the C boundary.
constexpr int code(Status status)
{
    return static_cast<int>(status);
}

} // namespace zq
