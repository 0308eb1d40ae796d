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
#include <vector>

#include "genome/haplotype.hpp"
#include "genome/library.hpp"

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
    std::uint64_t places = 0;        // and on all of them
    // On a reference file, fragments start in its stretches of known letters
    // long enough for the longest: the places before each stretch, one after
    // another (places_before[k] for known stretch k, the total last), and
    // where each chromosome's keys of alignments begin.
    std::vector<std::uint64_t> places_before;
    std::vector<std::uint64_t> chromosome_keys;
    const library* lib = nullptr;    // what the library and the instrument add, if anything
    std::uint64_t shortest = 0;      // the fewest letters of a fragment: a read's, or 1 with adapters
    std::uint64_t key = 0;           // from the reads' seed
    int order_bits = 0;              // the order: a permutation of 2^(2 order_bits) numbers, walked below fragments
    std::vector<std::uint16_t> order_rounds;  // its rounds' values of every half, where there are few halves
    divisor by_starts, by_fragments;  // for starts and fragments, made once
    // The first step of the keys of fragments and of the sequencer's draws
    // (see derive_key), made once.
    std::uint64_t fragments_base = 0, errors_base = 0;
};

// The plan of reads of read_length letters (or pairs of them) from fragments
// of insert_mean letters on average. Every chromosome must be at least
// insert_mean long with pairs, at least read_length without them (1 letter
// where the library has adapters).
read_plan make_read_plan(const genome& g, std::uint32_t seed, std::uint64_t fragments, std::uint64_t read_length,
                         bool paired, std::uint32_t sample, std::uint64_t insert_mean, std::uint64_t insert_sd,
                         const library* lib = nullptr);

// The fewest letters of a fragment: a read's, or 1 where reads may run
// into their adapter.
inline std::uint64_t shortest_fragment(std::uint64_t read_length, const library* lib) {
    return lib != nullptr && lib->adapters ? 1 : read_length;
}

