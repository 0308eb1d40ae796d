// The command line: reading the arguments and options, the usage and the
// help, and running what they ask for.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/formats.hpp"
#include "output/number_text.hpp"
#include "output/output.hpp"

// The current time in whole seconds since the epoch, low 32 bits, or a
// stand-in. It throws clock_error where the time cannot be read.
using seed_clock = std::uint32_t (*)();

// errno's value when the clock failed.
struct clock_error {
    int error_number;
};

// The current time in whole seconds since the epoch, low 32 bits, or
// clock_error (a C library whose time runs out in 2038, say).
std::uint32_t clock_seed();

// Writes the usage text to standard error and returns EX_USAGE, for the
// caller to return; nothing has been written to the output at any call site.
int show_usage(char** argv);

// The same with the lines of the genome keywords, for their own errors.
int show_genome_usage(char** argv);

// Converts one count argument as strtoul does with base 10 (leading white
// space, one sign, saturation, a minus wrapping modulo 2^64) and accepts it
// only when no character is left over. An empty argument is 0.
bool parse_count(const char* argument, std::uint64_t& count);

enum class format { vcf, sam, fasta, fastq, reference, variants, reads, alignments };

// What the command line asks for, read once: "mockseqs [OPTION]... KEYWORD COUNT...".
struct request {
    enum { write_records, show_help, show_version } action = write_records;
    format keyword = format::fasta;
    std::uint64_t counts[4] = {};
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
    std::uint64_t shard = 1, shards = 1;  // --shard I/N
    std::string_view genome_option;  // the first option given of those only the genome keywords take
};

// Reads the command line, and SOURCE_DATE_EPOCH for vcf and sam, into request
// and returns -1, or writes the message and returns the exit status.
int parse_request(int argc, char** argv, request& request);

// Runs the command line into out and returns the exit status; clock stands
// where neither --seed nor SOURCE_DATE_EPOCH gives VCF and SAM their seed,
// and is read once, before anything is written.
int run_command(int argc, char** argv, output& out, seed_clock clock);
