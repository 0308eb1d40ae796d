#pragma once

// The one pass over a FASTA's bytes, fed in pieces as they come: it checks
// the lines as samtools faidx reads them, stricter where samtools would index
// letters at the wrong place, and finds the sequences (names, lengths, line
// layout) and their stretches of known letters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reference/reference_file.hpp"

struct fasta_scan {
    reference_file* file = nullptr;      // receives the sequences, their names and known stretches
    reference_error* error = nullptr;
    std::string shown;                   // the file as messages name it
    std::vector<std::size_t> name_ends;  // where each name ends in file->names
    std::vector<std::uint64_t> header_lines;
    int state = 0;
    std::uint64_t at = 0;                // offset of the next byte
    std::uint64_t line = 1;              // the line it is on, from 1
    std::uint64_t line_start = 0;        // offset of that line's first byte
    std::uint64_t line_letters = 0;
    bool carriage_return = false;        // the line so far ends in '\r'
    // The line of the sequence after which only blank lines or a '>' line
    // may come: a blank line, a shorter line or one that ends otherwise.
    std::uint64_t closing_line = 0, closing_letters = 0, closing_width = 0;
    bool stretch_open = false;
    std::uint64_t stretch_start = 0;
};

void start_scan(fasta_scan& scan, reference_file& file, reference_error& error, const std::string& shown);

// Scans the next n bytes of the file.
bool scan_bytes(fasta_scan& scan, const unsigned char* p, std::size_t n);

// At the end of the file: ends its last line and sequence, sets the names
// and checks that there is a sequence and no name twice.
bool finish_scan(fasta_scan& scan);
