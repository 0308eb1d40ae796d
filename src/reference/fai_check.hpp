#pragma once

// The .fai beside a FASTA, checked against what the pass over the file found.

#include "reference/reference_file.hpp"

// Reads file.path + ".fai" where it is there (it must be, where required)
// and checks that its rows are the file's sequences with letters, in order,
// as samtools faidx writes them.
bool check_fai(const reference_file& file, bool required, reference_error& error);

// "run samtools faidx FILE", the advice where an index is missing or stale.
std::string faidx_advice(const std::string& path);
