#pragma once

// A sample's haplotype of one chromosome: the reference letters with the
// variants the haplotype carries, walked piece by piece over a stretch of
// reference positions. Sample 0 is the reference itself.
//
// A haplotype letter stands at a reference position: its own, for a letter
// of the reference or an SNV's; inserted letters stand between their anchor
// and the reference letter after it. The letters "of" [from, to) are those
// at positions from `from` to `to` - 1 and the inserted letters between two
// of them, so that the stretch begins and ends with letters of the
// reference, and every read of a fragment has one at least.

#include <cstdint>

#include "genome/sites.hpp"

struct haplotype {
    const genome* g = nullptr;
    std::uint64_t chromosome = 0;  // from 1
    chromosome_letters letters;    // the chromosome's letters
    std::uint64_t genotypes = 0;   // and its genotypes key
    std::uint32_t sample = 0;
    unsigned which = 0;            // the first haplotype or the second
};

haplotype make_haplotype(const genome& g, std::uint64_t chromosome, std::uint32_t sample, unsigned which);

inline bool carries(const haplotype& h, const site& s) {
    return h.sample != 0 && ((genotype(h.genotypes, s, h.sample) >> h.which) & 1) != 0;
}

// The sites a haplotype carries in one or two stretches, gathered once for
// the reads drawn from them; where a stretch has more than there is room
// for, it is walked again whenever it is asked for.
struct tile_room;
struct carried_sites {
    static constexpr int CAPACITY = 32;
    struct stretch {
        std::uint64_t from = 0, to = 0;
        int first = 0, count = 0;  // its sites in sites[]
        bool complete = true;
    };
    int stretches = 0;
    stretch kept[2];
    site sites[CAPACITY];
    tile_room* tiles = nullptr;  // this thread's kept tiles, found by the last gathering
};

// Gathers the sites the haplotype carries that end at from or after and
// start before to, as stretch which (0 or 1): stretch 0 starts anew, and
// stretch 1 keeps stretch 0 beside it and has the room it leaves.
void gather_sites(const haplotype& h, std::uint64_t from, std::uint64_t to, carried_sites& carried, int which = 0);

// The part of n letters, from letter `seen` of a walk on, that falls within
// the window [skip, skip + count) of its letters: its offset among the n and
// its length, or false where none does.
inline bool window_part(std::uint64_t seen, std::uint64_t n, std::uint64_t skip, std::uint64_t count,
                        std::uint64_t& offset, std::uint64_t& length) {
    const std::uint64_t begin = seen > skip ? seen : skip, end = seen + n < skip + count ? seen + n : skip + count;
    if (begin >= end) return false;
    offset = begin - seen;
    length = end - begin;
    return true;
}

// Calls the visitor for each piece of the haplotype's letters of [from, to),
// in order:
//   match(x, n)      the reference letters at [x, x + n)
//   snv(x, letter)   an SNV's letter at x
//   insertion(s)     an insertion's letters after its anchor, s.position
//   deletion(x, n)   the reference letters at [x, x + n), absent here
// next(s) gives the carried sites that end at from or after in order, and
// false after the last that starts before to.
template <typename Next, typename Visitor>
void walk_pieces(std::uint64_t from, std::uint64_t to, Next next, Visitor& visit) {
    std::uint64_t at = from;
    for (site s; at < to && next(s) && s.position < to;) {
        if (s.kind == site_kind::deletion) {
            // Its anchor may lie before from: only the deleted letters count.
            std::uint64_t first = s.position + 1 > at ? s.position + 1 : at;
            if (first >= to) break;
            std::uint64_t last = site_end(s) + 1 < to ? site_end(s) + 1 : to;
            if (first > at) visit.match(at, first - at);
            visit.deletion(first, last - first);
            at = last;
            continue;
        }
        if (s.position > at) visit.match(at, s.position - at);
        if (s.kind == site_kind::snv) {
            visit.snv(s.position, s.alt);
        } else {
            visit.match(s.position, 1);
            if (s.position + 1 < to) visit.insertion(s);
        }
        at = s.position + 1;
    }
    if (at < to) visit.match(at, to - at);
}

// The same over the haplotype's sites, walked anew.
template <typename Visitor>
void walk_haplotype(const haplotype& h, std::uint64_t from, std::uint64_t to, Visitor& visit) {
    if (h.sample == 0) {
        walk_pieces(from, to, [](site&) { return false; }, visit);
        return;
    }
    site_walk walk = walk_sites(*h.g, h.chromosome, from, to);
    walk_pieces(
        from, to,
        [&](site& s) {
            while (next_site(walk, s))
                if (carries(h, s)) return true;
            return false;
        },
        visit);
}

// The same over gathered sites, for a stretch within one of theirs.
template <typename Visitor>
void walk_haplotype(const haplotype& h, const carried_sites& carried, std::uint64_t from, std::uint64_t to,
                    Visitor& visit) {
    for (int k = 0; k < carried.stretches; ++k) {
        const carried_sites::stretch& kept = carried.kept[k];
        if (!kept.complete || from < kept.from || to > kept.to) continue;
        int i = kept.first;
        const int end = kept.first + kept.count;
        while (i < end && site_end(carried.sites[i]) < from) ++i;
        // Most stretches a read takes hold no site: one piece of reference letters.
        if (i == end || carried.sites[i].position >= to) {
            if (from < to) visit.match(from, to - from);
            return;
        }
        walk_pieces(
            from, to,
            [&](site& s) {
                if (i == end) return false;
                s = carried.sites[i++];
                return true;
            },
            visit);
        return;
    }
    walk_haplotype(h, from, to, visit);
}

// How many letters the haplotype has of [from, to).
std::uint64_t count_letters(const haplotype& h, std::uint64_t from, std::uint64_t to);
std::uint64_t count_letters(const haplotype& h, const carried_sites& carried, std::uint64_t from, std::uint64_t to);
