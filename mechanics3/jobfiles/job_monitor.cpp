// The file "_inuse", in which a job and its sub-jobs tell a job monitor what they are doing.

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/replace_file.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"

#include <zqmin/sub_jobs.h>

#include <sys/sem.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

int zq_inuse_semid = -1;

namespace zq {
namespace {

using Value = std::optional<std::string>;
using std::chrono::microseconds;

constexpr int failure = -1, noSemaphore = -1;
constexpr char semaphoreVariable[] = "KORV_INUSE_SEMID";
constexpr std::string_view nameKey = "Name:", startTimeKey = "StartTime:", cpuTimeKey = "CpuTime:",
                           analysisKey = "Analysis:";
constexpr long long microsecondsPerSecond = 1'000'000;

/// Taken after the semaphore, which a host may already hold when it calls.
constinit std::mutex rewriteLock;

std::atomic_ref<int> semaphoreId()
{
    return std::atomic_ref(zq_inuse_semid);
}

int operateSemaphore(std::span<sembuf> operations)
{
    if (semaphoreId() == noSemaphore)
        semaphoreId() =
            std::max(leadingInt(textOf(std::getenv(semaphoreVariable))).value_or(noSemaphore), noSemaphore);
    const int id = semaphoreId();
    while (id != noSemaphore && semop(id, operations.data(), operations.size()) != 0)
        if (errno != EINTR)
            return failure;
    return 0;
}

std::string monitorPath(std::string_view directory)
{
    return std::string(directory) + "/_inuse";
}

std::string_view trimmedOrNull(std::string_view text)
{
    return trim(text).empty() ? "NULL" : trim(text);
}

Value valueOf(std::string_view directory, std::string_view key)
{
    File file(monitorPath(directory), "r");
    for (std::string line; file.readLine(line);)
        if (startsWithIgnoreCase(trimLeft(line), key))
            return std::string(trimmedOrNull(trimLeft(line).substr(key.size())));
    return std::nullopt;
}

/// The file's text with one line for `key`, where its first one stood; without a value, with none.
std::string withLine(std::string_view old, std::string_view key, Value value)
{
    std::string text;
    const auto placeValue = [&] {
        if (value)
            text.append(key).append(" ").append(*value).append("\n");
        value.reset();
    };
    while (!old.empty()) {
        if (const std::string_view line = trimmedOrNull(takeLine(old)); startsWithIgnoreCase(line, key))
            placeValue();
        else
            text.append(line).append("\n");
    }
    placeValue();
    return text;
}

enum class Semaphore { Take, HeldByCaller };

/// Gives `key` the value that `change` makes of the present one.
template <class Change>
int rewrite(const char* directory, std::string_view key, Change change, Semaphore semaphore = Semaphore::Take)
{
    if (!directory || (semaphore == Semaphore::Take && lockInuseSemaphore() != 0))
        return failure;
    const bool done = guardedOr(false, [&] {
        const std::lock_guard lock(rewriteLock);
        const std::string path = monitorPath(directory);
        const std::string text =
            withLine(readWholeFile(path).value_or(""), key, change(valueOf(directory, key)));
        return replaceFile(path, text, path + ".tmp");
    });
    if (semaphore == Semaphore::Take)
        releaseInuseSemaphore();
    return done ? 0 : failure;
}

int setLine(const char* directory, std::string_view key, const char* value)
{
    return rewrite(directory, key, [&](const Value&) { return Value(textOf(value)); });
}

/// Both halves of "seconds.microseconds" are integers.
microseconds parseTime(const std::string& text)
{
    long long seconds = 0, fraction = 0;
    scanText(text.c_str(), "%12lld.%12lld", &seconds, &fraction);
    return microseconds(seconds * microsecondsPerSecond + fraction);
}

microseconds toDuration(const timeval& time)
{
    return microseconds(time.tv_sec * microsecondsPerSecond + time.tv_usec);
}

timeval toTimeval(microseconds time)
{
    return {.tv_sec = time.count() / microsecondsPerSecond, .tv_usec = time.count() % microsecondsPerSecond};
}

std::string timeText(const timeval& time)
{
    return strprintf("%lld.%.6lld", static_cast<long long>(time.tv_sec),
                     static_cast<long long>(time.tv_usec));
}

/// Keeps `answer` for the caller: until the thread's next answer, or, once the thread has begun to destroy
/// what it keeps (a host reading the monitor from a static destructor), for the rest of the process.
const char* keptAnswer(std::string answer)
{
    if (!threadKeepsGone) {
        thread_local KeptByThread<std::string> kept;
        kept.assign(std::move(answer));
        return kept.c_str();
    }
    static std::mutex lock;
    static auto* const lateAnswers = new std::set<std::string>;
    const std::lock_guard hold(lock);
    return lateAnswers->insert(std::move(answer)).first->c_str();
}

const char* lastingValue(const char* directory, std::string_view key)
{
    return guardedOr("", [&] { return keptAnswer(valueOf(textOf(directory), key).value_or("")); });
}

int readTime(const char* directory, std::string_view key, timeval* time)
{
    if (!time)
        return 0;
    *time = {};
    return guardedOr(0, [&] {
        const Value value = valueOf(textOf(directory), key);
        if (value)
            *time = toTimeval(parseTime(*value));
        return value ? 1 : 0;
    });
}

} // namespace
} // namespace zq

