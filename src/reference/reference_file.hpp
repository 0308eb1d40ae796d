#pragma once

// A FASTA file of the user's, read in place: plain (mapped, its pages the
// system's cache) or compressed with BGZF (through htslib, where the build
// has it). Opening makes one pass over the letters that checks the file's
// lines, finds its names, lengths and line layout (the rows of its .fai,
// which is checked against them where it is there) and the stretches of
// known letters. What is kept grows with the sequences and the stretches of
// known letters, never with the letters themselves. This room only answers
// questions; the writers ask it and write.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "genome/counter.hpp"

struct reference_sequence {
    std::string_view name;        // the first word of its '>' line (points into the file's names text)
    std::uint64_t length = 0;     // letters
    // where its letters stand: byte offset of the first (uncompressed), letters per line, bytes per line
    std::uint64_t offset = 0, line_bases = 0, line_width = 0;
    divisor by_line_bases;                          // made once the file is opened
    std::size_t first_stretch = 0, stretches = 0;   // its known stretches in reference_file::known
};

// A stretch [start, end) of known letters (A, C, G, T in either case) of one
// sequence, as long as it goes.
struct known_stretch {
    std::uint64_t start, end;
};

struct bgzf_letters;  // a BGZF file's reader and its cache of blocks

struct reference_file {
    std::vector<reference_sequence> sequences;   // in the file's order; a sequence may have no letters
    std::string names;                           // the names, one after another
    std::vector<known_stretch> known;            // the sequences' known stretches, in order
    std::uint64_t size = 0;                      // bytes of the file (uncompressed)
    const unsigned char* data = nullptr;         // the mapping of a plain file
    bgzf_letters* compressed = nullptr;          // the reader of a BGZF file
    std::string path;

    reference_file() = default;
    reference_file(const reference_file&) = delete;
    reference_file& operator=(const reference_file&) = delete;
    ~reference_file();
};

// 65 (EX_DATAERR) or 66 (EX_NOINPUT), and the message after "mockseqs: ",
// which names the file: "genome.fa: sequence chr2: line 7 is 61 letters long
// where its lines are 60".
struct reference_error {
    int status = 0;
    std::string message;
};

// Opens the FASTA at path into file, which must be fresh or closed. On
// failure, error says why and file is left closed.
bool open_reference(const char* path, reference_file& file, reference_error& error);

// Writes the n letters of sequence s from position on (position + n <= its
// length): A, C, G and T (uppercase) where known and N for every other
// letter. Of a BGZF file, this is not for two threads at once.
void read_letters(const reference_file& file, std::size_t s, std::uint64_t position, std::size_t n, char* p);

// Asks the memory for the n letters of sequence s from position on, of a
// plain file, so that reading them soon waits less.
void prefetch_letters(const reference_file& file, std::size_t s, std::uint64_t position, std::uint64_t n);

// Whether reading a BGZF file has failed since it was opened (the file
// changed or went away): read_letters wrote N there. error names the file.
bool reference_failed(const reference_file& file, reference_error& error);

void close_reference(reference_file& file);

// Whether this build reads BGZF-compressed files.
bool reference_reads_bgzf();
