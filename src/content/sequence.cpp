// Random letters, many at a time, and quality strings of runs and a tail,
// written into the window.
#include "content/sequence.hpp"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define MAP_BASES_AVX2 1
#endif

namespace {

constexpr char RUN_FIRST = ':';   // runs: Phred 25 to 39
constexpr std::uint32_t RUN_CHOICES = 15;
constexpr char TAIL_FIRST = '0';  // tail: Phred 15 to 39
constexpr std::uint32_t TAIL_CHOICES = 25;
constexpr std::uint64_t TAIL_LENGTH = 4;

// Fills [p, p + n) with ch, sixteen bytes at a time and past the end up to
// 64 bytes at least: the first 64 are stored whatever n is, which spares
// short runs a loop whose count the processor cannot predict.
inline void fill_run(char* p, char ch, std::uint64_t n) {
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(ch);
    auto* q = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(q, pattern);
    _mm_storeu_si128(q + 1, pattern);
    _mm_storeu_si128(q + 2, pattern);
    _mm_storeu_si128(q + 3, pattern);
    for (std::uint64_t i = 64; i < n; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), pattern);
#else
    std::memset(p, ch, n < 64 ? 64 : n);
#endif
}

// Writes a run of any length through the buffer.
void emit_run(output& out, char ch, std::uint64_t n) {
    while (n > 0) {
        if (space(out) == 0) make_room(out);
        std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, space(out)));
        std::memset(out.next, ch, m);
        out.next += m;
        n -= m;
    }
}

#if MAP_BASES_AVX2
// Thirty-two letters at a time, from the bits word & 6 (2i for letter i)
// looked up in a table; returns how many letters were written.
__attribute__((target("avx2"))) std::size_t map_bases_avx2(char* p, const std::uint32_t* words, std::size_t m) {
    const __m256i six = _mm256_set1_epi32(6);
    const __m256i letters = _mm256_setr_epi8('A', 0, 'C', 0, 'G', 0, 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             'A', 0, 'C', 0, 'G', 0, 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The packs interleave the four inputs by lanes; this puts them back in order.
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t done = 0;
    for (; m - done >= 32; done += 32) {
        const auto* w = reinterpret_cast<const __m256i*>(words + done);
        __m256i w0 = _mm256_and_si256(_mm256_loadu_si256(w), six);
        __m256i w1 = _mm256_and_si256(_mm256_loadu_si256(w + 1), six);
        __m256i w2 = _mm256_and_si256(_mm256_loadu_si256(w + 2), six);
        __m256i w3 = _mm256_and_si256(_mm256_loadu_si256(w + 3), six);
        __m256i twice = _mm256_packus_epi16(_mm256_packs_epi32(w0, w1), _mm256_packs_epi32(w2, w3));
        twice = _mm256_permutevar8x32_epi32(twice, in_order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + done), _mm256_shuffle_epi8(letters, twice));
    }
    return done;
}

const bool HAVE_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Writes the letters of m words: BASE_ALPHABET at (word >> 1) mod 4.
void map_bases(char* p, const std::uint32_t* words, std::size_t m) {
#if MAP_BASES_AVX2
    if (HAVE_AVX2 && m >= 32) {
        std::size_t done = map_bases_avx2(p, words, m);
        p += done;
        words += done;
        m -= done;
    }
#endif
#if defined(__SSE2__)
    // Sixteen letters at a time: with i = (word >> 1) mod 4, word & 6 is 2i,
    // and 'A' + 2i + 2 (i > 1) + 11 (i > 2) gives 'A', 'C', 'G', 'T'.
    const __m128i six = _mm_set1_epi32(6);
    for (; m >= 16; m -= 16, words += 16, p += 16) {
        const auto* w = reinterpret_cast<const __m128i*>(words);
        __m128i w0 = _mm_and_si128(_mm_loadu_si128(w), six);
        __m128i w1 = _mm_and_si128(_mm_loadu_si128(w + 1), six);
        __m128i w2 = _mm_and_si128(_mm_loadu_si128(w + 2), six);
        __m128i w3 = _mm_and_si128(_mm_loadu_si128(w + 3), six);
        __m128i twice = _mm_packus_epi16(_mm_packs_epi32(w0, w1), _mm_packs_epi32(w2, w3));
        __m128i above_c = _mm_and_si128(_mm_cmpgt_epi8(twice, _mm_set1_epi8(2)), _mm_set1_epi8(2));
        __m128i above_g = _mm_and_si128(_mm_cmpgt_epi8(twice, _mm_set1_epi8(4)), _mm_set1_epi8(11));
        __m128i letters = _mm_add_epi8(_mm_add_epi8(_mm_set1_epi8('A'), twice), _mm_add_epi8(above_c, above_g));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), letters);
    }
