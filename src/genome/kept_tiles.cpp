// Sites of tiles kept for the thread that walks them again.
#include "genome/kept_tiles.hpp"

#include <cstdlib>

#include "genome/processor.hpp"
#include "genome/thread_room.hpp"
#include "reference/reference_file.hpp"

static_assert(sizeof(kept_tile) == 64);

tile_room::~tile_room() { std::free(tiles); }

namespace {

// At most 2 MiB of tiles a thread, twice as many as the genome has where
// it has fewer; a genome of more than four times as many is not kept, as
// its tiles seldom come back.
constexpr std::uint64_t MOST_TILES = 32768;

std::uint64_t packed(const site& s) {
    std::uint64_t inserted = 0;
    for (int i = 0; i < s.length && s.kind == site_kind::insertion; ++i)
        inserted |= std::uint64_t{s.inserted[i]} << (2 * i);
    return (s.position % TILE) | std::uint64_t{static_cast<std::uint8_t>(s.kind)} << 10 |
           std::uint64_t{s.length} << 12 | std::uint64_t{s.ref} << 16 | std::uint64_t{s.alt} << 19 |
           std::uint64_t{s.frequency} << 21 | inserted << 31;
}

// Makes the room ready for g's tiles and sample's genotypes: kept where g
// has few enough.
void keep_tiles_of(tile_room& room, const genome& g, std::uint32_t sample) {
    std::free(room.tiles);
    room.tiles = nullptr;
    room.mask = 0;
    room.stamp = g.stamp;
    room.sample = sample;
    // The tiles of the built-in genome's chromosomes follow one another; a
    // file's sequences, of lengths of their own, start a golden step apart.
    std::uint64_t tiles = 0;
    room.chromosome_step = GOLDEN_GAMMA;
    if (g.file != nullptr) {
        for (const reference_sequence& sequence : g.file->sequences)
            if ((tiles += sequence.length / TILE + 1) > 4 * MOST_TILES) return;
    } else {
        room.chromosome_step = g.length / TILE + 1;
        if (g.chromosomes == 0 || g.chromosomes > 4 * MOST_TILES || room.chromosome_step > 4 * MOST_TILES / g.chromosomes)
            return;
        tiles = room.chromosome_step * g.chromosomes;
    }
    std::uint64_t kept = 1024;
    while (kept < 2 * tiles && kept < MOST_TILES) kept *= 2;
    room.tiles = static_cast<kept_tile*>(std::calloc(kept, sizeof(kept_tile)));
    if (room.tiles != nullptr) room.mask = kept - 1;
}

}  // namespace

tile_room* room_for(const genome& g, std::uint32_t sample) {
    if (g.stamp == 0 || !g.has_sites || sample == 0) return nullptr;
    tile_room& room = thread_room<tile_room>();
    if (room.stamp != g.stamp || room.sample != sample) keep_tiles_of(room, g, sample);
    room.g = &g;
    return room.mask == 0 ? nullptr : &room;
}

void keep_tile(tile_room& room, kept_tile& kept, std::uint64_t chromosome, std::uint64_t tile) {
    kept.tile_and_one = tile + 1;
    kept.chromosome = static_cast<std::uint32_t>(chromosome);
    kept.count = 0;
    const std::uint64_t genotypes = genotypes_key(*room.g, chromosome);
    site_walk whole = walk_sites(*room.g, chromosome, tile * TILE, tile * TILE + 1);
    for (site s; next_site(whole, s);) {
        if (kept.count == kept_tile::KEPT) {
            ++kept.count;
            break;
        }
        kept.sites[kept.count++] = packed(s) | std::uint64_t{genotype(genotypes, s, room.sample)} << CARRIED_BITS;
    }
}

void prefetch_kept_tiles(const tile_room* room, const genome& g, std::uint32_t sample, std::uint64_t chromosome,
                         std::uint64_t from, std::uint64_t to) {
    if (!room_holds(room, g, sample) || to <= from) return;
    for (std::uint64_t tile = from / TILE; tile <= (to - 1) / TILE; ++tile)
        ask_for_line<1>(&entry_of(*room, chromosome, tile));
}
