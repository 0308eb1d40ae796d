#pragma once

// The fragments that reads are drawn from, and where each read lies in its
// fragment. Fragments are numbered from 0 and laid out in the order of the
// genome: fragment n belongs to group n / GROUP, and each group of GROUP
// fragments has its share of the places a fragment may start, in the order
// of the chromosomes and their positions; a fragment starts at a place of its
// group drawn from its own stream. So any fragment is made from its number
// alone, and the fragments of a stretch of the genome are those of a few
// groups. Reads come in another order, a bijection of the fragment numbers.

#include <cstdint>

#include "genome/haplotype.hpp"

struct read_plan {
    static constexpr std::uint64_t GROUP = 256;

    const genome* g = nullptr;
    std::uint64_t fragments = 0;     // how many
    std::uint64_t read_length = 0;
    bool paired = false;
    std::uint32_t sample = 1;        // 0: the reference itself
    std::uint64_t insert_mean = 300;
    std::uint64_t insert_sd = 30;
    std::uint64_t longest = 0;       // the longest fragment
    std::uint64_t starts = 0;        // the places a fragment may start on each chromosome
    std::uint64_t key = 0;           // from the reads' seed
    int order_bits = 0;              // the order: a permutation of 2^(2 order_bits) numbers, walked below fragments
};

// The plan of reads of read_length letters (or pairs of them) from fragments
// of insert_mean letters on average. Every chromosome must be at least
// insert_mean long with pairs, at least read_length without them.
read_plan make_read_plan(const genome& g, std::uint32_t seed, std::uint64_t fragments, std::uint64_t read_length,
                         bool paired, std::uint32_t sample, std::uint64_t insert_mean, std::uint64_t insert_sd);

// The longest fragment on chromosomes of length letters: insert_mean and 4
// standard deviations, but no shorter than a read and no longer than a
// chromosome.
std::uint64_t longest_fragment(std::uint64_t length, std::uint64_t read_length, std::uint64_t insert_mean,
                               std::uint64_t insert_sd);

// The most reference letters a fragment that deletions left with fewer
// letters than a read spans once it has reached further, and the most any
// fragment spans.
std::uint64_t grown_fragment(std::uint64_t read_length);
std::uint64_t widest_fragment(const read_plan& plan);

// A fragment starts where it was drawn, or where deletions made it reach
// left from its chromosome's end, no earlier than the earlier of a read's
// length before that and this far before the end.
std::uint64_t end_reach(const read_plan& plan, std::uint64_t chromosome);

// floor(a b / c) for a <= c, so that it fits 64 bits.
std::uint64_t scale(std::uint64_t a, std::uint64_t b, std::uint64_t c);

// The first place a fragment of the group may start at, counted over the
// chromosomes' places one after another; past the last group, their number.
std::uint64_t group_place(const read_plan& plan, std::uint64_t group);

// Reverses the n letters at p and complements them.
void reverse_complement(char* p, std::uint64_t n);

// The fragment that the record-th read (or pair) comes from, and back.
std::uint64_t fragment_of_record(const read_plan& plan, std::uint64_t record);
std::uint64_t record_of_fragment(const read_plan& plan, std::uint64_t fragment);

struct fragment {
    std::uint64_t number = 0;
    haplotype origin;        // the haplotype it comes from
    std::uint64_t start = 0;  // the reference stretch [start, end) whose letters it has
    std::uint64_t end = 0;
    bool reverse = false;  // the read, or mate 1, lies on the reverse strand
    carried_sites sites;   // those of [start, end) its haplotype carries
};

void make_fragment(const read_plan& plan, std::uint64_t number, fragment& f);

// A read's place in its fragment: its first letters, read forward, or its
// last, read backward on the other strand.
struct mate {
    bool from_start;
    std::uint64_t skip;   // letters of the fragment before the read's
};

// The read of a single-end plan, or mate 1 or 2 of a pair.
mate place_mate(const read_plan& plan, const fragment& f, int which);

// Writes the read's letters in the order the sequencer reads them (reverse
// complemented where it lies on the reverse strand): read_length bytes, and
// up to 64 more that what follows overwrites. Returns the 1-based position
// of its leftmost letter on the reference (SAM's POS).
std::uint64_t put_mate_letters(char* p, const read_plan& plan, const fragment& f, const mate& m);

// The key of the draws that the sequencer makes of mate which (1 or 2, or 1
// for a single read) of fragment number.
std::uint64_t sequencing_key(const read_plan& plan, std::uint64_t number, int which);

// The same position, without the letters.
std::uint64_t mate_position(const read_plan& plan, const fragment& f, const mate& m);
