// The keywords of the genome family on the command line: what their counts
// and options must be, and the writer each names.
#pragma once

#include "cli/request.hpp"
#include "output/output.hpp"

// Reads the counts of a genome keyword, whose table entry has counts of
// them, from the word after it at first on (two fewer with --reference: the
// file is the genome), and checks what reads and alignments ask for. Returns
// the usage status with its message, or -1.
int read_genome_counts(int argc, char** argv, int first, int counts, request& request);

// Turns a depth given for the reads into their number: returns the usage
// status with a line naming it where that is more than 2^64 - 1, or -1.
int resolve_depth(char** argv, request& request);

// What reads (or alignments) cannot be made: writes a line naming it and the
// usage and returns the usage status, or returns -1.
int check_reads(char** argv, const request& request, const char* read_length_text);

// Where the letters of --reference's file could not all be read once it was
// open (a compressed file that changed): returns its status with the
// message, or -1.
int check_reference_reads(char** argv, const request& request);

// Creates the file of --mate2, where it is given, before anything is written:
// returns its status with the message where it cannot be, or -1.
int open_mate2(char** argv, request& request);

// Writes what a genome keyword asks for.
void dispatch_genome(const request& request, int argc, char** argv, output& out);
