// The command line at the top: argv read into a request (the options by
// cli/options.cpp, the keyword and its counts here), and the writer the
// keyword names run on it.
#pragma once

#include <cstdint>

#include "cli/request.hpp"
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

// Reads the command line, and SOURCE_DATE_EPOCH for vcf and sam, into request
// and returns -1, or writes the message and returns the exit status.
int parse_request(int argc, char** argv, request& request);

// Runs the command line into out and returns the exit status; clock stands
// where neither --seed nor SOURCE_DATE_EPOCH gives VCF and SAM their seed,
// and is read once, before anything is written.
int run_command(int argc, char** argv, output& out, seed_clock clock);
