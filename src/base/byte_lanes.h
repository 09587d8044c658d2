#pragma once
// Sixteen tiles at a time for the whole-map loops: byte lanes, int32 lanes, and
// the few operations that need the processor's own instructions, each with a
// plain lane-by-lane form for processors without them (same results).
#include <cstdint>
#include <cstring>
#include <limits>

#include "base/simd.h"

#if defined(SIMD_SSE2)
#include <immintrin.h>
#endif

typedef int8_t Bytes16 __attribute__((vector_size(16)));
typedef int16_t Shorts8 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

inline Bytes16 load16(const void* at) {
    Bytes16 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline Ints4 load_ints4(const int32_t* at) {
    Ints4 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline Shorts8 load_shorts8(const int16_t* at) {
    Shorts8 v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

inline void store_ints4(int32_t* at, Ints4 v) {
    std::memcpy(at, &v, sizeof v);
}

// The first n (0..16) of sixteen ints, copied with fixed-size moves: a copy of
// a length known only at run time would be a library call.
inline void copy_first_ints(int32_t* to, const int32_t* from, int n) {
    // Written out, not as a loop, which the compiler turns back into the call.
    if (n >= 4) store_ints4(to, load_ints4(from));
    if (n >= 8) store_ints4(to + 4, load_ints4(from + 4));
    if (n >= 12) store_ints4(to + 8, load_ints4(from + 8));
    if (n == 16) store_ints4(to + 12, load_ints4(from + 12));
    int k = n & ~3;
    if (n & 2) {
        to[k] = from[k];
        to[k + 1] = from[k + 1];
        k += 2;
    }
    if (n & 1) to[k] = from[k];
}

// The first n lanes only; a whole vector is one store.
inline void store_first(void* at, Bytes16 v, int n) {
    if (n == 16)
        std::memcpy(at, &v, sizeof v);
    else
        std::memcpy(at, &v, static_cast<size_t>(n));
}

// A table of 32 bytes, looked up by lanes holding 0..31.
struct ByteTable32 {
    Bytes16 low;   // entries 0..15
    Bytes16 high;  // entries 16..31

    void set(int index, int value) {
        if (index < 16)
            low[index] = static_cast<int8_t>(value);
        else
            high[index - 16] = static_cast<int8_t>(value);
    }
};

inline Bytes16 lookup(const ByteTable32& table, Bytes16 index) {
#if defined(SIMD_SSSE3)
    // A shuffle gives 0 in a lane whose index has its top bit set: adding 0x70 with
    // saturation sets it for 16..31, subtracting 16 for 0..15.
    __m128i i = reinterpret_cast<__m128i>(index);
    __m128i low = _mm_shuffle_epi8(reinterpret_cast<__m128i>(table.low), _mm_adds_epu8(i, _mm_set1_epi8(0x70)));
    __m128i high = _mm_shuffle_epi8(reinterpret_cast<__m128i>(table.high), _mm_sub_epi8(i, _mm_set1_epi8(16)));
    return reinterpret_cast<Bytes16>(_mm_or_si128(low, high));
#else
    Bytes16 out;
    for (int k = 0; k < 16; ++k) out[k] = index[k] < 16 ? table.low[index[k]] : table.high[index[k] - 16];
    return out;
#endif
}

// A table of 16 bytes, looked up by lanes holding 0..15.
inline Bytes16 lookup16(Bytes16 table, Bytes16 index) {
#if defined(SIMD_SSSE3)
    return reinterpret_cast<Bytes16>(
        _mm_shuffle_epi8(reinterpret_cast<__m128i>(table), reinterpret_cast<__m128i>(index)));
#else
    Bytes16 out;
    for (int k = 0; k < 16; ++k) out[k] = table[index[k] & 15];
    return out;
#endif
}

// Bit k is set when lane k is negative (a true comparison lane is -1).
inline uint32_t lane_bits(Bytes16 v) {
#if defined(SIMD_SSE2)
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
    uint32_t bits = 0;
    for (int k = 0; k < 16; ++k) bits |= static_cast<uint32_t>(v[k] < 0) << k;
    return bits;
#endif
}

// Lanes 4q..4q+3, sign-extended.
template <int Q>
inline Ints4 widen(Bytes16 v) {
#if defined(SIMD_SSE4_1)
    // Lanes 4q..4q+3 moved to the bottom by a dword shuffle, which compiles to one
    // instruction where a byte shift of the whole vector did not.
    return reinterpret_cast<Ints4>(_mm_cvtepi8_epi32(_mm_shuffle_epi32(reinterpret_cast<__m128i>(v), Q * 0x55)));
#else
    return Ints4{v[4 * Q], v[4 * Q + 1], v[4 * Q + 2], v[4 * Q + 3]};
#endif
}

// Four bytes from `at`, sign-extended: one instruction that reads memory,
// where widening lanes of a vector held in a register took two.
inline Ints4 widen_at(const int8_t* at) {
#if defined(SIMD_SSE4_1)
    int32_t word;
    std::memcpy(&word, at, sizeof word);
    return reinterpret_cast<Ints4>(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(word)));
#else
    return Ints4{at[0], at[1], at[2], at[3]};
#endif
}

#if !defined(SIMD_SSE2)
// Two vectors of N lanes into one of 2N narrower lanes, each clamped to its range.
template <typename Narrow, typename Wide, int N, typename Out>
inline Out pack_saturating(Wide a, Wide b) {
    const int high = std::numeric_limits<Narrow>::max();
    const int low = std::numeric_limits<Narrow>::min();
    Out out;
    for (int k = 0; k < 2 * N; ++k) {
        int v = k < N ? a[k] : b[k - N];
        out[k] = static_cast<Narrow>(v > high ? high : (v < low ? low : v));
    }
    return out;
}
#endif

// Eight int32 lanes as int16, saturating.
inline Shorts8 pack_shorts(Ints4 a, Ints4 b) {
#if defined(SIMD_SSE2)
    return reinterpret_cast<Shorts8>(_mm_packs_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
    return pack_saturating<int16_t, Ints4, 4, Shorts8>(a, b);
#endif
}

// Sixteen int16 lanes as bytes, saturating.
inline Bytes16 pack_bytes(Shorts8 a, Shorts8 b) {
#if defined(SIMD_SSE2)
    return reinterpret_cast<Bytes16>(_mm_packs_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
#else
    return pack_saturating<int8_t, Shorts8, 8, Bytes16>(a, b);
#endif
}

// Sixteen int32 lanes as bytes, saturating.
inline Bytes16 narrow(Ints4 a, Ints4 b, Ints4 c, Ints4 d) {
    return pack_bytes(pack_shorts(a, b), pack_shorts(c, d));
}
