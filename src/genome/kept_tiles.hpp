#pragma once

// The sites of tiles walked before, kept for the thread that walked them.
// Reads come in an order of their own, and each would otherwise draw its
// tile's sites again from the tile's start; on a genome small enough that
// its tiles come back, a tile's sites are drawn once and then read from
// where they are kept.

#include <algorithm>
#include <cstdint>

#include "genome/haplotype.hpp"
#include "genome/sites.hpp"

// A tile's sites as a walk gives them, each in 51 bits: its place in the
// tile (10), kind (2), length (4), reference letter (3), other letter (2),
// frequency (10) and inserted letters (20); bits 62 and 63 say whether the
// room's sample carries it on its first and second haplotype.
struct kept_tile {
    static constexpr std::uint32_t KEPT = 6;  // a tile with more has them walked each time
    std::uint64_t tile_and_one = 0;  // 0 for none yet
    std::uint32_t chromosome = 0;
    std::uint32_t count = 0;         // above KEPT where the tile has more
    std::uint64_t sites[KEPT] = {};
};

struct tile_room {
    std::uint64_t stamp = 0;   // of the genome whose tiles are kept
    std::uint32_t sample = 0;  // whose genotypes they hold
    const genome* g = nullptr;
    std::uint64_t mask = 0;    // tiles kept, less 1; 0 where none are
    std::uint64_t chromosome_step = 0;  // from one chromosome's first tile to the next's
    kept_tile* tiles = nullptr;  // zeroed pages, touched as tiles are kept
    ~tile_room();
};

// This thread's room for g's tiles and the genotypes of sample (from 1), or
// none where they are not kept.
tile_room* room_for(const genome& g, std::uint32_t sample);

// Whether a room found before still keeps tiles, and they are g's and
// sample's (it may have been made again since for another genome, one too
// large to keep).
inline bool room_holds(const tile_room* found, const genome& g, std::uint32_t sample) {
    return found != nullptr && found->mask != 0 && found->g == &g && found->stamp == g.stamp && found->sample == sample;
}
inline tile_room* room_for(tile_room* found, const genome& g, std::uint32_t sample) {
    return room_holds(found, g, sample) ? found : room_for(g, sample);
}

inline kept_tile& entry_of(const tile_room& room, std::uint64_t chromosome, std::uint64_t tile) {
    return room.tiles[((chromosome - 1) * room.chromosome_step + tile) & room.mask];
}

// Draws the tile's sites into its entry.
void keep_tile(tile_room& room, kept_tile& kept, std::uint64_t chromosome, std::uint64_t tile);

// The tile's kept sites, drawn first where they are not kept yet.
inline const kept_tile& kept_sites_of(tile_room& room, std::uint64_t chromosome, std::uint64_t tile) {
    kept_tile& kept = entry_of(room, chromosome, tile);
    if (kept.tile_and_one != tile + 1 || kept.chromosome != chromosome) [[unlikely]]
        keep_tile(room, kept, chromosome, tile);
    return kept;
}

// Asks for the kept sites of the tiles of [from, to) before they are
// walked, where a room found before holds them.
void prefetch_kept_tiles(const tile_room* room, const genome& g, std::uint32_t sample, std::uint64_t chromosome,
                         std::uint64_t from, std::uint64_t to);

inline site unpacked(std::uint64_t v, std::uint64_t tile) {
    site s;
    s.position = tile * TILE + (v & 1023);
    s.kind = static_cast<site_kind>(v >> 10 & 3);
    s.length = static_cast<std::uint8_t>(v >> 12 & 15);
    s.ref = static_cast<std::uint8_t>(v >> 16 & 7);
    s.alt = static_cast<std::uint8_t>(v >> 19 & 3);
    s.frequency = static_cast<std::uint16_t>(v >> 21 & 1023);
    if (s.kind == site_kind::insertion)
        for (int i = 0; i < s.length; ++i) s.inserted[i] = static_cast<std::uint8_t>(v >> (31 + 2 * i) & 3);
    return s;
}

inline constexpr int CARRIED_BITS = 62;

// Gives take(s) the sites of [from, to) that the haplotype carries, in
// order, until take returns false: from the tiles of room, which is
// room_for(*h.g, h.sample), or walked where that is none.
template <typename Take>
void take_carried_sites(tile_room* room, const haplotype& h, std::uint64_t from, std::uint64_t to, Take take) {
    const genome& g = *h.g;
    const std::uint64_t chromosome = h.chromosome;
    const auto walk_carried = [&](std::uint64_t walk_from, std::uint64_t walk_to) {
        site_walk walk = walk_sites(g, chromosome, walk_from, walk_to);
        for (site s; next_site(walk, s);) {
            if (s.position >= to) return false;
            if (carries(h, s) && !take(s)) return false;
        }
        return true;
    };
    if (room == nullptr) {
        walk_carried(from, to);
        return;
    }
    // The tiles walk_sites would walk.
    const std::uint64_t length = chromosome_length(g, chromosome);
    if (length < 2 * END_MARGIN + 1 || to == 0) return;
    const std::uint64_t last_tile = std::min((length - 1 - END_MARGIN) / TILE, (to - 1) / TILE);
    for (std::uint64_t tile = from / TILE; tile <= last_tile; ++tile) {
        const kept_tile& kept = kept_sites_of(*room, chromosome, tile);
        if (kept.count > kept_tile::KEPT) {
            if (!walk_carried(std::max(from, tile * TILE), tile * TILE + 1)) return;
            continue;
        }
        for (std::uint32_t i = 0; i < kept.count; ++i) {
            const std::uint64_t v = kept.sites[i];
            if ((v >> (CARRIED_BITS + h.which) & 1) == 0) continue;
            const site s = unpacked(v, tile);
            if (s.position >= to) return;
            if (site_end(s) >= from && !take(s)) return;
        }
    }
}
