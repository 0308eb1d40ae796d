// Where the sites of a chromosome lie, what each one is, and its frequency.
#include "genome/sites.hpp"

#include <algorithm>
#include <array>

namespace {

// The frequency spectrum of a neutral population: frequency i / 1000 with
// weight 1 / i, for i from 1 to 999. Held as running sums of 2^40 / i.
constexpr std::uint32_t FREQUENCIES = site::FREQUENCY_SCALE - 1;
constexpr auto FREQUENCY_SUMS = [] {
    std::array<std::uint64_t, FREQUENCIES> sums{};
    std::uint64_t sum = 0;
    for (std::uint32_t i = 1; i <= FREQUENCIES; ++i) sums[i - 1] = sum += (std::uint64_t{1} << 40) / i;
    return sums;
}();

// Where to start looking for a draw in FREQUENCY_SUMS, by its top bits: the
// first frequency whose sum lies above the bucket's first value.
constexpr int GUIDE_BITS = 10;
constexpr auto FREQUENCY_GUIDE = [] {
    std::array<std::uint16_t, (1 << GUIDE_BITS) + 1> guide{};
    const std::uint64_t total = FREQUENCY_SUMS.back();
    std::uint32_t i = 0;
    for (std::uint32_t bucket = 0; bucket <= (1u << GUIDE_BITS); ++bucket) {
        // The bucket's first value, total * bucket / 2^GUIDE_BITS, less than total.
        std::uint64_t first = (total >> GUIDE_BITS) * bucket + ((total & ((1u << GUIDE_BITS) - 1)) * bucket >> GUIDE_BITS);
        while (i < FREQUENCIES - 1 && FREQUENCY_SUMS[i] <= first) ++i;
        guide[bucket] = static_cast<std::uint16_t>(i);
    }
    return guide;
}();

// Running sums of the indel length weights.
constexpr auto LENGTH_SUMS = [] {
    std::array<std::uint32_t, site::MAX_INDEL> sums{};
    std::uint32_t sum = 0;
    for (int k = 0; k < site::MAX_INDEL; ++k) sums[k] = sum += INDEL_LENGTH_WEIGHTS[k];
    return sums;
}();
static_assert(LENGTH_SUMS[site::MAX_INDEL - 1] == 1000);

std::uint64_t draw_gap(const gap_model& gaps, stream_draws& draw) {
    std::uint64_t gap = 0;
    while (draw() < gaps.skip) gap += std::uint64_t{1} << gaps.bits;
    // The bits' draws do not depend on one another: two from each value,
    // made side by side.
    int j = 0;
    const int bits = gaps.bits < 64 ? gaps.bits : 64;
    if (draw.holding && bits > 0) gap |= std::uint64_t{draw() < gaps.bit_threshold[j++]};
    for (; j + 1 < bits; j += 2) {
        const std::uint64_t value = stream_value(draw.key, draw.counter++);
        // j is below 63: the mask shows the compiler so.
        gap |= std::uint64_t{(value & 0xFFFFFFFF) < gaps.bit_threshold[j & 63]} << j;
        gap |= std::uint64_t{(value >> 32) < gaps.bit_threshold[(j + 1) & 63]} << (j + 1);
    }
    if (j < bits) gap |= std::uint64_t{draw() < gaps.bit_threshold[j]} << j;
    return gap;
}

std::uint16_t draw_frequency(stream_draws& draw) {
    std::uint64_t r = draw();
    r = r << 32 | draw();
    std::uint64_t x = multiply_high(r, FREQUENCY_SUMS.back());
    // The first frequency whose running sum lies above x, looked for from
    // where the bucket of x begins.
    std::uint32_t i = FREQUENCY_GUIDE[r >> (64 - GUIDE_BITS)];
    while (FREQUENCY_SUMS[i] <= x) ++i;
    return static_cast<std::uint16_t>(i + 1);
}

std::uint8_t draw_indel_length(stream_draws& draw) {
    std::uint32_t x = below(draw(), 1000);
    auto k = std::upper_bound(LENGTH_SUMS.begin(), LENGTH_SUMS.end(), x) - LENGTH_SUMS.begin();
    return static_cast<std::uint8_t>(k + 1);
}

void start_tile(site_walk& walk) {
    walk.next = walk.tile * TILE;
    walk.draws = stream_draws{stream_value(walk.sites, walk.tile)};
}

// Draws the tile's next site into s, in this order: the gap, whether it is
// an indel, then for an SNV its other letter (a transition two times in
// three), for an indel whether it deletes, its length and the inserted
// letters, and last the frequency. Returns false where it would not fit
// before the tile's end.
bool draw_site(site_walk& walk, stream_draws& draw, site& s) {
    const genome& g = *walk.g;
    const std::uint64_t tile_end = (walk.tile + 1) * TILE;
    std::uint64_t gap = draw_gap(g.gaps, draw);
    if (gap >= tile_end - walk.next) return false;
    std::uint64_t position = walk.next + gap;
    // A site that next_site passes over takes its draws, but its letters and
    // frequency are not looked for.
    const auto passed_over = [&](std::uint64_t end) { return end < walk.from || position < END_MARGIN; };
    s = site{};
    if (draw() >= g.indel_threshold) {
        s.kind = site_kind::snv;
        // A, C, G, T are 0 to 3: A and G, C and T differ in bit 1.
        std::uint32_t change = below(draw(), 6);
        if (!passed_over(position)) {
            s.ref = static_cast<std::uint8_t>(letter_at(walk.letters, position));
            s.alt = static_cast<std::uint8_t>(s.ref ^ (change < 4 ? 2 : change == 4 ? 1 : 3));
        }
    } else {
        bool deletion = draw() >> 31;
        s.length = draw_indel_length(draw);
        if (deletion) {
            s.kind = site_kind::deletion;
            // Left-aligned: the last deleted letter differs from the anchor.
            while (position + s.length < tile_end &&
                   letter_at(walk.letters, position) == letter_at(walk.letters, position + s.length))
                ++position;
            if (!passed_over(position + s.length)) s.ref = static_cast<std::uint8_t>(letter_at(walk.letters, position));
        } else if (passed_over(position)) {
            s.kind = site_kind::insertion;
            for (int i = 0; i < s.length; ++i) draw();
        } else {
            s.kind = site_kind::insertion;
            s.ref = static_cast<std::uint8_t>(letter_at(walk.letters, position));
            for (int i = 0; i + 1 < s.length; ++i) s.inserted[i] = static_cast<std::uint8_t>(draw() >> 30);
            // Left-aligned: the last inserted letter differs from the anchor.
            s.inserted[s.length - 1] = static_cast<std::uint8_t>((s.ref + 1 + below(draw(), 3)) & 3);
        }
    }
    s.position = position;
    if (passed_over(site_end(s))) {
        draw();
        draw();
    } else {
        s.frequency = draw_frequency(draw);
    }
    // The site and a free letter after it stay within the tile.
    if (site_end(s) + 2 > tile_end) return false;
    walk.next = site_end(s) + 2;
    return true;
}

bool known_around(const chromosome_letters& letters, const site& s) {
    for (std::uint64_t x = s.position; x <= site_end(s) + 1; ++x)
        if (letter_at(letters, x) == UNKNOWN) return false;
    return true;
}

}  // namespace

