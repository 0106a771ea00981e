#include "ZQUtils/utils/signals.hpp"

#include "tests/support/captured_output.hpp"
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace zq::test {
namespace {

std::atomic<int> deliveries;

void countDelivery(int)
{
    ++deliveries;
}

TEST(Signals, ManyArrivalsAreDeliveredOnceAfterwards)
{
    expectInChild([] {
        signal(SIGTERM, countDelivery);
        safetySignal(SIGTERM);
        EXPECT_TRUE(isSignalSaftied(SIGTERM));
        for (int i = 0; i < 3; ++i)
            raise(SIGTERM);
        EXPECT_EQ(deliveries, 0);
        EXPECT_EQ(lastZqSig(), SIGTERM);
        EXPECT_EQ(lastZqSig(), 0);
        EXPECT_EQ(unsafetySignal(SIGTERM), 3);
        EXPECT_EQ(deliveries, 1);
        EXPECT_EQ(unsafetySignal(SIGTERM), -2);
        EXPECT_EQ(unsafetySignal(0), -1);
    });
}

TEST(Signals, TheDefaultActionIsOnlyPostponed)
{
    const ChildResult child = runInChild([] {
        safetyterm_();
        raise(SIGTERM);
        ZQ_printf("x");
        unsafetyterm_();
    });
    EXPECT_EQ(child.output, "x");
    EXPECT_EQ(child.signal, SIGTERM);
}

TEST(Signals, DeferringTwiceKeepsTheHandlerWhenAnEarlierSlotIsFree)
{
    expectInChild([] {
        signal(SIGTERM, countDelivery);
        safetySignal(SIGUSR1);
        safetySignal(SIGTERM);
        unsafetySignal(SIGUSR1);
        safetySignal(SIGTERM);
        unsafetySignal(SIGTERM);
        raise(SIGTERM);
        EXPECT_EQ(deliveries, 1);
    });
}

TEST(Signals, AHandlerThatWantsSignalInformationGetsIt)
{
    expectInChild([] {
        struct sigaction action {};
        action.sa_sigaction = [](int, siginfo_t* info, void*) { deliveries = info->si_signo; };
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGUSR1, &action, nullptr);
        safetySignal(SIGUSR1);
        raise(SIGUSR1);
        unsafetySignal(SIGUSR1);
        EXPECT_EQ(deliveries, SIGUSR1);
    });
}

TEST(Signals, SixteenCanBeDeferred)
{
    expectInChild([] {
        safetySignal(SIGKILL);
        EXPECT_FALSE(isSignalSaftied(SIGKILL));
        for (int i = 0; i < 17; ++i) {
            safetySignal(SIGRTMIN + i);
            EXPECT_EQ(isSignalSaftied(SIGRTMIN + i), i < 16);
        }
    });
}

TEST(Signals, FinishRequestsAreCounted)
{
    expectInChild([] {
        installJobSignalHandlers();
        EXPECT_EQ(outputOf([] { catchZQ_FIN(SIGUSR2); }), "\n   Finish request ignored\n\n");
        int seen = 0;
        setFinRequestCB(&seen, [](int, int count, void* data) { *static_cast<int*>(data) = count; });
        raise(SIGUSR2);
        EXPECT_EQ(seen, 2);
        EXPECT_EQ(earlyFinRequest(), 2);
    });
}

TEST(SignalsAndThreads, OverlappingSectionsHoldUntilTheLastEnds)
{
    expectInChild([] {
        signal(SIGTERM, countDelivery);
        std::optional<DeferredSignal> outer(SIGTERM);
        raise(SIGTERM);
        const auto enterAndLeave = [] {
            for (int i = 0; i < 200; ++i)
                const DeferredSignal section(SIGTERM);
        };
        const auto runWorkers = [&] {
            std::vector<std::jthread> workers;
            for (int i = 0; i < 4; ++i)
                workers.emplace_back(enterAndLeave);
        };
        runWorkers();
        EXPECT_EQ(deliveries, 0);
        outer.reset();
        EXPECT_EQ(deliveries, 1);

        runWorkers();
        EXPECT_EQ(signal(SIGTERM, SIG_DFL), countDelivery);
    });
}

} // namespace
} // namespace zq::test
