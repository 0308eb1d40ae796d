// The writers of the formats, and what they share: the seed, and the
// header lines that name the chromosomes.
#pragma once

#include <cstdint>
#include <string_view>

#include "content/random_source.hpp"
#include "genome/fragments.hpp"
#include "genome/genome.hpp"
#include "genome/sequencing.hpp"
#include "output/number_text.hpp"
#include "output/output.hpp"

// Each writer writes its header and streams its records into out; the counts
// have been checked and converted by the command line.

// Writes before, the chromosome number and after, for every chromosome from
// 1 to chromosomes: the header lines that name them.
void emit_chromosome_lines(output& out, std::string_view before, const fixed_text& after, std::uint32_t chromosomes);

// The same for a reference file's chromosomes: before, the name, middle and
// the length, then after. A sequence without letters has its line without
// middle and the length where empty_lines says so, else none.
void emit_file_chromosome_lines(output& out, const reference_file& file, std::string_view before, std::string_view middle,
                                std::string_view after, bool empty_lines);

// Writes the VCF column line, "#CHROM" to "INFO", then "FORMAT" and
// "sample1" to "sampleN" where there are samples.
void emit_vcf_columns(output& out, std::uint32_t samples);

// The length of every VCF contig in a strict header, lines_per_chromosome ×
// 1000. Returns false where that does not fit in 64 bits; length then holds it
// modulo 2^64.
bool contig_length(std::uint64_t lines_per_chromosome, std::uint64_t& length);

// The LN of every SAM reference: lines_per_chromosome × 1000, and for strict
// readers at least 1 and past the end of every read. Returns false where that
// does not fit in 64 bits; without strict, reference then holds the product
// modulo 2^64, which the plain header has always declared.
bool reference_length(std::uint64_t lines_per_chromosome, std::uint64_t length, bool strict, std::uint64_t& reference);

// fasta|fastq reads length: reads numbered from 0 after the prefix, drawn from
// the source's state as given (the program's initial state is that of seed 1).
void emit_fasta_fastq(output& out, random_source& random, std::uint64_t reads, std::uint64_t length,
                      bool quality_mode, const name_text& prefix);

// vcf chromosomes lines_per_chromosome samples, the records drawn from seed.
// With strict, the header has the lines that strict readers ask for; the
// contig length must then fit in 64 bits.
void emit_vcf(output& out, random_source& random, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome,
              std::uint32_t samples, std::uint32_t seed, bool strict);

// Its header alone, which does not depend on the seed.
void emit_vcf_header(output& out, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome, std::uint32_t samples,
                     bool strict);

// sam chromosomes lines_per_chromosome length, the records drawn from seed;
// reads numbered from 1 after the prefix. Where command_line is given, the
// output is for strict readers: references that hold every read (their length
// must fit in 64 bits), a read group named after the prefix that every read
// carries, and a program line with it.
void emit_sam(output& out, random_source& random, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome,
              std::uint64_t length, std::uint32_t seed, const name_text& prefix, const char* command_line);

// Its header alone, which does not depend on the seed.
void emit_sam_header(output& out, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome, std::uint64_t length,
                     const name_text& prefix, const char* command_line);

// reference chromosomes length: the genome's letters as FASTA, a ">chrN" line
// for each chromosome and 60 letters a line.
void emit_reference(output& out, const genome& g);

// variants chromosomes length samples: the genome's sites as VCF, with the
// phased genotypes of samples 1 to samples; a site none of them carries is
// left out. Without samples every site is written, without FORMAT.
void emit_variants(output& out, const genome& g, std::uint32_t samples);
void emit_variants_header(output& out, const genome& g, std::uint32_t samples);

// reads chromosomes length reads read_length: the plan's reads as FASTQ, in
// their random order, named after the prefix with the read number, the
// chromosome, the positions of the read (or of mate 1 and mate 2) and the
// strand. mates says which are written: 1 the read or mate 1, 2 mate 2, 3
// both in turn, or with mate2 given mate 1 into out and mate 2 into mate2.
void emit_reads(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                unsigned mates, std::uint64_t first_record, std::uint64_t end_record, output* mate2 = nullptr);

// alignments chromosomes length reads read_length: the same reads, each at its
// true place, as SAM sorted by coordinate; shard of shards writes the records
// of its share of the genome, and the header is written apart, before them.
void emit_alignments_header(output& out, const genome& g, std::uint32_t sample, const name_text& prefix,
                            std::string_view command_line);
void emit_alignments(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                     std::uint64_t shard, std::uint64_t shards);

// The groups of fragments there are, and the records of those from
// first_group up to last_group: those whose places lie from the first
// group's first place (or the genome's start, from_start) up to the last
// group's (or the end, to_end). A shard is a share of the groups, and so is
// each part of one that several threads make.
std::uint64_t alignment_groups(const read_plan& plan);
void emit_alignment_groups(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                           std::uint64_t first_group, std::uint64_t last_group, bool from_start, bool to_end);

// The same records made by `threads` threads at once, the same bytes in the
// same order: in parts of records of up to about record_bytes each.
void emit_reads_in_parts(output& out, output* mate2, const read_plan& plan, const quality_model& model,
                         const name_text& prefix, unsigned mates, std::uint64_t first_record, std::uint64_t end_record,
                         unsigned threads, std::uint64_t record_bytes);
void emit_alignments_in_parts(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                              std::uint64_t shard, std::uint64_t shards, unsigned threads, std::uint64_t record_bytes);
