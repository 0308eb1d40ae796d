#pragma once

#include <cstdint>

#include "content/random_source.hpp"
#include "output/output.hpp"

inline constexpr char BASE_ALPHABET[] = "ACGT";

// Writes n random letters of BASE_ALPHABET, one draw each, and no line end.
void emit_bases(output& out, random_source& random, std::uint64_t n);

// Writes n random quality characters and no line end: runs of one repeated
// character from ':' to 'H' over the first n - 4, then four characters each
// drawn from '0' to 'H'. Reads of 4 or fewer characters are all tail.
void emit_qualities(output& out, random_source& random, std::uint64_t n);