using namespace zq;

int createInuseSemaphore()
{
    const int id = semaphoreId() == noSemaphore ? semget(IPC_PRIVATE, 1, IPC_CREAT | 0644) : noSemaphore;
    if (id == noSemaphore)
        return failure;
    semaphoreId() = id;
    char text[16];
    formatInto(text, "%d", id);
    return setenv(semaphoreVariable, text, 1);
}

int removeInuseSemaphore()
{
    const int id = semaphoreId().exchange(noSemaphore);
    if (id == noSemaphore)
        return failure;
    unsetenv(semaphoreVariable);
    return semctl(id, 0, IPC_RMID);
}

int lockInuseSemaphore()
{
    sembuf waitAndTake[] = {{.sem_num = 0, .sem_op = 0, .sem_flg = 0},
                            {.sem_num = 0, .sem_op = 1, .sem_flg = SEM_UNDO}};
    return operateSemaphore(waitAndTake);
}

int releaseInuseSemaphore()
{
    sembuf giveBack[] = {{.sem_num = 0, .sem_op = -1, .sem_flg = SEM_UNDO | IPC_NOWAIT}};
    return operateSemaphore(giveBack);
}

int updateInuseKeyValue(const char* directory, const char* key, const char* value)
{
    return key ? guardedOr(failure, [&] { return setLine(directory, std::string(key) + ':', value); })
               : failure;
}

int appendInuseName(const char* directory, const char* name)
{
    return setLine(directory, nameKey, name);
}

int updateInuseAnalysis(const char* directory, const char* text)
{
    return setLine(directory, analysisKey, text);
}

int clearInuseAnalysis(const char* directory)
{
    return rewrite(directory, analysisKey, [](const Value&) { return Value(); });
}

int updateMonitorAnalysisString(const char* text)
{
    return guardedOr(failure, [&] { return updateInuseAnalysis(pathOf("BASE").c_str(), text); });
}

int appendInuseStartTime(const char* directory)
{
    timeval now;
    if (gettimeofday(&now, nullptr) != 0)
        return failure;
    return rewrite(directory, startTimeKey, [&](const Value& old) { return old.value_or(timeText(now)); });
}

int updateInuseCpuTime(const char* directory, const struct rusage* usage)
{
    if (!usage)
        return failure;
    timeval time = toTimeval(toDuration(usage->ru_utime) + toDuration(usage->ru_stime));
    return updateInuseCpuTimeTV(directory, &time, 1);
}

int updateInuseCpuTimeTV(const char* directory, struct timeval* time, int lock)
{
    const auto add = [&](const Value& old) {
        *time = toTimeval(parseTime(old.value_or("")) + toDuration(*time));
        return timeText(*time);
    };
    return time ? rewrite(directory, cpuTimeKey, add, lock ? Semaphore::Take : Semaphore::HeldByCaller)
                : failure;
}

int mergeInuseCpuTime(const char* parentDirectory, const char* childDirectory)
{
    if (lockInuseSemaphore() != 0)
        return failure;
    timeval time;
    const int status =
        checkInuseCpuTime(childDirectory, &time) ? updateInuseCpuTimeTV(parentDirectory, &time, 0) : 0;
    releaseInuseSemaphore();
    return status;
}

const char* checkInuseAnalysis(const char* directory)
{
    return lastingValue(directory, analysisKey);
}

const char* checkInuseName(const char* directory)
{
    return lastingValue(directory, nameKey);
}

int checkInuseTime(const char* directory, const char* key, struct timeval* time)
{
    return readTime(directory, textOf(key), time);
}

int checkInuseStartTime(const char* directory, struct timeval* time)
{
    return readTime(directory, startTimeKey, time);
}

int checkInuseCpuTime(const char* directory, struct timeval* time)
{
    return readTime(directory, cpuTimeKey, time);
}

void trimWhiteSpace(char* line)
{
    if (!line)
        return;
    const std::string_view trimmed = trimmedOrNull(line);
    std::char_traits<char>::move(line, trimmed.data(), trimmed.size());
    line[trimmed.size()] = '\0';
}

int getZQParameter(const char* name)
{
    const char* value = textOf(name) == "JobMaxDiskGB"     ? std::getenv("KORV_TOTAL_DISK")
                        : textOf(name) == "JobMaxMemoryMB" ? std::getenv("KORV_TOTAL_MEMORY")
                                                           : nullptr;
    return value ? static_cast<int>(std::clamp<long>(std::strtol(value, nullptr, 0), INT_MIN, INT_MAX)) : 0;
}
