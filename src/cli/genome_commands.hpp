// The keywords of the genome family on the command line: what their counts
// and options must be, and the writer each names.
#pragma once

#include "cli/request.hpp"
#include "output/output.hpp"

// Turns a depth given for the reads into their number: returns the usage
// status with a line naming it where that is more than 2^64 - 1, or -1.
int resolve_depth(char** argv, request& request);

// What reads (or alignments) cannot be made: writes a line naming it and the
// usage and returns the usage status, or returns -1.
int check_reads(char** argv, const request& request, const char* read_length_text);

// Writes what a genome keyword asks for.
void dispatch_genome(const request& request, int argc, char** argv, output& out);
