// The reverse complement of a read's letters.
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "genome/fragments.hpp"
#include "genome/processor.hpp"

namespace {

// The complements of eight letters in one word: A (0x41) and T (0x54) differ
// in the bits 0x15, C (0x43) and G (0x47) in 0x04, and only C and G have the
// bit 0x02.
inline std::uint64_t complement_eight(std::uint64_t letters) {
    const std::uint64_t c_or_g = (letters >> 1) & 0x0101010101010101;
    return letters ^ 0x1515151515151515 ^ (c_or_g * 0x11);
}

inline char complement(char letter) {
    return static_cast<char>(complement_eight(static_cast<unsigned char>(letter)) & 0xFF);
}

// The letters of [front, back) reversed and complemented, eight from each
// end at a time. The last 8 to 16 are two words that may overlap: each is
// read before either is written, and the letters both write are the same.
void reverse_complement_between(char* p, std::uint64_t front, std::uint64_t back) {
    const auto swap_words = [p](std::uint64_t front, std::uint64_t back) {
        std::uint64_t head, tail;
        std::memcpy(&head, p + front, 8);
        std::memcpy(&tail, p + back - 8, 8);
        head = complement_eight(__builtin_bswap64(head));
        tail = complement_eight(__builtin_bswap64(tail));
        std::memcpy(p + front, &tail, 8);
        std::memcpy(p + back - 8, &head, 8);
    };
    for (; back - front > 16; front += 8, back -= 8) swap_words(front, back);
    if (back - front >= 8) return swap_words(front, back);
    for (; back - front >= 2; ++front, --back) {
        char first = p[front];
        p[front] = complement(p[back - 1]);
        p[back - 1] = complement(first);
    }
    if (back > front) p[front] = complement(p[front]);
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
#define REVERSE_COMPLEMENT_AVX2 1

// The complements of 16 letters, as complement_eight makes them.
__attribute__((target("avx2"))) inline __m128i complements(__m128i letters) {
    const __m128i c_or_g = _mm_and_si128(_mm_srli_epi16(letters, 1), _mm_set1_epi8(1));
    return _mm_xor_si128(letters, _mm_xor_si128(_mm_set1_epi8(0x15), _mm_or_si128(c_or_g, _mm_slli_epi16(c_or_g, 4))));
}

// The complements of 32 letters in reverse order.
__attribute__((target("avx2"))) inline __m256i reversed_complements(__m256i letters) {
    const __m256i c_or_g = _mm256_and_si256(_mm256_srli_epi16(letters, 1), _mm256_set1_epi8(1));
    const __m256i flips = _mm256_xor_si256(_mm256_set1_epi8(0x15), _mm256_or_si256(c_or_g, _mm256_slli_epi16(c_or_g, 4)));
    const __m256i reversed_halves = _mm256_shuffle_epi8(
        _mm256_xor_si256(letters, flips),
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                         2, 1, 0));
    return _mm256_permute2x128_si256(reversed_halves, reversed_halves, 1);
}

__attribute__((target("avx2"))) inline __m128i reversed_complements(__m128i letters) {
    return _mm_shuffle_epi8(complements(letters), _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

__attribute__((target("avx2"))) inline void swap_vectors(char* p, std::uint64_t front, std::uint64_t back) {
    const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + front));
    const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + back - 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + front), reversed_complements(tail));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + back - 32), reversed_complements(head));
}

// Thirty-two letters from each end at a time; the last 16 to 64 as two
// vectors that may overlap, as reverse_complement_between does with words.
__attribute__((target("avx2"))) void reverse_complement_avx2(char* p, std::uint64_t n) {
    std::uint64_t front = 0, back = n;
    for (; back - front > 64; front += 32, back -= 32) swap_vectors(p, front, back);
    if (back - front >= 32) return swap_vectors(p, front, back);
    if (back - front >= 16) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + front));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + back - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + front), reversed_complements(tail));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + back - 16), reversed_complements(head));
        return;
    }
    reverse_complement_between(p, front, back);
}
#endif

void reverse_complement(char* p, std::uint64_t n) {
#if REVERSE_COMPLEMENT_AVX2
    if (HAVE_AVX2) return reverse_complement_avx2(p, n);
#endif
    reverse_complement_between(p, 0, n);
}
