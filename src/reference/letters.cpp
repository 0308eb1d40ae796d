// The letters of a sequence of the file at any place, by arithmetic on its
// line layout.
#include <algorithm>
#include <array>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "genome/processor.hpp"
#include "reference/bgzf_letters.hpp"
#include "reference/letter_bytes.hpp"
#include "reference/reference_file.hpp"

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define UPPER_LETTERS_AVX2 1

// The letters of 32 bytes. A, C, G and T differ in their low four bits, so
// one shuffle of a table by those bits tells whether a byte is one of them;
// the table's other places hold bytes whose low four bits are not theirs.
__attribute__((target("avx2"))) inline __m256i upper_32(const unsigned char* from) {
    const __m256i upper =
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), _mm256_set1_epi8('\xdf'));
    const __m256i by_low_bits = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(-1, 'A', -1, 'C', 'T', -1, -1, 'G', -1, -1, -1, -1, -1, -1, -1, 0));
    const __m256i known =
        _mm256_cmpeq_epi8(_mm256_shuffle_epi8(by_low_bits, _mm256_and_si256(upper, _mm256_set1_epi8(0x0f))), upper);
    return _mm256_blendv_epi8(_mm256_set1_epi8('N'), upper, known);
}

// upper_letters, 32 bytes at a time, for 32 bytes or more.
__attribute__((target("avx2"))) void upper_letters_avx2(const unsigned char* from, std::size_t n, char* to) {
    // The last 32 overlap those before them: written twice, the same.
    for (std::size_t i = 0;; i += 32) {
        if (i + 32 > n) i = n - 32;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), upper_32(from + i));
        if (i + 32 == n) break;
    }
}

// Thirty-two bytes of 0, then 32 of 0xff: from TAIL_MASK + left on, the
// last left of 32 bytes are marked.
constexpr std::array<unsigned char, 64> TAIL_MASK = [] {
    std::array<unsigned char, 64> mask{};
    for (std::size_t i = 32; i < 64; ++i) mask[i] = 0xff;
    return mask;
}();

// The n letters (32 or more) of a mapped file's sequence of lines of 32
// letters or more, from byte at on, column bases into its line, in stores of
// 32 letters: a store may run past its line into letters that the next
// line's stores write again, never past the n letters. The last letters that
// do not fill a store take the letters already written before them. Returns
// false, having written nothing, where a store would read bytes outside the
// file; read_letters then reads line by line.
__attribute__((target("avx2"))) bool read_mapped_letters_avx2(const reference_file& file, const reference_sequence& q,
                                                              std::uint64_t at, std::uint64_t column, std::size_t n,
                                                              char* p) {
    // The bytes between one line's letters and the next's, and the byte past
    // the last letter: the n letters and the breaks of the lines they cross.
    const std::size_t skip = static_cast<std::size_t>(q.line_width - q.line_bases);
    const std::uint64_t reach = at + n + quotient(column + n - 1, q.by_line_bases) * skip;
    if (at < 32 || reach + 32 > file.size) return false;
    char* const end = p + n;
    const unsigned char* from = file.data + at;
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, q.line_bases - column));
    for (;;) {
        std::size_t i = 0;
        for (; i < take && p + i + 32 <= end; i += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), upper_32(from + i));
        if (i < take) {
            // Fewer than 32 letters are left in all: the store ends at the
            // last letter and keeps the letters before it as written.
            const std::size_t left = take - i;
            char* const back = p + take - 32;
            const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(TAIL_MASK.data() + left));
            const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(back));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(back),
                                _mm256_blendv_epi8(kept, upper_32(from + take - 32), mask));
        }
        p += take;
        if (p == end) return true;
        from += take + skip;
        take = static_cast<std::size_t>(std::min<std::uint64_t>(end - p, q.line_bases));
    }
}
#endif

inline void letters_of_bytes(const unsigned char* from, std::size_t n, char* to) {
#if UPPER_LETTERS_AVX2
    if (HAVE_AVX2 && n >= 32) return upper_letters_avx2(from, n, to);
#endif
    upper_letters(from, n, to);
}

}  // namespace

void read_letters(const reference_file& file, std::size_t s, std::uint64_t position, std::size_t n, char* p) {
    if (n == 0) return;
    const reference_sequence& q = file.sequences[s];
    const std::uint64_t line = quotient(position, q.by_line_bases);
    std::uint64_t column = position - line * q.line_bases;
    std::uint64_t at = q.offset + line * q.line_width + column;
#if UPPER_LETTERS_AVX2
    if (HAVE_AVX2 && n >= 32 && q.line_bases >= 32 && file.data != nullptr &&
        read_mapped_letters_avx2(file, q, at, column, n, p)) return;
#endif
    while (n > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, q.line_bases - column));
        if (file.data != nullptr) {
            letters_of_bytes(file.data + at, take, p);
        } else {
            bgzf_bytes(*file.compressed, at, take, p);
            letters_of_bytes(reinterpret_cast<const unsigned char*>(p), take, p);
        }
        p += take;
        n -= take;
        at += take + q.line_width - q.line_bases;
        column = 0;
    }
}

void prefetch_letters(const reference_file& file, std::size_t s, std::uint64_t position, std::uint64_t n) {
    if (file.data == nullptr) return;
    const reference_sequence& q = file.sequences[s];
    const std::uint64_t line = quotient(position, q.by_line_bases);
    const std::uint64_t from = q.offset + line * q.line_width + (position - line * q.line_bases);
    const std::uint64_t to =
        std::min(file.size, from + n + quotient(n, q.by_line_bases) * (q.line_width - q.line_bases) + 1);
    for (std::uint64_t at = from & ~std::uint64_t{63}; at < to; at += 64) ask_for_line(file.data + at);
}
