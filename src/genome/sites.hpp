#pragma once

// The variant sites of a genome and the genotypes of its samples. Each
// chromosome is cut into tiles of TILE letters, and the sites of a tile are
// drawn one after another from the tile's own stream: a geometric gap, then
// the kind of site, its letters and its allele frequency. A site and the
// letter after it lie within its tile, so no site reaches into the next, and
// a stretch asks only the tiles it touches.
//
// Every site is written as VCF's normalized form would have it: an SNV's one
// letter; an indel's anchor letter before the inserted or deleted letters,
// left-aligned (the last inserted or deleted letter differs from the anchor)
// and so parsimonious. Sites never overlap, and one letter at least lies
// between two of them; none lies within 10 letters of a chromosome's end.

#include <cstdint>

#include "genome/genome.hpp"

enum class site_kind : std::uint8_t { snv, insertion, deletion };

struct site {
    static constexpr int MAX_INDEL = 10;
    static constexpr std::uint32_t FREQUENCY_SCALE = 1000;

    std::uint64_t position = 0;  // the SNV's letter or the indel's anchor, from 0
    site_kind kind = site_kind::snv;
    std::uint8_t length = 0;     // letters inserted or deleted
    std::uint8_t ref = 0;        // the reference letter at position, an index into GENOME_ALPHABET
    std::uint8_t alt = 0;        // an SNV's other letter
    std::uint8_t inserted[MAX_INDEL] = {};  // an insertion's letters
    std::uint16_t frequency = 0;  // in the population, thousandths, 1 to 999
};

// Weights of indel lengths 1 to 10, in thousandths: shorter ones are more
// frequent.
inline constexpr std::uint32_t INDEL_LENGTH_WEIGHTS[site::MAX_INDEL] = {420, 190, 110, 80, 60, 45, 35, 25, 20, 15};

// The last reference letter the site covers.
inline std::uint64_t site_end(const site& s) { return s.position + (s.kind == site_kind::deletion ? s.length : 0); }

inline constexpr std::uint64_t SITES = 0x7369746573;
inline constexpr std::uint64_t TILE = 1024;
inline constexpr std::uint64_t END_MARGIN = 10;

// The sites of one chromosome in order of position, from a given place on.
struct site_walk {
    const genome* g = nullptr;
    chromosome_letters letters;  // the chromosome's letters
    std::uint64_t sites = 0;     // and its sites key
    std::uint64_t tile = 0;
    std::uint64_t next = 0;      // where the tile's next site may start
    std::uint64_t from = 0;      // sites that end before this are passed over
    std::uint64_t last_tile = 0;  // and no tile after this one is drawn
    std::uint64_t length = 0;     // the chromosome's
    stream_draws draws{0};
    bool done = false;
};

// Starts a walk over the sites of chromosome (from 1) whose last letter is
// at from or after. It ends with the tile of to - 1 (the sites of that tile
// past to are given still), so that a walk over [from, to) draws the tiles
// it touches alone, however sparse their sites.
site_walk walk_sites(const genome& g, std::uint64_t chromosome, std::uint64_t from, std::uint64_t to = UINT64_MAX);

// The next site of the walk, or false after the last.
bool next_site(site_walk& walk, site& s);

// The genotype of sample (from 1) at the site: bit 0 set where its first
// haplotype carries the alternate allele, bit 1 for its second. It depends on
// the genome, the chromosome, the site's position and the sample alone.
inline constexpr std::uint64_t GENOTYPES = 0x67656E6F7479;
inline std::uint64_t genotypes_key(const genome& g, std::uint64_t chromosome) {
    return derive_from_base(g.genotypes_base, chromosome);
}
inline unsigned genotype(std::uint64_t genotypes_key, const site& s, std::uint32_t sample) {
    std::uint64_t r = stream_value(genotypes_key ^ mix(s.position), sample);
    // Each haplotype carries it with the site's frequency.
    std::uint64_t threshold = (std::uint64_t{s.frequency} << 32) / site::FREQUENCY_SCALE;
    return unsigned{(r & 0xFFFFFFFF) < threshold} | unsigned{(r >> 32) < threshold} << 1;
}
