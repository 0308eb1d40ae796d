// The genome's shape and seed, the model of its gaps between sites, and its
// letters written as text many at a time.
#include "genome/genome.hpp"

#include <atomic>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "genome/sites.hpp"
#include "genome/processor.hpp"
#include "reference/reference_file.hpp"

namespace {

std::atomic<std::uint64_t> genomes_made{0};

// What a site takes up on average besides its gap: its own letter and the
// free one after it, and for a deletion (half the indels) its deleted letters
// and the letters its anchor moves on to be left-aligned (1/3 on average).
// In thousandths, for one indel fraction of 1.
constexpr std::uint64_t extra_thousandths() {
    std::uint64_t mean_length = 0;  // thousandths
    for (int k = 1; k <= site::MAX_INDEL; ++k) mean_length += static_cast<std::uint64_t>(k) * INDEL_LENGTH_WEIGHTS[k - 1];
    return (3 * mean_length + 1000) / 6;
}

// The gaps whose mean makes the density of sites variant_rate: the mean
// distance from one site to the next, 1 / rate, less what a site takes up.
gap_model make_gaps(double variant_rate, std::uint64_t indel_threshold) {
    gap_model gaps;
    // rate * 2^63 is exact, so every platform starts from the same integer.
    auto rate = static_cast<std::uint64_t>(variant_rate * 9223372036854775808.0);
    // The mean distance in 2^-32 letters, at most 2^63 (one site in 2^31
    // letters: none in practice).
    std::uint64_t distance = rate >> 32 == 0 ? std::uint64_t{1} << 63 : divide_wide(std::uint64_t{1} << 31, 0, rate);
    if (distance > std::uint64_t{1} << 63) distance = std::uint64_t{1} << 63;
    std::uint64_t taken = (std::uint64_t{2} << 32) + (indel_threshold * extra_thousandths()) / 1000;
    std::uint64_t mean = distance > taken ? distance - taken : 0;
    // q = mean / (mean + 1), in 2^-64.
    std::uint64_t q = divide_wide(mean, 0, mean + (std::uint64_t{1} << 32));
    for (int j = 0; j < 64; ++j) {
        if (q <= std::uint64_t{1} << 63) {
            gaps.bits = j;
            gaps.skip = q >> 32;
            break;
        }
        std::uint64_t high = q >> 32;
        gaps.bit_threshold[j] = (high << 32) / ((std::uint64_t{1} << 32) + high);
        q = multiply_high(q, q);
    }
    return gaps;
}

#if defined(__SSE2__)
// The letters of sixteen 2-bit values, one a byte.
inline __m128i letters_of(__m128i values) {
    // With v in 0 to 3, 'A' + 2v + 2 (v > 1) + 11 (v > 2) gives 'A', 'C', 'G', 'T'.
    __m128i doubled = _mm_add_epi8(values, values);
    __m128i above_c = _mm_and_si128(_mm_cmpgt_epi8(values, _mm_set1_epi8(1)), _mm_set1_epi8(2));
    __m128i above_g = _mm_and_si128(_mm_cmpgt_epi8(values, _mm_set1_epi8(2)), _mm_set1_epi8(11));
    return _mm_add_epi8(_mm_add_epi8(_mm_set1_epi8('A'), doubled), _mm_add_epi8(above_c, above_g));
}

// The 64 letters of two blocks.
inline void put_two_blocks(char* p, std::uint64_t first, std::uint64_t second) {
    const __m128i bytes = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    const __m128i three = _mm_set1_epi8(3);
    __m128i v0 = _mm_and_si128(bytes, three);
    __m128i v1 = _mm_and_si128(_mm_srli_epi16(bytes, 2), three);
    __m128i v2 = _mm_and_si128(_mm_srli_epi16(bytes, 4), three);
    __m128i v3 = _mm_and_si128(_mm_srli_epi16(bytes, 6), three);
    // Letter 4k + m of the pair is v_m's byte k.
    __m128i v01_low = _mm_unpacklo_epi8(v0, v1), v01_high = _mm_unpackhi_epi8(v0, v1);
    __m128i v23_low = _mm_unpacklo_epi8(v2, v3), v23_high = _mm_unpackhi_epi8(v2, v3);
    auto* q = reinterpret_cast<__m128i*>(p);
    _mm_storeu_si128(q, letters_of(_mm_unpacklo_epi16(v01_low, v23_low)));
    _mm_storeu_si128(q + 1, letters_of(_mm_unpackhi_epi16(v01_low, v23_low)));
    _mm_storeu_si128(q + 2, letters_of(_mm_unpacklo_epi16(v01_high, v23_high)));
    _mm_storeu_si128(q + 3, letters_of(_mm_unpackhi_epi16(v01_high, v23_high)));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define PUT_BLOCKS_AVX2 1

// The 32 letters of a block at a time: byte k of the block is copied to
// letters 4k to 4k + 3, the high nibble moved down for letters 4k + 2 and
// 4k + 3, and the two bits of each letter, in place, looked up. The blocks
// start skip letters into block first: each is made of two blocks' bits.
__attribute__((target("avx2"))) void put_blocks_avx2(char* p, std::uint64_t letters_key, std::uint64_t first,
                                                   unsigned skip, std::size_t count) {
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6,
                                            6, 6, 7, 7, 7, 7);
    const __m256i in_place = _mm256_set1_epi32(0x0C030C03);
    // A letter's two bits at 0 and 1, or at 2 and 3.
    const __m256i letter_of = _mm256_setr_epi8('A', 'C', 'G', 'T', 'C', 0, 0, 0, 'G', 0, 0, 0, 'T', 0, 0, 0, 'A', 'C',
                                               'G', 'T', 'C', 0, 0, 0, 'G', 0, 0, 0, 'T', 0, 0, 0);
    std::uint64_t block = letter_block(letters_key, first);
    for (std::size_t i = 0; i < count; ++i, p += 32) {
        std::uint64_t bits = block;
        if (skip != 0) {
            const std::uint64_t next = letter_block(letters_key, first + i + 1);
            bits = block >> (2 * skip) | next << (64 - 2 * skip);
            block = next;
        } else if (i + 1 < count) {
            block = letter_block(letters_key, first + i + 1);
        }
        const __m256i bytes = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(bits)), spread);
        // The high word of every four letters (the odd words) takes the bytes shifted down.
        const __m256i moved = _mm256_blend_epi16(bytes, _mm256_srli_epi16(bytes, 4), 0xAA);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                            _mm256_shuffle_epi8(letter_of, _mm256_and_si256(moved, in_place)));
    }
}

