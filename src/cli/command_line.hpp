#pragma once

#include <cstdint>

#include "output/output.hpp"

// Where the VCF and SAM writers take their seed from.
using seed_clock = std::uint32_t (*)();

// The current time in whole seconds since the epoch, low 32 bits.
std::uint32_t clock_seed();

// Writes the usage text to standard error and returns EX_USAGE, for the
// caller to return; nothing has been written to the output at any call site.
int show_usage(char** argv);

// Converts one count argument as strtoul does with base 10 (leading white
// space, one sign, saturation, a minus wrapping modulo 2^64) and accepts it
// only when no character is left over. An empty argument is 0.
bool parse_count(const char* argument, std::uint64_t& count);

// Runs the command line into out and returns the exit status.
int run_command(int argc, char** argv, output& out, seed_clock clock);
