#pragma once

#include "cli/command_line.hpp"
#include "content/random_source.hpp"
#include "output/output.hpp"

// Each writer checks its argument count, converts its counts left to right,
// writes its header and streams its records into out. It returns 0, or the
// status of show_usage on an argument error, before anything is written.

// fasta|fastq reads length: reads numbered from 0, drawn from the source's
// state as given (the program's initial state is that of seed 1).
int emit_fasta_fastq(int argc, char** argv, output& out, random_source& random, bool quality_mode);

// vcf chromosomes lines_per_chromosome samples, seeded from clock after the header.
int emit_vcf(int argc, char** argv, output& out, random_source& random, seed_clock clock);

// sam chromosomes lines_per_chromosome length, seeded from clock after the header.
int emit_sam(int argc, char** argv, output& out, random_source& random, seed_clock clock);
