// Adapters, the edits of a read, letters called N and qualities written in
// bins.
#include "genome/library.hpp"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "genome/counter.hpp"
#include "genome/genome.hpp"
#include "genome/processor.hpp"

namespace {

// Each level: the highest quality it takes, and the quality written for it.
struct level {
    int highest, written;
};
constexpr level FOUR_LEVELS[] = {{2, 2}, {14, 12}, {30, 23}, {99, 37}};
constexpr level EIGHT_LEVELS[] = {{2, 2}, {9, 6}, {19, 15}, {24, 22}, {29, 27}, {34, 33}, {39, 37}, {99, 40}};

constexpr int written_quality(int bins, int q) {
    const level* levels = bins == 4 ? FOUR_LEVELS : EIGHT_LEVELS;
    while (q > levels->highest) ++levels;
    return levels->written;
}

// The text written for each quality's text, from '!' + 2 to '!' + 41, in 4
// levels and in 8.
constexpr auto WRITTEN = [] {
    struct tables {
        char of[2][128];
    } t{};
    for (int q = 2; q <= 41; ++q) {
        t.of[0]['!' + q] = static_cast<char>('!' + written_quality(4, q));
        t.of[1]['!' + q] = static_cast<char>('!' + written_quality(8, q));
    }
    return t;
}();

}  // namespace

void call_n(const read_edits& edits, char* letters, char* qualities, std::uint64_t read_length, bool turned) {
    for (int k = 0; k < edits.count; ++k) {
        if (edits.edits[k].kind != 'N') continue;
        const std::uint64_t i = turned ? read_length - 1 - edits.edits[k].position : edits.edits[k].position;
        letters[i] = 'N';
        qualities[i] = '!' + 2;
    }
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define BIN_AVX2 1
// Thirty-two at a time, by the quality: its low four bits pick the text
// from each of three rows of sixteen, its high bits the row.
__attribute__((target("avx2"))) std::uint64_t bin_avx2(const char* table, char* qualities, std::uint64_t n) {
    __m256i rows[3];
    for (int r = 0; r < 3; ++r)
        rows[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + (int{'!'} + 16 * r))));
    std::uint64_t i = 0;
    for (; i < n; i += 32) {
        const __m256i q = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(qualities + i)), _mm256_set1_epi8('!'));
        const __m256i low = _mm256_and_si256(q, _mm256_set1_epi8(15));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(q, 4), _mm256_set1_epi8(15));
        __m256i written = _mm256_shuffle_epi8(rows[0], low);
        written = _mm256_blendv_epi8(written, _mm256_shuffle_epi8(rows[1], low), _mm256_cmpeq_epi8(high, _mm256_set1_epi8(1)));
        written = _mm256_blendv_epi8(written, _mm256_shuffle_epi8(rows[2], low), _mm256_cmpeq_epi8(high, _mm256_set1_epi8(2)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(qualities + i), written);
    }
    return i;
}

#endif

}  // namespace

void bin_qualities(const library& lib, char* qualities, std::uint64_t read_length) {
    const char* table = WRITTEN.of[lib.bins == 4 ? 0 : 1];
    std::uint64_t i = 0;
#if BIN_AVX2
    if (HAVE_AVX2) i = bin_avx2(table, qualities, read_length);
#endif
    for (; i < read_length; ++i) qualities[i] = table[static_cast<unsigned char>(qualities[i]) & 127];
}

void put_adapter(char* p, const library& lib, int which, std::uint64_t n) {
    const std::uint64_t adapter = std::min<std::uint64_t>(n, lib.adapter_length[which - 1]);
    std::memcpy(p, lib.adapter[which - 1], adapter);
    std::memset(p + adapter, 'G', n - adapter);
}

void prepare_edits(library& lib, std::uint64_t read_length) {
    // Each letter is edited with the same chance p: no edit for k letters
    // has the chance (1 - p)^k, made by products in 2^-32, and 0 past the
    // read's length.
    const std::uint64_t kept = (std::uint64_t{1} << 32) - (std::uint64_t{lib.n_calls + lib.extra_letters + lib.skipped_letters} << 8);
    lib.gaps.assign(read_length + 2, 0);
    lib.gaps[0] = std::uint64_t{1} << 32;
    for (std::uint64_t k = 1; k <= read_length; ++k) lib.gaps[k] = (lib.gaps[k - 1] * kept) >> 32;
    // The least gap of the draws of each of 4096 ranges, where a search
    // through the chances starts.
    lib.least_gaps.assign(library::GAP_RANGES, 0);
    std::uint64_t k = 0;
    for (std::uint64_t range = library::GAP_RANGES; range-- > 0;) {
        const std::uint64_t highest = ((range + 1) << (32 - library::GAP_RANGE_BITS)) - 1;
        while (lib.gaps[k + 1] > highest) ++k;
        lib.least_gaps[range] = static_cast<std::uint32_t>(k);
    }
}

void find_edits(const library& lib, std::uint64_t key, std::uint64_t read_length, read_edits& edits) {
    const std::uint32_t edited = lib.n_calls + lib.extra_letters + lib.skipped_letters;
    stream_draws draw{key};
    edits.count = edits.indels = 0;
    // A gap of k letters or more has the chance gaps[k]: the gap drawn is the
    // last k whose chance is above the draw, searched for from the least gap
    // of the draw's range.
    const std::uint64_t* gaps = lib.gaps.data();
    const auto gap = [&] {
        const std::uint32_t u = draw();
        std::uint64_t at = lib.least_gaps[u >> (32 - library::GAP_RANGE_BITS)];
        while (gaps[at + 1] > u) ++at;
        return at;
    };
    for (std::uint64_t i = gap(); i < read_length; i += 1 + gap()) {
        const std::uint32_t kind = below(draw(), edited);
        if (kind < lib.n_calls) {
            edits.edits[edits.count++] = {static_cast<std::uint32_t>(i), 'N', 0};
            continue;
        }
        const bool extra = kind - lib.n_calls < lib.extra_letters;
        const char letter = extra ? GENOME_ALPHABET[draw() >> 30] : 0;
        if (i == 0) continue;
        edits.edits[edits.count++] = {static_cast<std::uint32_t>(i), extra ? 'I' : 'D', letter};
        ++edits.indels;
    }
}