#endif

// The four letters of every byte value, lowest bits first.
constexpr auto BYTE_LETTERS = [] {
    struct table {
        char letters[256][4];
    } t{};
    for (int b = 0; b < 256; ++b)
        for (int m = 0; m < 4; ++m) t.letters[b][m] = GENOME_ALPHABET[(b >> (2 * m)) & 3];
    return t;
}();

inline void put_block(char* p, std::uint64_t block) {
    for (int k = 0; k < 8; ++k) std::memcpy(p + 4 * k, BYTE_LETTERS.letters[(block >> (8 * k)) & 0xFF], 4);
}

}  // namespace

genome make_genome(std::uint32_t seed, std::uint32_t chromosomes, std::uint64_t length, double variant_rate,
                   double indel_fraction) {
    genome g;
    g.chromosomes = chromosomes;
    g.length = length;
    g.key = mix(mix(seed ^ 0x67656E6F6D65));
    g.letters_base = mix(g.key ^ LETTERS);
    g.sites_base = mix(g.key ^ SITES);
    g.genotypes_base = mix(g.key ^ GENOTYPES);
    g.indel_threshold = static_cast<std::uint64_t>(indel_fraction * 4294967296.0);
    g.has_sites = variant_rate > 0;
    if (g.has_sites) g.gaps = make_gaps(variant_rate, g.indel_threshold);
    g.stamp = ++genomes_made;
    return g;
}

void put_letter_blocks(char* p, std::uint64_t letters_key, std::uint64_t first, std::size_t count) {
#if PUT_BLOCKS_AVX2
    if (HAVE_AVX2) {
        put_blocks_avx2(p, letters_key, first, 0, count);
        return;
    }
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= count; i += 2, p += 64)
        put_two_blocks(p, letter_block(letters_key, first + i), letter_block(letters_key, first + i + 1));
#endif
    for (; i < count; ++i, p += 32) put_block(p, letter_block(letters_key, first + i));
}

genome with_reference(const genome& g, const reference_file& file) {
    genome on_file = g;
    on_file.file = &file;
    on_file.chromosomes = static_cast<std::uint32_t>(file.sequences.size());
    on_file.length = 0;
    on_file.stamp = ++genomes_made;
    return on_file;
}

std::uint64_t file_sequence_length(const reference_file& file, std::uint64_t chromosome) {
    return file.sequences[chromosome - 1].length;
}

std::string_view file_sequence_name(const reference_file& file, std::uint64_t chromosome) {
    return file.sequences[chromosome - 1].name;
}

unsigned file_letter_at(const chromosome_letters& letters, std::uint64_t position) {
    // Sites are drawn in whole tiles, which may look past the sequence's end.
    if (position >= file_sequence_length(*letters.file, letters.chromosome)) return UNKNOWN;
    char letter;
    read_letters(*letters.file, letters.chromosome - 1, position, 1, &letter);
    switch (letter) {
        case 'A': return 0;
        case 'C': return 1;
        case 'G': return 2;
        case 'T': return 3;
        default: return UNKNOWN;
    }
}

void put_letters(char* p, const chromosome_letters& letters, std::uint64_t position, std::size_t n) {
    if (n == 0) return;
    if (letters.file != nullptr) {
        read_letters(*letters.file, letters.chromosome - 1, position, n, p);
        return;
    }
    const std::uint64_t letters_key = letters.key;
    std::size_t skip = position & 31;
    std::uint64_t first = position >> 5;
#if PUT_BLOCKS_AVX2
    if (HAVE_AVX2) {
        put_blocks_avx2(p, letters_key, first, static_cast<unsigned>(skip), (n + 31) / 32);
        return;
    }
#endif
    if (skip != 0) {
        char head[32];
        put_block(head, letter_block(letters_key, first));
        std::size_t from_head = 32 - skip < n ? 32 - skip : n;
        std::memcpy(p, head + skip, from_head);
        p += from_head;
        n -= from_head;
        ++first;
    }
    put_letter_blocks(p, letters_key, first, (n + 31) / 32);
}
