#pragma once

// A BGZF-compressed FASTA, read through htslib with the .gzi that samtools
// faidx writes beside it: the pass over its bytes at opening, then its bytes
// at any place from a few blocks kept decompressed. In a build without
// htslib, open_bgzf is never called.

#include <cstddef>
#include <cstdint>
#include <string>

#include "reference/reference_file.hpp"

// Takes over descriptor (open on a file that begins with a BGZF block) and
// makes the pass over its bytes into file.
bool open_bgzf(int descriptor, reference_file& file, reference_error& error, const std::string& shown);

// Copies the n uncompressed bytes from offset on into p; where they cannot
// be read, writes 'N' and marks the reader failed.
void bgzf_bytes(bgzf_letters& reader, std::uint64_t offset, std::size_t n, char* p);

bool bgzf_failed(const bgzf_letters& reader, reference_error& error);

void close_bgzf(bgzf_letters* reader);
