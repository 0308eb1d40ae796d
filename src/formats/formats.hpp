// The writers of the formats, and what they share: the seed, and the
// header lines that name the chromosomes.
#pragma once

#include <cstdint>
#include <string_view>

#include "content/random_source.hpp"
#include "genome/genome.hpp"
#include "output/number_text.hpp"
#include "output/output.hpp"

// Each writer writes its header and streams its records into out; the counts
// have been checked and converted by the command line.

// The current time in whole seconds since the epoch, low 32 bits, or a
// stand-in. It throws clock_error where the time cannot be read.
using seed_clock = std::uint32_t (*)();

// errno's value when the clock failed.
struct clock_error {
    int error_number;
};

// Where the VCF and SAM writers take their seed from, once their header is
// written: the clock, read then, or a value given beforehand.
struct seed_source {
    seed_clock clock = nullptr;  // null where value is the seed
    std::uint32_t value = 0;
};

inline std::uint32_t take_seed(const seed_source& seed) { return seed.clock != nullptr ? seed.clock() : seed.value; }

// Writes before, the chromosome number and after, for every chromosome from
// 1 to chromosomes: the header lines that name them.
void emit_chromosome_lines(output& out, std::string_view before, const fixed_text& after, std::uint32_t chromosomes);

// fasta|fastq reads length: reads numbered from 0 after the prefix, drawn from
// the source's state as given (the program's initial state is that of seed 1).
void emit_fasta_fastq(output& out, random_source& random, std::uint64_t reads, std::uint64_t length,
                      bool quality_mode, const name_text& prefix);

// vcf chromosomes lines_per_chromosome samples, seeded after the header. With
// strict, the header has the lines that strict readers ask for.
void emit_vcf(output& out, random_source& random, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome,
              std::uint32_t samples, const seed_source& seed, bool strict);

// sam chromosomes lines_per_chromosome length, seeded after the header; reads
// numbered from 1 after the prefix. Where command_line is given, the output is
// for strict readers: references that hold every read, a read group named
// after the prefix that every read carries, and a program line with it.
void emit_sam(output& out, random_source& random, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome,
              std::uint64_t length, const seed_source& seed, const name_text& prefix, const char* command_line);

// reference chromosomes length: the genome's letters as FASTA, a ">chrN" line
// for each chromosome and 60 letters a line.
void emit_reference(output& out, const genome& g);

// variants chromosomes length samples: the genome's sites as VCF, with the
// phased genotypes of samples 1 to samples; a site none of them carries is
// left out. Without samples every site is written, without FORMAT.
void emit_variants(output& out, const genome& g, std::uint32_t samples);
