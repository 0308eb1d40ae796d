// The sequencer's qualities and errors.
#include "genome/sequencing.hpp"

#include <algorithm>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "genome/counter.hpp"
#include "genome/genome.hpp"
#include "genome/processor.hpp"

namespace {

constexpr int LOWEST = 2;
constexpr int HIGHEST = 41;
constexpr int FALL_TENTHS = 80;

// 10^(-Q/10) in 2^-32.
constexpr std::uint64_t WRONG_CHANCE[HIGHEST + 1] = {
    4294967296, 3411613790, 2709941160, 2152582778, 1709857278, 1358187913, 1078847007, 856958639, 680706443,
    540704347,  429496730,  341161379,  270994116,  215258278,  170985728,  135818791,  107884701, 85695864,
    68070644,   54070435,   42949673,   34116138,   27099412,   21525828,   17098573,   13581879,  10788470,
    8569586,    6807064,    5407043,    4294967,    3411614,    2709941,    2152583,    1709857,   1358188,
    1078847,    856959,     680706,     540704,     429497,     341161};

// The same in 2^-24, for draws of 24 bits.
constexpr auto WRONG_CHANCE_24 = [] {
    struct table {
        std::uint32_t of[HIGHEST + 1];
    } t{};
    for (int q = 0; q <= HIGHEST; ++q) t.of[q] = static_cast<std::uint32_t>(WRONG_CHANCE[q] >> 8);
    return t;
}();

// The quality before its chance at place x of `places` (from 0), for a top
// quality in tenths.
int curve_quality(int top_tenths, std::uint64_t x, std::uint64_t places) {
    std::int64_t fall = places < 2 ? 0 : static_cast<std::int64_t>(FALL_TENTHS * x * x / ((places - 1) * (places - 1)));
    std::int64_t tenths = top_tenths - fall;
    return static_cast<int>((tenths + 5) / 10);
}

int quality_with_chance(int quality, int chance) { return std::clamp(quality + chance - 2, LOWEST, HIGHEST); }

// The mean chance of a wrong letter, in 2^-32, along a read of 100 places.
std::uint64_t mean_wrong(int top_tenths) {
    std::uint64_t sum = 0;
    for (std::uint64_t x = 0; x < 100; ++x)
        for (int chance = 0; chance < 5; ++chance)
            sum += WRONG_CHANCE[quality_with_chance(curve_quality(top_tenths, x, 100), chance)];
    return sum / 500;
}

constexpr auto LETTER_INDEX = [] {
    struct table {
        std::uint8_t of[256];
    } t{};
    t.of[unsigned{'C'}] = 1;
    t.of[unsigned{'G'}] = 2;
    t.of[unsigned{'T'}] = 3;
    return t;
}();

}  // namespace

void make_quality_model(quality_model& model, double error_rate, std::uint64_t read_length) {
    model.read_length = read_length;
    model.errors = error_rate > 0;
    const std::uint64_t wanted = static_cast<std::uint64_t>((model.errors ? error_rate : 0.001) * 4294967296.0);
    int best = 0;
    std::uint64_t best_distance = UINT64_MAX;
    for (int top = 10 * LOWEST; top <= 10 * (HIGHEST + 4); ++top) {
        std::uint64_t mean = mean_wrong(top);
        std::uint64_t distance = mean > wanted ? mean - wanted : wanted - mean;
        if (distance < best_distance) {
            best = top;
            best_distance = distance;
        }
    }
    model.top_tenths = best;
    for (std::uint64_t x = 0; x < read_length && x < quality_model::MAX_READ_LENGTH; ++x)
        model.curve[x] = static_cast<std::uint8_t>(std::max(0, curve_quality(best, x, read_length)));
    for (std::uint64_t x = 0; x < read_length && x < quality_model::MAX_READ_LENGTH; x += 16) {
        int block_lowest = HIGHEST;
        for (std::uint64_t y = x; y < x + 16 && y < read_length; ++y)
            block_lowest = std::min(block_lowest, quality_with_chance(model.curve[y], 0));
        model.wrong_at_most[x / 16] = (WRONG_CHANCE_24.of[block_lowest] << 8) - 1;
        bool clamped = false;
        for (std::uint64_t y = x; y < x + 16 && y < read_length; ++y)
            clamped = clamped || model.curve[y] < LOWEST + 2 || model.curve[y] + 2 > HIGHEST;
        model.clamped[x / 16] = clamped;
    }
    constexpr int IN_BLOCK[16] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15};
    for (std::uint64_t x = 0; x < read_length && x < quality_model::MAX_READ_LENGTH; ++x)
        model.curve_words[x] = static_cast<std::uint16_t>('!' - 2 + model.curve[x / 16 * 16 + IN_BLOCK[x % 16]]);
}

