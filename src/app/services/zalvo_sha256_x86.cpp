// SHA-256 on the x86 SHA extensions. Only the functions below are compiled for those
// instructions; the dispatcher calls them only after cpuid has confirmed the CPU has them.
#include "services/zalvo_sha256.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace {

#define ZALVO_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds with the schedule words in `w` (already holding W[4g..4g+3]).
#define ZALVO_ROUNDS(w, g)                                                                         \
    do {                                                                                           \
        msg = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i *>(                  \
                                   &zalvo_sha256_detail::K[4 * (g)])));                            \
        state1 = _mm_sha256rnds2_epu32(state1, state0, msg);                                       \
        msg = _mm_shuffle_epi32(msg, 0x0E);                                                        \
        state0 = _mm_sha256rnds2_epu32(state0, state1, msg);                                       \
    } while (0)

// Four rounds on `cur`, finishing the next group's words in `next` and starting `prev`'s.
#define ZALVO_ROUNDS_SCHED(cur, prev, next, g)                                                     \
    do {                                                                                           \
        msg = _mm_add_epi32(cur, _mm_loadu_si128(reinterpret_cast<const __m128i *>(                \
                                     &zalvo_sha256_detail::K[4 * (g)])));                          \
        state1 = _mm_sha256rnds2_epu32(state1, state0, msg);                                       \
        tmp = _mm_alignr_epi8(cur, prev, 4);                                                       \
        (next) = _mm_add_epi32(next, tmp);                                                         \
        (next) = _mm_sha256msg2_epu32(next, cur);                                                  \
        msg = _mm_shuffle_epi32(msg, 0x0E);                                                        \
        state0 = _mm_sha256rnds2_epu32(state0, state1, msg);                                       \
        (prev) = _mm_sha256msg1_epu32(prev, cur);                                                  \
    } while (0)

ZALVO_SHA_TARGET void shaNiBlocks(std::uint32_t state[8], const std::uint8_t *data,
                                  std::size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    // The instructions want the state as ABEF and CDGH.
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);
    state1 = _mm_shuffle_epi32(state1, 0x1B);
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);

    __m128i msg, m0, m1, m2, m3;
    for (; count > 0; --count, data += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;

        m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data)), byteSwap);
        ZALVO_ROUNDS(m0, 0);
        m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16)),
                              byteSwap);
        ZALVO_ROUNDS(m1, 1);
        m0 = _mm_sha256msg1_epu32(m0, m1);
        m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 32)),
                              byteSwap);
        ZALVO_ROUNDS(m2, 2);
        m1 = _mm_sha256msg1_epu32(m1, m2);
        m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 48)),
                              byteSwap);

        ZALVO_ROUNDS_SCHED(m3, m2, m0, 3);
        ZALVO_ROUNDS_SCHED(m0, m3, m1, 4);
        ZALVO_ROUNDS_SCHED(m1, m0, m2, 5);
        ZALVO_ROUNDS_SCHED(m2, m1, m3, 6);
        ZALVO_ROUNDS_SCHED(m3, m2, m0, 7);
        ZALVO_ROUNDS_SCHED(m0, m3, m1, 8);
        ZALVO_ROUNDS_SCHED(m1, m0, m2, 9);
        ZALVO_ROUNDS_SCHED(m2, m1, m3, 10);
        ZALVO_ROUNDS_SCHED(m3, m2, m0, 11);
        ZALVO_ROUNDS_SCHED(m0, m3, m1, 12);
        ZALVO_ROUNDS_SCHED(m1, m0, m2, 13);
        ZALVO_ROUNDS_SCHED(m2, m1, m3, 14);
        ZALVO_ROUNDS(m3, 15);

        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }

    // Back from ABEF/CDGH to ABCD/EFGH.
    tmp = _mm_shuffle_epi32(state0, 0x1B);
    state1 = _mm_shuffle_epi32(state1, 0xB1);
    state0 = _mm_blend_epi16(tmp, state1, 0xF0);
    state1 = _mm_alignr_epi8(state1, tmp, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&state[4]), state1);
}

#undef ZALVO_ROUNDS
#undef ZALVO_ROUNDS_SCHED

bool cpuHasShaNi() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9);
    const bool sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

} // namespace

ZalvoSha256::BlockFn zalvo_sha256_detail::x86Blocks() {
    static const bool has = cpuHasShaNi();
    return has ? &shaNiBlocks : nullptr;
}

#else

ZalvoSha256::BlockFn zalvo_sha256_detail::x86Blocks() {
    return nullptr;
}

#endif
