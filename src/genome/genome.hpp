#pragma once

// A genome defined by a seed and its shape, never stored: chromosomes chr1 to
// chrN of one length, letters A, C, G and T in equal shares, and a population
// of variant sites with the genotypes of any number of diploid samples. Any
// letter is had in constant time, and the sites of a stretch in time
// proportional to the sites there. This room only answers questions; the
// writers ask it and write.

#include <cstddef>
#include <cstdint>

#include "genome/counter.hpp"

inline constexpr char GENOME_ALPHABET[] = "ACGT";

// Gaps between sites: a geometric number of letters, drawn bit by bit. For
// P(gap = g) = (1 - q) q^g, the bits of gap mod 2^bits are independent, bit j
// set with probability q^(2^j) / (1 + q^(2^j)), and each further 2^bits
// letters are skipped with probability q^(2^bits), which is at most 1/2.
// Thresholds are fractions of 2^32, made with integer arithmetic only, so
// that every platform draws the same gaps.
struct gap_model {
    int bits = 0;
    std::uint64_t skip = 0;  // below 2^32
    std::uint64_t bit_threshold[64] = {};
};

// The smallest density of sites above 0 that the gaps can be drawn at: one
// site in 2^31 letters.
inline constexpr double SMALLEST_VARIANT_RATE = 0x1p-31;

struct genome {
    std::uint32_t chromosomes = 0;
    std::uint64_t length = 0;   // of every chromosome
    std::uint64_t key = 0;      // from the genome seed
    bool has_sites = false;     // a variant rate above 0
    gap_model gaps;
    std::uint64_t indel_threshold = 0;  // the indel fraction, as a fraction of 2^32
};

// variant_rate is the density of sites per letter, 0 to 0.05; indel_fraction
// the share of them that are insertions or deletions, 0 to 1.
genome make_genome(std::uint32_t seed, std::uint32_t chromosomes, std::uint64_t length, double variant_rate,
                   double indel_fraction);

// Letters come in blocks of 32: block b of a chromosome holds positions
// [32 b, 32 b + 32) (counted from 0), letter i in bits 2i and 2i + 1 of the
// block's value, an index into GENOME_ALPHABET.
inline constexpr std::uint64_t LETTERS = 0x6C657474657273;
inline std::uint64_t letters_key(const genome& g, std::uint64_t chromosome) { return derive_key(g.key, LETTERS, chromosome); }
inline std::uint64_t letter_block(std::uint64_t letters_key, std::uint64_t block) { return stream_value(letters_key, block); }
inline unsigned letter_at(std::uint64_t letters_key, std::uint64_t position) {
    return static_cast<unsigned>(letter_block(letters_key, position >> 5) >> (2 * (position & 31))) & 3;
}

// Writes the 32 blocks' letters of blocks [first, first + count) as text:
// 32 count bytes.
void put_letter_blocks(char* p, std::uint64_t letters_key, std::uint64_t first, std::size_t count);

// Writes the n letters from position on: n bytes, and up to 64 more that
// what follows overwrites.
void put_letters(char* p, std::uint64_t letters_key, std::uint64_t position, std::size_t n);
