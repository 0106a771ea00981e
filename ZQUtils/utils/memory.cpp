// Memory for numerical code that counts in 8-byte words and takes its arguments by reference.

#include "ZQUtils/utils/exit.hpp"

#include <zqmin/runtime/system.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t wordBytes = 8;

// Sizes in words.
constexpr int kibibyte = 1024 / wordBytes;
constexpr int mebibyte = 1024 * kibibyte;
constexpr int gibibyte = 1024 * mebibyte;

constexpr std::int64_t triangle(std::int64_t n)
{
    return n * (n + 1) / 2;
}

} // namespace

void do_bzero_(const int* byteCount, void* buffer)
{
    if (byteCount && buffer && *byteCount > 0)
        std::memset(buffer, 0, *byteCount);
}

void dobzero_(const int* byteCount, void* buffer)
{
    do_bzero_(byteCount, buffer);
}

void do_bzero__(const int* byteCount, void* buffer)
{
    do_bzero_(byteCount, buffer);
}

// Widens the count before it multiplies, since 300,000,000 words are 2.4 billion bytes, too many
// for an int. The block's contents are not set.
void* memget_(const int* words)
{
    return words && *words >= 0 ? std::malloc(std::size_t(*words) * wordBytes) : nullptr;
}

void* memgetdbg_(const int* words)
{
    return memget_(words);
}

// Zero words give null before memget_ is asked, so an empty request does not count as a failure. A
// negative count does, and ends in exitZQc when *stop is 1.
void* memgrab_(const int* words, const char* /*name*/, const int* stop)
{
    if (!words || *words == 0)
        return nullptr;
    void* block = memget_(words);
    if (!block && stop && *stop == 1)
        exitZQc(zq::exitStatus::allocationFailed, "Memory allocation failed");
    return block;
}

// Takes the address of the caller's pointer and leaves that pointer as it was, so the caller must
// not use or free it again.
int memfre_(void* const* block)
{
    if (block)
        std::free(*block);
    return 0;
}

int komemq_()
{
    return 0;
}

// Physical memory in words, held to the largest int. If sysconf fails with -1, the caller's own
// positive count is the answer, or else 62,914,560 words.
int readmaxmemory_(const int* words)
{
    const std::int64_t pages = sysconf(_SC_PHYS_PAGES);
    const std::int64_t pageWords = sysconf(_SC_PAGESIZE) / wordBytes;
    if (pages > 0 && pageWords > 0)
        return static_cast<int>(std::min<std::int64_t>(pages * pageWords, std::numeric_limits<int>::max()));
    return words && *words > 0 ? *words : 480 * mebibyte;
}

// Tries one size after another until the words run out. Ten functions make 55 pairs, which need
// 1540 + 110 = 1650 words, so any smaller count, zero and negatives included, gives 9. An answer
// of 301 means that even 300 functions fit.
int maxbfnc(int words)
{
    constexpr int smallestBasis = 10, largestBasis = 300;
    for (int functions = smallestBasis; functions <= largestBasis; ++functions) {
        const std::int64_t pairs = triangle(functions);
        if (words < triangle(pairs) + 2 * pairs)
            return functions - 1;
    }
    return largestBasis + 1;
}

int maxbfn_(const int* words)
{
    constexpr int noWords = -1;
    return words ? maxbfnc(*words) : noWords;
}

void printMemFactors()
{
    for (const int size : {64, 128, 256, 512})
        std::printf("%4d Kb -> %d \n", size, maxbfnc(size * kibibyte));
    for (int size = 1; size <= 512; size *= 2)
        std::printf("%4d Mb -> %d \n", size, maxbfnc(size * mebibyte));
    // 8 GiB are 1,073,741,824 words, more than the 1,019,374,125 that 300 functions need, so the
    // last line prints 301.
    for (const int size : {1, 2, 4, 6, 7, 8})
        std::printf("%4d Gb -> %d \n", size, maxbfnc(size * gibibyte));
    std::printf("256-32 ->> %d \n", maxbfnc((256 - 32) * mebibyte));
    std::printf("256-48 ->> %d \n", maxbfnc((256 - 48) * mebibyte));
    std::printf("256-48*2>> %d \n", maxbfnc((256 - 48) * 2 * mebibyte));
    std::printf("256-48/2>> %d \n", maxbfnc((256 - 48) / 2 * mebibyte));
    std::printf("256-64 ->> %d \n", maxbfnc((256 - 64) * mebibyte));
}

void printmemfactors_()
{
    printMemFactors();
}