namespace {

// The 32 random bits of a letter: a 32-bit mix, twice, of the read's key and
// the letter's place, so that letters are made eight at a time where the
// processor has AVX2 and one at a time elsewhere, to the same bits.
inline std::uint32_t mix32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352D;
    x ^= x >> 15;
    x *= 0x846CA68B;
    return x ^ (x >> 16);
}
constexpr std::uint32_t GOLDEN_GAMMA_32 = 0x9E3779B9;

inline std::uint32_t letter_bits(std::uint32_t low, std::uint32_t high, std::uint64_t i) {
    return mix32(mix32(low + static_cast<std::uint32_t>(i) * GOLDEN_GAMMA_32) ^ high);
}

// A letter read wrong becomes one of the other three, from the bits that
// said it is wrong.
inline void read_wrong(char& letter, std::uint32_t wrong, std::uint32_t chance) {
    unsigned other = static_cast<unsigned>((std::uint64_t{wrong} * 3) / chance);
    unsigned index = LETTER_INDEX.of[static_cast<unsigned char>(letter)];
    letter = GENOME_ALPHABET[(index + 1 + other) & 3];
}

// A letter's quality and whether it is read wrong, from its 32 bits: the low
// 8 give the quality's chance, the high 24 whether it is read wrong.
inline void read_letter(std::uint8_t curve, bool errors, std::uint32_t bits, char& letter, char& quality_text) {
    const int quality = quality_with_chance(curve, static_cast<int>(((bits & 0xFF) * 5) >> 8));
    const std::uint32_t wrong = bits >> 8;
    const std::uint32_t chance = WRONG_CHANCE_24.of[quality];
    if (errors && wrong < chance) [[unlikely]]
        read_wrong(letter, wrong, chance);
    quality_text = static_cast<char>('!' + quality);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define READ_LETTERS_AVX2 1

// The right shifts by 16 are made by byte shuffles, so that they and the
// multiplications do not wait for the same units.
__attribute__((target("avx2"))) inline __m256i shifted_down_16(__m256i x) {
    return _mm256_shuffle_epi8(x, _mm256_setr_epi8(2, 3, -1, -1, 6, 7, -1, -1, 10, 11, -1, -1, 14, 15, -1, -1, 2, 3, -1,
                                                   -1, 6, 7, -1, -1, 10, 11, -1, -1, 14, 15, -1, -1));
}

// The two multiplications of mix32 and the shift between them.
__attribute__((target("avx2"))) inline __m256i multiplied(__m256i x) {
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(0x7FEB352D));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
    return _mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(0x846CA68B)));
}

// The first of the two mixes of eight letters' places, with the read's high
// key, less the first shift of the second mix. The last shift of the first
// mix, the key and that shift come to one xor with high ^ (high >> 16):
// (y ^ h) ^ ((y ^ h) >> 16) for y = x ^ (x >> 16) is x ^ h ^ (h >> 16).
__attribute__((target("avx2"))) inline __m256i half_mixed(__m256i place, __m256i keyed) {
    return _mm256_xor_si256(multiplied(_mm256_xor_si256(place, shifted_down_16(place))), keyed);
}

