// Marks the few loops that pay for wide vector units. Such a function is compiled several times, and the
// loader picks the version that the processor can run, so one binary serves every machine.
#pragma once

// The thread sanitizer is not yet set up when the loader makes its choice. ZQ_NO_VECTOR_CLONES builds the
// plain code only, as a machine without the wider units runs it.
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) &&       \
    !defined(ZQ_NO_VECTOR_CLONES)
#define ZQ_WIDE_VECTORS __attribute__((target_clones("fma", "default")))
/// For loops that also move numbers between the lanes of a register, which AVX2 does in one instruction
/// and AVX in two. The arithmetic, fused multiply-adds included, is that of ZQ_WIDE_VECTORS.
#define ZQ_LANE_VECTORS __attribute__((target_clones("arch=x86-64-v3", "default")))
/// For a function of ZQ_LANE_VECTORS written twice, once for its wide lanes and once for the plain machine's
/// registers of two numbers: the two carry ZQ_LANE_VERSION and ZQ_PLAIN_VERSION.
#define ZQ_LANE_VERSIONS 1
#define ZQ_LANE_VERSION __attribute__((target("arch=x86-64-v3")))
#define ZQ_PLAIN_VERSION __attribute__((target("default")))
/// Declares such a function: its two versions where there are two, else the one.
#define ZQ_LANE_VERSIONED(...)                                                                               \
    ZQ_LANE_VERSION __VA_ARGS__;                                                                             \
    ZQ_PLAIN_VERSION __VA_ARGS__
/// For loops whose wide version must give the plain code's bits: four lanes, without fused multiply-adds.
#define ZQ_EXACT_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
/// For loops down long columns of numbers, which also fill eight lanes.
#if defined(ZQ_NO_AVX512_CLONES)
#define ZQ_WIDEST_VECTORS ZQ_WIDE_VECTORS
#else
#define ZQ_WIDEST_VECTORS __attribute__((target_clones("avx512f", "fma", "default")))
#endif
#else
#define ZQ_WIDE_VECTORS
#define ZQ_LANE_VECTORS
#define ZQ_LANE_VERSIONS 0
#define ZQ_LANE_VERSIONED(...) __VA_ARGS__
#define ZQ_EXACT_WIDE_VECTORS
#define ZQ_WIDEST_VECTORS
#endif
