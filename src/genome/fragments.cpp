// Where fragments lie, and the letters of a read.
#include "genome/fragments.hpp"

#include <algorithm>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "genome/kept_tiles.hpp"
#include "genome/processor.hpp"
#include "reference/reference_file.hpp"

namespace {

inline constexpr std::uint64_t FRAGMENTS = 0x667261676D656E74;
inline constexpr std::uint64_t ERRORS = 0x6572726F7273;
inline constexpr std::uint64_t EDITS = 0x6564697473;
inline constexpr std::uint64_t COPIES = 0x636F70696573;

}  // namespace

std::uint64_t scale(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    // A product that fits 64 bits is divided as one.
    const std::uint64_t high = multiply_high(a, b);
    return high == 0 ? a * b / c : divide_wide(high, a * b, c);
}

namespace {

// Writes the window [skip, skip + count) of a haplotype's letters, and notes
// the reference position of the first letter of the window that stands on
// the reference.
struct window_writer {
    char* p;  // null: only the position
    const haplotype& h;
    std::uint64_t skip;
    std::uint64_t count;
    std::uint64_t seen = 0;
    std::uint64_t first_on_reference = ~std::uint64_t{0};

    // The part of n letters from here that falls in the window: its offset and length.
    bool in_window(std::uint64_t n, std::uint64_t& offset, std::uint64_t& length) const {
        return window_part(seen, n, skip, count, offset, length);
    }
    void note(std::uint64_t position) {
        if (first_on_reference == ~std::uint64_t{0}) first_on_reference = position;
    }
    void match(std::uint64_t x, std::uint64_t n) {
        std::uint64_t offset, length;
        if (in_window(n, offset, length)) {
            note(x + offset);
            if (p != nullptr) put_letters(p + (seen + offset - skip), h.letters, x + offset, length);
        }
        seen += n;
    }
    void snv(std::uint64_t x, unsigned letter) {
        std::uint64_t offset, length;
        if (in_window(1, offset, length)) {
            note(x);
            if (p != nullptr) p[seen - skip] = GENOME_ALPHABET[letter];
        }
        ++seen;
    }
    void insertion(const site& s) {
        std::uint64_t offset, length;
        if (in_window(s.length, offset, length) && p != nullptr)
            for (std::uint64_t i = 0; i < length; ++i) p[seen + offset + i - skip] = GENOME_ALPHABET[s.inserted[offset + i]];
        seen += s.length;
    }
    void deletion(std::uint64_t, std::uint64_t) {}
};

std::uint64_t walk_mate(char* p, const read_plan& plan, const fragment& f, const mate& m) {
    const std::uint64_t n = plan.read_length;
    window_writer writer{p, f.origin, m.skip, n};
    walk_haplotype(f.origin, f.sites, m.from, m.to, writer);
    if (p != nullptr) {
        // A fragment shorter than the read is read whole, then the adapter.
        const std::uint64_t read = std::min(n, writer.seen - m.skip);
        if (!m.from_start) reverse_complement(p, read);
        if (read < n) put_adapter(p + read, *plan.lib, m.which, n - read);
    }
    return writer.first_on_reference + 1;
}

// The least stretch at one end of [from, to), its reach doubled from a
// read's length and 64 letters, whose letters are read_length at least, or
// else the whole: its sites gathered as stretch 0 for the start's and 1 for
// the end's. Returns its letters, and its other end in edge. The letters of
// [from, y) begin those of [from, to), and those of [x, to) end them, so the
// read's letters are the same in the stretch as in the whole.
std::uint64_t end_stretch(const haplotype& h, carried_sites& sites, bool at_start, std::uint64_t from,
                          std::uint64_t to, std::uint64_t read_length, std::uint64_t& edge) {
    for (std::uint64_t reach = read_length + 64;; reach = reach > UINT64_MAX / 2 ? UINT64_MAX : 2 * reach) {
        const bool whole = to - from <= reach;
        const std::uint64_t first = at_start || whole ? from : to - reach;
        const std::uint64_t last = !at_start || whole ? to : from + reach;
        gather_sites(h, first, last, sites, at_start ? 0 : 1);
        const std::uint64_t letters = count_letters(h, sites, first, last);
        if (letters >= read_length || whole) {
            edge = at_start ? last : first;
            return letters;
        }
    }
}


// Whether fragment number is a copy of another, from a stream of its own.
bool drawn_copy(const read_plan& plan, std::uint64_t number) {
    return static_cast<std::uint32_t>(mix(derive_key(plan.key, COPIES, number)) >> 32) < plan.lib->copies;
}

// The fragment whose draws make fragment number: the nearest before it in
// its group that is no copy, where it is a copy, else itself. The copies of
// a fragment stand in its group, near it in the genome's order.
std::uint64_t drawn_fragment(const read_plan& plan, std::uint64_t number) {
    if (plan.lib == nullptr || plan.lib->copies == 0 || !drawn_copy(plan, number)) return number;
    const std::uint64_t first = number / read_plan::GROUP * read_plan::GROUP;
    for (std::uint64_t earlier = number; earlier > first; --earlier)
        if (!drawn_copy(plan, earlier - 1)) return earlier - 1;
    return number;
}

}  // namespace

