#pragma once

// A genome defined by a seed and its shape, never stored: chromosomes chr1 to
// chrN of one length, letters A, C, G and T in equal shares, and a population
// of variant sites with the genotypes of any number of diploid samples. Any
// letter is had in constant time, and the sites of a stretch in time
// proportional to the sites there. This room only answers questions; the
// writers ask it and write.

#include <cstddef>
#include <cstdint>
#include <string_view>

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

struct reference_file;

struct genome {
    std::uint32_t chromosomes = 0;
    std::uint64_t length = 0;   // of every chromosome, but those of a file
    // The genome of a reference file: its sequences are the chromosomes, in
    // its order, with their own lengths and letters (see with_reference).
    const reference_file* file = nullptr;
    std::uint64_t key = 0;      // from the genome seed
    // The first step of each chromosome's key of letters, sites and
    // genotypes (see derive_key), the same for every chromosome.
    std::uint64_t letters_base = 0, sites_base = 0, genotypes_base = 0;
    bool has_sites = false;     // a variant rate above 0
    gap_model gaps;
    std::uint64_t indel_threshold = 0;  // the indel fraction, as a fraction of 2^32
    // Which genome this is within the process, so that what is kept of it
    // is not taken for another's; 0 for one made otherwise.
    std::uint64_t stamp = 0;
};

// variant_rate is the density of sites per letter, 0 to 0.05; indel_fraction
// the share of them that are insertions or deletions, 0 to 1.
genome make_genome(std::uint32_t seed, std::uint32_t chromosomes, std::uint64_t length, double variant_rate,
                   double indel_fraction);

// The same genome on a reference file's sequences and letters; the seed and
// the variant model are g's.
genome with_reference(const genome& g, const reference_file& file);

// The length and the name of a file's chromosome (from 1).
std::uint64_t file_sequence_length(const reference_file& file, std::uint64_t chromosome);
std::string_view file_sequence_name(const reference_file& file, std::uint64_t chromosome);
inline std::uint64_t chromosome_length(const genome& g, std::uint64_t chromosome) {
    return g.file == nullptr ? g.length : file_sequence_length(*g.file, chromosome);
}

// Letters come in blocks of 32: block b of a chromosome holds positions
// [32 b, 32 b + 32) (counted from 0), letter i in bits 2i and 2i + 1 of the
// block's value, an index into GENOME_ALPHABET. A reference file's letters
// are its own, and every letter of it but A, C, G and T is UNKNOWN.
inline constexpr std::uint64_t LETTERS = 0x6C657474657273;
inline constexpr unsigned UNKNOWN = 4;
struct chromosome_letters {
    std::uint64_t key = 0;
    const reference_file* file = nullptr;
    std::uint64_t chromosome = 0;  // from 1
};
inline chromosome_letters letters_key(const genome& g, std::uint64_t chromosome) {
    return {derive_from_base(g.letters_base, chromosome), g.file, chromosome};
}
inline std::uint64_t letter_block(std::uint64_t letters_key, std::uint64_t block) { return stream_value(letters_key, block); }
unsigned file_letter_at(const chromosome_letters& letters, std::uint64_t position);
inline unsigned letter_at(const chromosome_letters& letters, std::uint64_t position) {
    if (letters.file != nullptr) return file_letter_at(letters, position);
    return static_cast<unsigned>(letter_block(letters.key, position >> 5) >> (2 * (position & 31))) & 3;
}

// Writes the 32 blocks' letters of blocks [first, first + count) as text:
// 32 count bytes.
void put_letter_blocks(char* p, std::uint64_t letters_key, std::uint64_t first, std::size_t count);

// Writes the n letters from position on: n bytes, and up to 64 more that
// what follows overwrites; N for unknown letters of a file.
void put_letters(char* p, const chromosome_letters& letters, std::uint64_t position, std::size_t n);
