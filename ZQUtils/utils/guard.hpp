// The one place where exceptions stop: no exported function lets one reach its host.
// Only std::exception is caught, since a thread that calls pthread_exit must go on unwinding.
// Beside it, the other small habit of the exported functions: out-parameters that a host may leave out.
#pragma once

#include <zqmin/records/status.hpp>

#include <exception>
#include <span>
#include <string_view>
#include <type_traits>

namespace zq {

/// Prints what went wrong and answers the status that stands for it.
Status reportException(const std::exception& error);

/// Runs `call`, which answers a Status, an int or nothing, and gives the host's status code.
template <class Call>
int guarded(Call&& call)
{
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            return code(Status::Ok);
        } else {
            return static_cast<int>(call());
        }
    } catch (const std::exception& error) {
        return code(reportException(error));
    }
}

/// The same for a call that needs the host's `handle`; a null one is refused.
template <class Call>
int guarded(const void* handle, Call&& call)
{
    return handle ? guarded(call) : code(Status::Failed);
}

/// For functions that answer something other than a status: `onFailure` stands in after an exception.
template <class Result, class Call>
Result guardedOr(Result onFailure, Call&& call)
{
    Result result = onFailure;
    guarded([&] { result = call(); });
    return result;
}

/// Whether the host passed every one of these addresses, as a call by reference must.
template <class... Pointers>
bool allGiven(const Pointers*... pointers)
{
    return ((pointers != nullptr) && ...);
}

/// Says why `routine` refuses its call, and answers the failure status.
int refuseCall(const char* routine, const char* why);

/// Whether every one of the host's numbers is finite; if not, says which input is at fault.
bool allFinite(std::span<const double> values, std::string_view what);

/// Writes an out-parameter, unless the host passed none.
template <class Out, class Value>
void setIfGiven(Out* out, Value value)
{
    if (out)
        *out = static_cast<Out>(value);
}

} // namespace zq
