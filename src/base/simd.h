#pragma once
// Which of the processor's vector instructions the vector code uses: those the
// compiler targets (BROOKVIGIL_X86_LEVEL), or none in a build with
// BROOKVIGIL_PLAIN_LANES, whose tests then check the lane-by-lane forms.
#if !defined(BROOKVIGIL_PLAIN_LANES)
#if defined(__SSE2__)
#define SIMD_SSE2 1
#endif
#if defined(__SSSE3__)
#define SIMD_SSSE3 1
#endif
#if defined(__SSE4_1__)
#define SIMD_SSE4_1 1
#endif
// Functions built for AVX2 beside their plain form, the one to run chosen at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__)
#define SIMD_AVX2_CLONES 1
#endif
#endif