void make_key_bases(read_plan& plan) {
    plan.fragments_base = mix(plan.key ^ FRAGMENTS);
    plan.errors_base = mix(plan.key ^ ERRORS);
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define EIGHT_VALUES_AVX2 1

// x times a constant, modulo 2^64, from products of 32 bits: the low halves',
// and the two crossed ones moved up.
__attribute__((target("avx2"))) inline __m256i times(__m256i x, std::uint64_t by) {
    const __m256i low = _mm256_set1_epi64x(static_cast<long long>(by & 0xFFFFFFFF));
    const __m256i high = _mm256_set1_epi64x(static_cast<long long>(by >> 32));
    const __m256i crossed = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), low), _mm256_mul_epu32(x, high));
    return _mm256_add_epi64(_mm256_mul_epu32(x, low), _mm256_slli_epi64(crossed, 32));
}

// mix of four values at a time.
__attribute__((target("avx2"))) inline __m256i mixed(__m256i z) {
    z = times(_mm256_xor_si256(z, _mm256_srli_epi64(z, 30)), 0xBF58476D1CE4E5B9);
    z = times(_mm256_xor_si256(z, _mm256_srli_epi64(z, 27)), 0x94D049BB133111EB);
    return _mm256_xor_si256(z, _mm256_srli_epi64(z, 31));
}

