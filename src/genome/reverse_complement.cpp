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

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__)
#define REVERSE_COMPLEMENT_AVX2 1

// The complements of 32 letters, as complement_eight makes them, in reverse order.
__attribute__((target("avx2"))) inline __m256i reversed_complements(__m256i letters) {
    const __m256i c_or_g = _mm256_and_si256(_mm256_srli_epi16(letters, 1), _mm256_set1_epi8(1));
    const __m256i flips = _mm256_xor_si256(_mm256_set1_epi8(0x15), _mm256_or_si256(c_or_g, _mm256_slli_epi16(c_or_g, 4)));
    const __m256i reversed_halves = _mm256_shuffle_epi8(
        _mm256_xor_si256(letters, flips),
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                         2, 1, 0));
    return _mm256_permute2x128_si256(reversed_halves, reversed_halves, 1);
}

// Thirty-two letters from each end at a time; returns how far it went from each.
__attribute__((target("avx2"))) std::uint64_t reverse_complement_avx2(char* p, std::uint64_t n) {
    std::uint64_t front = 0, back = n;
    while (back - front >= 64) {
        const __m256i head = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + front));
        const __m256i tail = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + back - 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + front), reversed_complements(tail));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + back - 32), reversed_complements(head));
        front += 32;
        back -= 32;
    }
    return front;
}
#endif

void reverse_complement(char* p, std::uint64_t n) {
    std::uint64_t front = 0, back = n;
#if REVERSE_COMPLEMENT_AVX2
    if (HAVE_AVX2) {
        front = reverse_complement_avx2(p, n);
        back = n - front;
    }
#endif
    // Eight letters from each end at a time, swapped, reversed and complemented.
    while (back - front >= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, p + front, 8);
        std::memcpy(&tail, p + back - 8, 8);
        head = complement_eight(__builtin_bswap64(head));
        tail = complement_eight(__builtin_bswap64(tail));
        std::memcpy(p + front, &tail, 8);
        std::memcpy(p + back - 8, &head, 8);
        front += 8;
        back -= 8;
    }
    for (; back - front >= 2; ++front, --back) {
        char first = p[front];
        p[front] = complement(p[back - 1]);
        p[back - 1] = complement(first);
    }
    if (back > front) p[front] = complement(p[front]);
}
