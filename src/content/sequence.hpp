// Random content of reads: letters and quality strings.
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

// What every quality string of one length shares: half its length, by which
// each run's draw is reduced, and where the machine has 128-bit products
// that divisor's reciprocal, so that the reduction takes two multiplications
// rather than a division.
struct quality_shape {
    std::uint64_t length = 0;
    std::uint64_t half = 0;
    std::uint64_t reciprocal = 0;  // 2^64 / half rounded up, or 0 to divide
};

quality_shape make_quality_shape(std::uint64_t n);

// The same for strings of the shape's length, many of which are written.
void emit_qualities(output& out, random_source& random, const quality_shape& shape);

// A run's length from its draw r: r mod half. A draw below half is its own
// remainder; otherwise half fits 32 bits, and with the reciprocal the
// remainder is the high word of (reciprocal * r mod 2^64) * half.
inline std::uint64_t run_length(const quality_shape& shape, std::uint32_t r) {
    if (shape.half > r) return r;
#if defined(__SIZEOF_INT128__)
    if (shape.reciprocal != 0)
        return static_cast<std::uint64_t>((static_cast<unsigned __int128>(shape.reciprocal * r) * shape.half) >> 64);
#endif
    return r % static_cast<std::uint32_t>(shape.half);
}
