#pragma once

// How a read lies on the reference, as its truth: the first reference letter
// it covers, its CIGAR (M, I, D, and S where an insertion reaches an end of
// the read), and what MD and NM say of it against the reference.

#include <cstdint>

#include "genome/fragments.hpp"

struct read_alignment {
    static constexpr int MAX_OPERATIONS = 16384;
    struct operation {
        char kind;             // 'M', 'I', 'D' or 'S'
        std::uint64_t length;
        std::uint64_t reference;  // for M and D: the first reference letter
    };
    std::uint64_t position = 0;  // the first reference letter covered, from 0
    std::uint64_t end = 0;       // one past the last
    int count = 0;
    operation operations[MAX_OPERATIONS];
};

// The alignment of the read or mate m of fragment f, its letters (the
// haplotype's, on the forward strand) in order along the reference, with
// the extra and skipped letters of edits where given; letters read past the
// fragment are clipped.
void align_mate(const read_plan& plan, const fragment& f, const mate& m, read_alignment& alignment,
                const read_edits* edits = nullptr);

// Clips the letters a read reads past its fragment: at the alignment's end,
// or at its start.
void clip_read_adapter(read_alignment& alignment, std::uint64_t letters, bool at_end);

// Writes the CIGAR text; returns its end. Up to 24 bytes a operation.
char* put_cigar(char* p, const read_alignment& alignment);

// Writes the MD text of the read's letters seq (on the forward strand) and
// returns its end, and the edit distance in distance: letters that differ
// from the reference, inserted and deleted letters.
char* put_md(char* p, const read_alignment& alignment, const chromosome_letters& letters_key, const char* seq,
             std::uint64_t& distance);
