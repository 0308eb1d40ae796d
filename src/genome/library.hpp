#pragma once

// What a real library and instrument add to reads, each off unless asked
// for: adapters read past the end of a fragment shorter than the read,
// fragments copied and read again (PCR duplicates), letters called N,
// qualities written in bins, and sequencing errors that skip a letter or
// read an extra one.

#include <cstdint>
#include <vector>

#include "genome/sequencing.hpp"

struct library {
    static constexpr std::uint32_t MOST_ADAPTER = 64;
    bool adapters = false;
    char adapter[2][MOST_ADAPTER] = {};  // read by mate 1 (and single reads), and by mate 2
    std::uint32_t adapter_length[2] = {};
    std::uint32_t copies = 0;  // the chance a fragment is a copy, in 2^-32
    // Chances per letter, in 2^-24: called N, an extra letter read, a letter skipped.
    std::uint32_t n_calls = 0, extra_letters = 0, skipped_letters = 0;
    int bins = 0;  // 4 or 8 levels, or 0
    // The chance, in 2^-32, that a read's next edit stands k letters or more
    // after the last, for k from 0 to a read's length and 0 past it, and the
    // least gap of each range of draws (see prepare_edits).
    static constexpr int GAP_RANGE_BITS = 12;
    static constexpr std::uint64_t GAP_RANGES = std::uint64_t{1} << GAP_RANGE_BITS;
    std::vector<std::uint64_t> gaps;
    std::vector<std::uint32_t> least_gaps;
};

// What the sequencer does to a read besides reading letters wrong: letters
// it calls N, extra letters it reads and letters it skips, by the read's
// places (from 0, in the order they are read). A skip stands before the
// letter it is noted at; none stands at the first letter.
struct read_edits {
    struct edit {
        std::uint32_t position;
        char kind;    // 'N', 'I' (an extra letter) or 'D' (a letter skipped before it)
        char letter;  // the extra letter
    };
    int count = 0;
    int indels = 0;  // of them extra or skipped
    edit edits[quality_model::MAX_READ_LENGTH];
};

inline bool edits_reads(const library& lib) { return (lib.n_calls | lib.extra_letters | lib.skipped_letters) != 0; }

// Makes the chances of the gaps between edits, for reads of read_length
// letters.
void prepare_edits(library& lib, std::uint64_t read_length);

// The edits of a read of read_length letters, from the draws of key: the
// gap to each edit, its kind, and an extra letter's letter, one after
// another.
void find_edits(const library& lib, std::uint64_t key, std::uint64_t read_length, read_edits& edits);

// Calls the letters of the edits N, at quality 2; where the read was turned
// to the other strand after it was read, at the places turned with it.
void call_n(const read_edits& edits, char* letters, char* qualities, std::uint64_t read_length, bool turned);

// Writes each quality as its bin's; up to 31 bytes past the qualities may be
// stored, and are overwritten by what follows.
void bin_qualities(const library& lib, char* qualities, std::uint64_t read_length);

// Writes the n letters a read reads past its fragment's end: mate which's
// adapter, then G, as two-colour instruments read the dark cycles.
void put_adapter(char* p, const library& lib, int which, std::uint64_t n);