#endif
    for (std::size_t i = 0; i < m; ++i) p[i] = BASE_ALPHABET[(words[i] >> 1) & 3];
}

// Makes the draws of a quality string of the shape's length and hands each
// run (character, length) and each tail character to the writers given.
template <typename WriteRun, typename WriteTail>
inline void draw_qualities(random_source& random, const quality_shape& shape, WriteRun write_run,
                           WriteTail write_tail) {
    draw_cursor take(random);
    const std::uint64_t n = shape.length;
    std::uint64_t written = 0;
    if (n > TAIL_LENGTH) {
        const std::uint64_t body_end = n - TAIL_LENGTH;
        // Both draws are made on every pass, also when the run is empty.
        do {
            std::uint32_t r = take();
            std::uint64_t k = run_length(shape, r);
            char ch = static_cast<char>(RUN_FIRST + take() % RUN_CHOICES);
            if (k > 0) {
                std::uint64_t run = std::min(k, body_end - written);
                write_run(ch, written, run);
                written += run;
            }
        } while (written < body_end);
    }
    for (; written < n; ++written) write_tail(static_cast<char>(TAIL_FIRST + take() % TAIL_CHOICES), written);
}

}  // namespace

void emit_bases(output& out, random_source& random, std::uint64_t n) {
    while (n > 0) {
        if (space(out) == 0) make_room(out);
        if (random.next == random_source::END) refill_random(random);
        std::size_t m = std::min<std::uint64_t>(n, space(out));
        m = std::min<std::size_t>(m, static_cast<std::size_t>(random_source::END - random.next));
        // With room in the buffer, letters are made in whole sixteens: those
        // past the m wanted are overwritten by what follows, and their words
        // stay undrawn.
        std::size_t made = space(out) >= m + 15 ? (m + 15) / 16 * 16 : m;
        map_bases(out.next, random.values + random.next, made);
        random.next += static_cast<int>(m);
        out.next += m;
        n -= m;
    }
}

quality_shape make_quality_shape(std::uint64_t n) {
    quality_shape shape;
    shape.length = n;
    shape.half = n / 2;
#if defined(__SIZEOF_INT128__)
    if (shape.half >= 1 && shape.half <= UINT32_MAX) shape.reciprocal = UINT64_MAX / shape.half + 1;
#endif
    return shape;
}

void emit_qualities(output& out, random_source& random, std::uint64_t n) {
    emit_qualities(out, random, make_quality_shape(n));
}

void emit_qualities(output& out, random_source& random, const quality_shape& shape) {
    // A string that fits the buffer is written in place, with room for the
    // fills past its end; a longer one goes through the buffer run by run.
    constexpr std::uint64_t SLACK = 64;
    const std::uint64_t n = shape.length;
    if (n <= output::CAPACITY - SLACK) {
        char* p = reserve(out, static_cast<std::size_t>(n + SLACK));
        draw_qualities(
            random, shape, [p](char ch, std::uint64_t at, std::uint64_t run) { fill_run(p + at, ch, run); },
            [p](char ch, std::uint64_t at) { p[at] = ch; });
        out.next = p + n;
        return;
    }
    draw_qualities(
        random, shape, [&out](char ch, std::uint64_t, std::uint64_t run) { emit_run(out, ch, run); },
        [&out](char ch, std::uint64_t) { put_char(out, ch); });
}
