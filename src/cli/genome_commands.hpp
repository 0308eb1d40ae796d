// The keywords of the genome family on the command line: what their counts
// and options must be, and the writer each names.
#pragma once

#include "cli/request.hpp"
#include "output/output.hpp"

// What reads (or alignments) cannot be made: writes a line naming it and the
// usage and returns the usage status, or returns -1.
int check_reads(char** argv, const request& request, const char* read_length_text);

// Writes what a genome keyword asks for.
void dispatch_genome(const request& request, int argc, char** argv, output& out);