// The longest fragment on chromosomes of length letters: insert_mean and 4
// standard deviations, but no shorter than shortest and no longer than a
// chromosome.
std::uint64_t longest_fragment(std::uint64_t length, std::uint64_t shortest, std::uint64_t insert_mean,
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
inline std::uint64_t group_place(const read_plan& plan, std::uint64_t group) {
    if (group * read_plan::GROUP >= plan.fragments) return plan.places;
    const std::uint64_t first = group * read_plan::GROUP, high = multiply_high(first, plan.places);
    return high == 0 ? quotient(first * plan.places, plan.by_fragments) : divide_wide(high, first * plan.places, plan.fragments);
}

// Where fragments may start: the chromosome and the stretch [low, high)
// that holds the place, and its position there.
struct place_of_fragment {
    std::uint64_t chromosome, position, low, high;
};
place_of_fragment find_place(const read_plan& plan, std::uint64_t place);

// The key of alignments' order of a chromosome's first letter: the letters
// of the chromosomes before it.
std::uint64_t chromosome_key(const read_plan& plan, std::uint64_t chromosome);

// Reverses the n letters at p and complements them.
void reverse_complement(char* p, std::uint64_t n);

// Makes the first steps of the plan's keys from its key.
void make_key_bases(read_plan& plan);

// Makes the order's rounds' values once where halves are few; the order is
// the same with them as without.
void make_order_rounds(read_plan& plan);

// The fragment that the record-th read (or pair) comes from, and back.
std::uint64_t fragment_of_record(const read_plan& plan, std::uint64_t record);
std::uint64_t record_of_fragment(const read_plan& plan, std::uint64_t fragment);
// The fragments of count records from first_record on, as fragment_of_record
// gives them, count at most FRAGMENTS_AT_ONCE.
inline constexpr int FRAGMENTS_AT_ONCE = 32;
void fragments_of_records(const read_plan& plan, std::uint64_t first_record, int count, std::uint64_t* fragments);

struct fragment {
    std::uint64_t number = 0;
    haplotype origin;        // the haplotype it comes from
    std::uint64_t start = 0;  // the reference stretch [start, end) whose letters it has
    std::uint64_t end = 0;
    bool reverse = false;  // the read, or mate 1, lies on the reverse strand
    // A read from the start lies within the letters of [start, head_end),
    // one from the end within the tail_letters of [tail_start, end): the
    // whole where the fragment is short, else the least stretch, its reach
    // doubled from a read's length and 64 letters, that holds a read.
    std::uint64_t head_end = 0, tail_start = 0, head_letters = 0, tail_letters = 0;
    bool copy = false;     // a copy of an earlier fragment of its group, read again
    std::uint64_t stamp = 0;  // of the genome whose keys origin has, kept for the next fragment
    carried_sites sites;   // those of the two stretches its haplotype carries
};

// Every haplotype must have the plan's shortest letters at least (see
// haplotypes_hold_reads). A copy is made of the draws of the fragment it
// copies, and keeps its own number.
void make_fragment(const read_plan& plan, std::uint64_t number, fragment& f);

// The draws of fragment number, made a block or so ahead of the rest of it:
// its place, the haplotype and strand, the length; and the memory asked for
// what it will be made of (the sites kept of its tiles, and the letters of a
// reference file that the mates written, of mates' bits 1 and 2, take),
// the tiles from the room that the last fragment's sites were gathered in.
struct fragment_start {
    std::uint64_t number = 0, drawn = 0;  // and the fragment whose draws make it
    place_of_fragment at{};
    std::uint32_t sides = 0;
    std::uint64_t length = 0;
};
fragment_start start_fragment(const read_plan& plan, std::uint64_t number);
void prefetch_fragment(const read_plan& plan, const fragment_start& start, unsigned mates, const tile_room* tiles);
void make_fragment(const read_plan& plan, const fragment_start& start, fragment& f);

// A read's place in its fragment: its first letters, read forward, or its
// last, read backward on the other strand; they are the letters from skip on
// of the stretch [from, to) at that end of the fragment.
struct mate {
    int which;  // 1 or 2
    bool from_start;
    std::uint64_t from, to;
    std::uint64_t skip;
};

// The read of a single-end plan, or mate 1 or 2 of a pair.
mate place_mate(const read_plan& plan, const fragment& f, int which);

// Writes the read's letters in the order the sequencer reads them (reverse
// complemented where it lies on the reverse strand), with the extra and
// skipped letters of edits where given, and past the fragment's end into the
// adapter: read_length bytes, and up to 64 more that what follows
// overwrites. Returns the 1-based position of its leftmost letter on the
// reference (SAM's POS).
std::uint64_t put_mate_letters(char* p, const read_plan& plan, const fragment& f, const mate& m,
                               const read_edits* edits = nullptr);

// The key of the draws that the sequencer makes of mate which (1 or 2, or 1
// for a single read) of fragment number.
std::uint64_t sequencing_key(const read_plan& plan, std::uint64_t number, int which);

// The key of the edits of the same read.
std::uint64_t edits_key(const read_plan& plan, std::uint64_t number, int which);

// The same position, without the letters.
std::uint64_t mate_position(const read_plan& plan, const fragment& f, const mate& m, const read_edits* edits = nullptr);

// The letters of the stretch [from, to) of a mate.
inline std::uint64_t mate_letters(const fragment& f, const mate& m) { return m.from_start ? f.head_letters : f.tail_letters; }

// Whether that stretch is the whole fragment, so that a read that runs out
// of its letters reads into the adapter.
inline bool mate_reads_whole(const fragment& f, const mate& m) {
    return m.from_start ? f.head_end == f.end : f.tail_start == f.start;
}

// The same as put_mate_letters and align_mate for a read with extra or
// skipped letters: the letters where p is given, the alignment where
// alignment is given.
struct read_alignment;
std::uint64_t take_edited_mate(char* p, const read_plan& plan, const fragment& f, const mate& m, const read_edits& edits,
                               read_alignment* alignment);

// Whether each of the sample's two haplotypes of every chromosome has the
// plan's shortest letters at least, as deletions may leave fewer than the
// reference has.
bool haplotypes_hold_reads(const read_plan& plan);

// The same for the stretches of known letters that fragments of a reference
// file's plan start in.
bool stretches_hold_reads(const read_plan& plan);