// The first eight values of key's stream, as stream_value makes them.
__attribute__((target("avx2"))) void eight_values_avx2(std::uint64_t key, std::uint64_t* value) {
    const __m256i first = _mm256_add_epi64(
        _mm256_set1_epi64x(static_cast<long long>(key)),
        _mm256_setr_epi64x(static_cast<long long>(GOLDEN_GAMMA), static_cast<long long>(2 * GOLDEN_GAMMA),
                           static_cast<long long>(3 * GOLDEN_GAMMA), static_cast<long long>(4 * GOLDEN_GAMMA)));
    const __m256i second = _mm256_add_epi64(first, _mm256_set1_epi64x(static_cast<long long>(4 * GOLDEN_GAMMA)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(value), mixed(first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(value + 4), mixed(second));
}
#endif

inline void eight_values(std::uint64_t key, std::uint64_t* value) {
#if EIGHT_VALUES_AVX2
    if (HAVE_AVX2) return eight_values_avx2(key, value);
#endif
    for (std::uint64_t k = 0; k < 8; ++k) value[k] = stream_value(key, k);
}

}  // namespace

fragment_start start_fragment(const read_plan& plan, std::uint64_t number) {
    fragment_start start;
    start.number = number;
    start.drawn = drawn_fragment(plan, number);
    // The fragment's stream is taken 32 bits at a time, the low half of each
    // value first: the place from value 0, the haplotype and strand from
    // value 1, then the twelve draws of the length. Its eight values are made
    // side by side.
    const std::uint64_t key = derive_from_base(plan.fragments_base, start.drawn);
    std::uint64_t value[8];
    eight_values(key, value);
    const auto low = [](std::uint64_t v) { return v & 0xFFFFFFFF; };
    // The place, within its group's.
    const std::uint64_t group = start.drawn / read_plan::GROUP;
    const std::uint64_t first = group_place(plan, group), last = group_place(plan, group + 1);
    const std::uint64_t r = low(value[0]) << 32 | value[0] >> 32;
    start.at = find_place(plan, first + multiply_high(r, last - first));
    start.sides = static_cast<std::uint32_t>(value[1]);
    // Twelve uniform draws add up to nearly a normal one: mean 6, variance 1.
    std::uint64_t sum = (value[1] >> 32) + low(value[7]);
    for (int k = 2; k < 7; ++k) sum += low(value[k]) + (value[k] >> 32);
    const bool longer = sum >= (std::uint64_t{6} << 32);
    const std::uint64_t deviation = longer ? sum - (std::uint64_t{6} << 32) : (std::uint64_t{6} << 32) - sum;
    const std::uint64_t spread = multiply_high(plan.insert_sd, deviation) << 32 | (plan.insert_sd * deviation) >> 32;
    const std::uint64_t length =
        longer ? (plan.insert_mean + spread < plan.insert_mean ? UINT64_MAX : plan.insert_mean + spread)
               : (spread >= plan.insert_mean ? 0 : plan.insert_mean - spread);
    start.length = std::clamp(length, std::max<std::uint64_t>(plan.shortest, 1), plan.longest);
    return start;
}

void prefetch_fragment(const read_plan& plan, const fragment_start& start, unsigned mates, const tile_room* tiles) {
    const place_of_fragment& at = start.at;
    const std::uint64_t end = std::min(at.position + start.length, at.high);
    prefetch_kept_tiles(tiles, *plan.g, plan.sample, at.chromosome, at.position, end);
    if (plan.g->file == nullptr) return;
    // The letters of the reads written, at their ends of the fragment, and a
    // little past them for what deletions take.
    const bool reverse = (start.sides >> 1 & 1) != 0;
    const std::uint64_t reach = plan.read_length + 32;
    for (int which = 1; which <= (plan.paired ? 2 : 1); ++which) {
        if ((mates >> (which - 1) & 1) == 0) continue;
        const std::uint64_t from = (which == 2) == reverse ? at.position : std::max(at.low, end - std::min(end, reach));
        prefetch_letters(*plan.g->file, at.chromosome - 1, from, std::min(reach, at.high - from));
    }
}

void make_fragment(const read_plan& plan, std::uint64_t number, fragment& f) {
    make_fragment(plan, start_fragment(plan, number), f);
}

void make_fragment(const read_plan& plan, const fragment_start& start, fragment& f) {
    const genome& g = *plan.g;
    const std::uint64_t number = start.number;
    const std::uint32_t sides = start.sides;
    const std::uint64_t length = start.length;

    const place_of_fragment& at = start.at;
    f.number = number;
    f.copy = start.drawn != number;
    // The keys of the previous fragment's chromosome are kept for the next.
    if (g.stamp != 0 && f.stamp == g.stamp && f.origin.g == &g && f.origin.chromosome == at.chromosome &&
        f.origin.sample == plan.sample) {
        f.origin.which = sides & 1;
    } else {
        f.origin = make_haplotype(g, at.chromosome, plan.sample, sides & 1);
        f.stamp = g.stamp;
    }
    f.reverse = (sides >> 1 & 1) != 0;
    f.start = at.position;
    f.end = f.start + length;
    // A short fragment has its sites gathered whole; a long one those of the
    // stretch at each end that a read takes, so that making it takes time in
    // proportion to the read's length, not the fragment's.
    const std::uint64_t whole = 2 * (plan.read_length + 64) + TILE / 2;
    // Deletions may leave fewer letters than a read: the fragment then reaches
    // further, to the right while it can and then to the left (a haplotype
    // shorter than a read is refused before any fragment is made).
    for (;;) {
        std::uint64_t letters;
        if (f.end - f.start <= whole) {
            gather_sites(f.origin, f.start, f.end, f.sites);
            letters = count_letters(f.origin, f.sites, f.start, f.end);
            f.head_end = f.end;
            f.tail_start = f.start;
            f.tail_letters = letters;
        } else {
            letters = end_stretch(f.origin, f.sites, true, f.start, f.end, plan.read_length, f.head_end);
        }
        f.head_letters = letters;
        if (letters >= std::max<std::uint64_t>(plan.shortest, 1) || (f.start == at.low && f.end == at.high)) break;
        std::uint64_t missing = std::max<std::uint64_t>(plan.shortest, 1) - letters;
        std::uint64_t right = std::min(missing, at.high - f.end);
        f.end += right;
        f.start -= std::min(missing - right, f.start - at.low);
    }
    if (f.end - f.start > whole)
        f.tail_letters = end_stretch(f.origin, f.sites, false, f.start, f.end, plan.read_length, f.tail_start);
}

mate place_mate(const read_plan& plan, const fragment& f, int which) {
    mate m;
    m.which = which;
    m.from_start = (which == 2) == f.reverse;
    m.from = m.from_start ? f.start : f.tail_start;
    m.to = m.from_start ? f.head_end : f.end;
    m.skip = m.from_start || f.tail_letters < plan.read_length ? 0 : f.tail_letters - plan.read_length;
    return m;
}

std::uint64_t put_mate_letters(char* p, const read_plan& plan, const fragment& f, const mate& m, const read_edits* edits) {
    if (edits != nullptr && edits->indels > 0) return take_edited_mate(p, plan, f, m, *edits, nullptr);
    return walk_mate(p, plan, f, m);
}

std::uint64_t sequencing_key(const read_plan& plan, std::uint64_t number, int which) {
    return derive_from_base(plan.errors_base, 2 * number + static_cast<std::uint64_t>(which));
}

std::uint64_t edits_key(const read_plan& plan, std::uint64_t number, int which) {
    return derive_key(plan.key, EDITS, 2 * number + static_cast<std::uint64_t>(which));
}

std::uint64_t mate_position(const read_plan& plan, const fragment& f, const mate& m, const read_edits* edits) {
    if (edits != nullptr && edits->indels > 0) return take_edited_mate(nullptr, plan, f, m, *edits, nullptr);
    return walk_mate(nullptr, plan, f, m);
}

bool haplotypes_hold_reads(const read_plan& plan) {
    const genome& g = *plan.g;
    const std::uint64_t letters = plan.shortest;
    // Sites never overlap and a free letter follows each, so a deletion of at
    // most 10 letters takes 10 of 12 letters at most: a chromosome 6 times as
    // long as a read keeps a read's letters whatever it carries. Sites stand
    // END_MARGIN letters from both ends, which every haplotype keeps, and a
    // chromosome too short for them has none.
    if (plan.sample == 0 || !g.has_sites || g.indel_threshold == 0 || g.length / 6 >= letters) return true;
    if (g.length < 2 * END_MARGIN + 1 || letters <= 2 * END_MARGIN + 1) return true;
    static carried_sites sites;
    const auto holds = [&](std::uint64_t chromosome) {
        for (unsigned which = 0; which < 2; ++which) {
            std::uint64_t edge;
            const haplotype h = make_haplotype(g, chromosome, plan.sample, which);
            if (end_stretch(h, sites, true, 0, g.length, letters, edge) < letters) return false;
        }
        return true;
    };
    for (std::uint64_t chromosome = 1; chromosome <= g.chromosomes; ++chromosome)
        if (!holds(chromosome)) return false;
    return true;
}

bool stretches_hold_reads(const read_plan& plan) {
    const genome& g = *plan.g;
    if (plan.sample == 0 || !g.has_sites || g.indel_threshold == 0) return true;
    static carried_sites sites;
    for (std::size_t k = 0; k + 1 < plan.places_before.size(); ++k) {
        if (plan.places_before[k + 1] == plan.places_before[k]) continue;
        const place_of_fragment at = find_place(plan, plan.places_before[k]);
        if ((at.high - at.low) / 6 >= plan.shortest) continue;
        for (unsigned which = 0; which < 2; ++which) {
            std::uint64_t edge;
            const haplotype h = make_haplotype(g, at.chromosome, plan.sample, which);
            if (end_stretch(h, sites, true, at.low, at.high, plan.shortest, edge) < plan.shortest) return false;
        }
    }
    return true;
}