// The rest of the second mix: the letters' 32 bits.
__attribute__((target("avx2"))) inline __m256i mixed(__m256i half) {
    const __m256i x = multiplied(half);
    return _mm256_xor_si256(x, shifted_down_16(x));
}

// Those of eight letters, from their bits as letter_bits makes them, that may
// be read wrong: a letter whose draw is not below the chance of its block's
// lowest quality is not, that is one whose bits are above wrong_at_most.
__attribute__((target("avx2"))) inline int maybe_wrong(__m256i bits, __m256i at_most) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_min_epu32(bits, at_most), bits)));
}

// The most bits of block i / 16 where a letter may be read wrong.
__attribute__((target("avx2"))) inline __m256i at_most_of(const quality_model& model, std::uint64_t i) {
    return _mm256_set1_epi32(static_cast<int>(model.wrong_at_most[i / 16]));
}

// The chances of eight letters, (low 8 bits * 5) >> 8, 0 to 4: the low 8
// bits moved to the top of the low half, times 5 (the high half times 0).
__attribute__((target("avx2"))) inline __m256i chances_of(__m256i bits) {
    const __m256i low_byte_up = _mm256_shuffle_epi8(
        bits, _mm256_setr_epi8(-1, 0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1, 0, -1, -1, -1, 4, -1, -1,
                               -1, 8, -1, -1, -1, 12, -1, -1));
    return _mm256_mulhi_epu16(low_byte_up, _mm256_set1_epi32(5));
}

// Those of sixteen letters as 16-bit words, in the order of their packing:
// the low 8 bits of each as a word, times 5 * 256, high half.
__attribute__((target("avx2"))) inline __m256i chances_of_sixteen(__m256i first, __m256i second) {
    const __m256i low_byte = _mm256_set1_epi32(0xFF);
    const __m256i words = _mm256_packus_epi32(_mm256_and_si256(first, low_byte), _mm256_and_si256(second, low_byte));
    return _mm256_mulhi_epu16(words, _mm256_set1_epi16(5 * 256));
}

// Reads wrong those of the eight letters at letters that are, of the ones
// in maybe (bit k for letter k), as read_letter does.
__attribute__((target("avx2"))) void read_wrong_eight(__m256i bits, int maybe, const std::uint8_t* curve,
                                                      char* letters) {
    alignas(32) std::uint32_t bits_of[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(bits_of), bits);
    for (unsigned m = static_cast<unsigned>(maybe); m != 0; m &= m - 1) {
        const int k = __builtin_ctz(m);
        const int quality = quality_with_chance(curve[k], static_cast<int>(((bits_of[k] & 0xFF) * 5) >> 8));
        const std::uint32_t chance_of = WRONG_CHANCE_24.of[quality], wrong = bits_of[k] >> 8;
        if (wrong < chance_of) read_wrong(letters[k], wrong, chance_of);
    }
}

