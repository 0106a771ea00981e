// Critical sections for the engine, and the table of deferred signals behind them.
#pragma once

#include <zqmin/runtime/signals.h>

namespace zq {

/// Holds a signal back for as long as it lives. Unlike bare safetySignal calls these may overlap, also
/// across threads: the signal is delivered when the last one ends.
class DeferredSignal {
public:
    explicit DeferredSignal(int number);
    ~DeferredSignal();
    DeferredSignal(const DeferredSignal&) = delete;
    DeferredSignal& operator=(const DeferredSignal&) = delete;

private:
    int number_;
};

/// The handlers of a job program: SIGTERM, SIGUSR2 and the fatal signals.
void installJobSignalHandlers();

/// Two copies of the runtime in one process defer signals in one table.
void* signalTable();
void adoptSignalTable(void* table);

} // namespace zq
