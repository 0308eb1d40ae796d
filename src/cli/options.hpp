// The options of the command line: their table, how each is read into the
// request, and the help that lists them.
#pragma once

#include <string_view>

#include "cli/command_line.hpp"

enum class option {
    seed, name_prefix, strict, help, version, genome_seed, variant_rate, indel_fraction,
    sample, insert_size, insert_sd, error_rate, paired, mate, shard
};
struct option_entry {
    std::string_view name;
    option kind;
    bool takes_value;
    bool of_genome = false;  // taken by the genome keywords only
};
inline constexpr option_entry OPTIONS[] = {
    {"--seed", option::seed, true},
    {"--name-prefix", option::name_prefix, true},
    {"--strict", option::strict, false},
    {"-h", option::help, false},
    {"--help", option::help, false},
    {"--version", option::version, false},
    {"--genome-seed", option::genome_seed, true, true},
    {"--variant-rate", option::variant_rate, true, true},
    {"--indel-fraction", option::indel_fraction, true, true},
    {"--sample", option::sample, true, true},
    {"--insert-size", option::insert_size, true, true},
    {"--insert-sd", option::insert_sd, true, true},
    {"--error-rate", option::error_rate, true, true},
    {"--paired", option::paired, false, true},
    {"--mate", option::mate, true, true},
    {"--shard", option::shard, true, true},
};

// The option named by word (before any "="), or null.
const option_entry* find_option(std::string_view word);

// Whether a word before the format keyword is read as an option: "-h", or
// "--" and more.
bool looks_like_option(std::string_view word);

// Reads the options into request and returns the index of the first word
// after them, or writes the message and sets status.
int parse_options(int argc, char** argv, request& request, int& status);

// The usage with its options, on standard output.
void put_help(output& out, std::string_view program);
