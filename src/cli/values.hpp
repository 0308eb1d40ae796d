// The values of the command line and the environment: what a count, a
// decimal, a shard, a name prefix and SOURCE_DATE_EPOCH may be. Each reader
// returns false where the text is no such value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Converts one count argument as strtoul does with base 10 (leading white
// space, one sign, saturation, a minus wrapping modulo 2^64) and accepts it
// only when no character is left over. An empty argument is 0.
bool parse_count(const char* argument, std::uint64_t& count);

// A decimal number as "0.001" or "1e-3" write it: digits with at most one
// point, at least one digit, then an exponent; no sign, no blank, no
// hexadecimal form, no "inf" or "nan", nothing left over. Within [0, most];
// a number too small for a double to hold is not the 0 it reads as, and none.
bool parse_decimal(const char* text, double most, double& value);

// Whether text is such a number, not 0 as written, and below least.
bool decimal_below(const char* text, double least);

// A depth: a decimal of up to 19 digits with at most one point, and up to 12
// digits after it, then "x" ("30x", "0.5x"): its digits as a whole number, and
// how many stand after the point.
struct depth {
    std::uint64_t digits = 0;
    int decimals = 0;
};
bool parse_depth(const char* text, depth& d);

// The reads (or pairs) of per_read letters each whose letters are the depth
// times letters, rounded up: false where they are more than 2^64 - 1.
bool reads_for_depth(const depth& d, std::uint64_t letters, std::uint64_t per_read, std::uint64_t& reads);

// "I/N", two whole numbers of decimal digits with 1 <= I <= N.
bool parse_shard(const char* text, std::uint64_t& shard, std::uint64_t& shards);

// Read names must be valid SAM QNAMEs: 1 to most characters from ! to ~
// but @.
bool valid_name_prefix(std::string_view text, std::size_t most);

// SOURCE_DATE_EPOCH, where set and not empty, must be decimal digits; its
// value is taken modulo 2^32, digit by digit, however long it is.
bool read_source_date_epoch(const char* text, std::uint32_t& seconds);