site_walk walk_sites(const genome& g, std::uint64_t chromosome, std::uint64_t from, std::uint64_t to) {
    site_walk walk;
    walk.g = &g;
    walk.letters = letters_key(g, chromosome);
    walk.sites = derive_from_base(g.sites_base, chromosome);
    walk.tile = from / TILE;
    walk.from = from;
    walk.length = chromosome_length(g, chromosome);
    walk.done = !g.has_sites || walk.length < 2 * END_MARGIN + 1 || to == 0;
    // The last tile a site may cover, or the tile of to - 1; by tile numbers,
    // as the last tile of the longest chromosomes ends at 2^64.
    if (!walk.done) walk.last_tile = std::min((walk.length - 1 - END_MARGIN) / TILE, (to - 1) / TILE);
    walk.done = walk.done || walk.tile > walk.last_tile;
    if (!walk.done) start_tile(walk);
    return walk;
}

bool next_site(site_walk& walk, site& s) {
    const std::uint64_t last = walk.length - 1 - END_MARGIN;  // the last letter a site may cover
    // The draws are kept here while the walk goes on, and handed back.
    stream_draws draw = walk.draws;
    while (!walk.done) {
        if (!draw_site(walk, draw, s)) {
            ++walk.tile;
            if (walk.tile > walk.last_tile) walk.done = true;
            if (!walk.done) {
                start_tile(walk);
                draw = walk.draws;
            }
            continue;
        }
        if (site_end(s) > last) {
            walk.done = true;
            break;
        }
        if (s.position < END_MARGIN || site_end(s) < walk.from) continue;
        // On a file, a site that touches an unknown letter, or whose free
        // letter after it is one, is left out.
        if (walk.letters.file != nullptr && !known_around(walk.letters, s)) continue;
        walk.draws = draw;
        return true;
    }
    walk.draws = draw;
    return false;
}