// Sixteen letters at a time, then eight, as read_letter does them; returns
// how many were done.
__attribute__((target("avx2"))) std::uint64_t read_letters_avx2(const quality_model& model, std::uint32_t low,
                                                               std::uint32_t high, char* letters, char* qualities) {
    const std::uint64_t n = model.read_length;
    const __m256i steps = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(GOLDEN_GAMMA_32));
    const __m256i eight_steps = _mm256_set1_epi32(static_cast<int>(8 * GOLDEN_GAMMA_32));
    const __m256i keyed = _mm256_set1_epi32(static_cast<int>(high ^ (high >> 16)));
    __m256i place = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(low)), steps);
    const __m256i in_order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::uint64_t i = 0;
    // Two independent groups of eight, their qualities made as 16-bit words
    // in the order of curve_words; the first mixes of the next sixteen letters
    // are made beside the second of these, so that multiplications overlap.
    __m256i first_half = half_mixed(place, keyed);
    __m256i second_half = half_mixed(_mm256_add_epi32(place, eight_steps), keyed);
    for (; i + 16 <= n; i += 16) {
        place = _mm256_add_epi32(place, _mm256_add_epi32(eight_steps, eight_steps));
        const __m256i at_most = at_most_of(model, i);
        const __m256i first = mixed(first_half), second = mixed(second_half);
        first_half = half_mixed(place, keyed);
        second_half = half_mixed(_mm256_add_epi32(place, eight_steps), keyed);
        // Either group may hold a letter read wrong where their lesser bits do.
        if (model.errors && maybe_wrong(_mm256_min_epu32(first, second), at_most) != 0) [[unlikely]] {
            if (const int m = maybe_wrong(first, at_most); m != 0) read_wrong_eight(first, m, model.curve + i, letters + i);
            if (const int m = maybe_wrong(second, at_most); m != 0)
                read_wrong_eight(second, m, model.curve + i + 8, letters + i + 8);
        }
        const __m256i curve = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(model.curve_words + i));
        __m256i text = _mm256_add_epi16(chances_of_sixteen(first, second), curve);
        if (model.clamped[i / 16])
            text = _mm256_min_epi16(_mm256_max_epi16(text, _mm256_set1_epi16('!' + LOWEST)), _mm256_set1_epi16('!' + HIGHEST));
        text = _mm256_packus_epi16(text, text);
        text = _mm256_permutevar8x32_epi32(text, _mm256_setr_epi32(0, 4, 1, 5, 0, 0, 0, 0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(qualities + i), _mm256_castsi256_si128(text));
    }
    // The qualities of up to seven letters past the read are made too, into
    // the room the caller leaves there.
    for (; i < n; i += 8) {
        const __m256i bits = mixed(first_half);
        first_half = second_half;
        const int in_read = n - i >= 8 ? 0xFF : (1 << (n - i)) - 1;
        const int maybe = model.errors ? maybe_wrong(bits, at_most_of(model, i)) & in_read : 0;
        if (maybe != 0) [[unlikely]]
            read_wrong_eight(bits, maybe, model.curve + i, letters + i);
        const __m256i curve = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(model.curve + i)));
        __m256i quality = _mm256_add_epi32(curve, _mm256_sub_epi32(chances_of(bits), _mm256_set1_epi32(2)));
        quality = _mm256_min_epi32(_mm256_max_epi32(quality, _mm256_set1_epi32(LOWEST)), _mm256_set1_epi32(HIGHEST));
        __m256i text = _mm256_add_epi32(quality, _mm256_set1_epi32('!'));
        text = _mm256_packs_epi32(text, text);
        text = _mm256_packus_epi16(text, text);
        text = _mm256_permutevar8x32_epi32(text, in_order);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(qualities + i), _mm256_castsi256_si128(text));
    }
    return i;
}

#endif

void read_letters_from(std::uint64_t i, const quality_model& model, std::uint32_t low, std::uint32_t high,
                       char* letters, char* qualities) {
    for (; i < model.read_length; ++i)
        read_letter(model.curve[i], model.errors, letter_bits(low, high, i), letters[i], qualities[i]);
}

}  // namespace

void sequence_read(const quality_model& model, std::uint64_t key, char* letters, char* qualities) {
    const auto low = static_cast<std::uint32_t>(key), high = static_cast<std::uint32_t>(key >> 32);
    std::uint64_t i = 0;
#if READ_LETTERS_AVX2
    if (HAVE_AVX2) i = read_letters_avx2(model, low, high, letters, qualities);
#endif
    read_letters_from(i, model, low, high, letters, qualities);
}

void sequence_read_one_by_one(const quality_model& model, std::uint64_t key, char* letters, char* qualities) {
    read_letters_from(0, model, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32), letters,
                      qualities);
}
