// What the command line asks for, read once: "mockseqs [OPTION]... KEYWORD
// COUNT...". The options fill it in cli/options.cpp, the keyword and its
// counts in cli/command_line.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "cli/values.hpp"
#include "genome/library.hpp"
#include "output/number_text.hpp"

enum class format { vcf, sam, fasta, fastq, reference, variants, reads, alignments };

struct reference_file;

struct request {
    enum { write_records, show_help, show_version } action = write_records;
    format keyword = format::fasta;
    std::uint64_t counts[4] = {};
    bool depth_given = false;  // reads and alignments: their reads count as a depth ("30x")
    depth reads_depth;
    bool seed_given = false;           // --seed, or for vcf and sam SOURCE_DATE_EPOCH
    std::uint32_t seed = 0;            // its value modulo 2^32, else run_command's reading of the clock
    name_text name_prefix = make_name("mockseqs");
    bool strict = false;
    // The genome family: the genome's seed (--genome-seed, else --seed, else
    // 1) and its variant model.
    bool genome_seed_given = false;
    std::uint32_t genome_seed = 1;
    double variant_rate = 0.001;
    double indel_fraction = 0.1;
    // The reads of the genome family.
    std::uint32_t sample = 1;
    std::uint64_t insert_size = 300;
    std::uint64_t insert_sd = 30;
    double error_rate = 0.001;
    bool paired = false;
    unsigned mate = 0;  // 1 or 2 with --mate
    library lib;  // --adapters, --duplicates, --n-rate, --quality-bins, --indel-error-rate
    std::uint64_t shard = 1, shards = 1;  // --shard I/N
    unsigned threads = 1;                 // --threads N
    int threads_first = 0, threads_last = 0;  // where it stands on the command line, value included
    const char* reference = nullptr;      // --reference FILE: the genome is the file's
    const reference_file* file = nullptr;  // and the file, open
    std::string_view genome_option;  // the first option given of those only the genome keywords take
    // --shard-header (the SAM header in every part) and --header-only: where
    // each stands on the command line, or 0.
    int shard_header = 0;
    int header_only = 0;
    const char* mate2 = nullptr;  // --mate2 FILE: mate 2 goes there, mate 1 to standard output
    int mate2_descriptor = -1;    // and the file, open for writing
};
