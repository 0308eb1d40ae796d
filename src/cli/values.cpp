// The values of the command line and the environment.
#include "cli/values.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

bool parse_count(const char* argument, std::uint64_t& count) {
    char* end;
    count = std::strtoull(argument, &end, 10);
    return *end == '\0';
}

namespace {

// Whether a decimal's digits before its exponent are all 0.
bool written_as_zero(const char* text) {
    for (const char* c = text; *c != '\0' && *c != 'e' && *c != 'E'; ++c)
        if (*c >= '1' && *c <= '9') return false;
    return true;
}

// Digits with at most one point, at least one digit, then an exponent.
bool decimal_text(const char* text) {
    const char* c = text;
    int digits = 0;
    while (*c >= '0' && *c <= '9') ++c, ++digits;
    if (*c == '.') ++c;
    while (*c >= '0' && *c <= '9') ++c, ++digits;
    if (digits == 0) return false;
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '+' || *c == '-') ++c;
        if (*c < '0' || *c > '9') return false;
        while (*c >= '0' && *c <= '9') ++c;
    }
    return *c == '\0';
}

}  // namespace

bool parse_decimal(const char* text, double most, double& value) {
    if (!decimal_text(text)) return false;
    value = std::strtod(text, nullptr);
    // A number too small for a double is not the 0 it reads as.
    if (value == 0 && !written_as_zero(text)) return false;
    return value >= 0 && value <= most;
}

bool decimal_below(const char* text, double least) {
    return decimal_text(text) && !written_as_zero(text) && std::strtod(text, nullptr) < least;
}

bool parse_shard(const char* text, std::uint64_t& shard, std::uint64_t& shards) {
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr || slash == text || slash[1] == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (c != slash && (*c < '0' || *c > '9')) return false;
    // Values past 2^64 - 1 are too large to be meant, where a count would
    // stay at 2^64 - 1.
    const std::string first(text, slash);
    errno = 0;
    if (!parse_count(first.c_str(), shard) || !parse_count(slash + 1, shards) || errno == ERANGE) return false;
    return shard >= 1 && shard <= shards;
}

bool valid_name_prefix(std::string_view text, std::size_t most) {
    if (text.empty() || text.size() > most) return false;
    for (char c : text)
        if (c < '!' || c > '~' || c == '@') return false;
    return true;
}

bool read_source_date_epoch(const char* text, std::uint32_t& seconds) {
    seconds = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        seconds = seconds * 10 + static_cast<std::uint32_t>(*c - '0');
    }
    return true;
}
