// The values of the command line and the environment.
#include "cli/values.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "genome/counter.hpp"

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

bool parse_depth(const char* text, depth& d) {
    d = depth{};
    int digits = 0;
    bool point = false;
    const char* c = text;
    for (; (*c >= '0' && *c <= '9') || (*c == '.' && !point); ++c) {
        if (*c == '.') {
            point = true;
            continue;
        }
        if (++digits > 19) return false;
        d.digits = d.digits * 10 + static_cast<std::uint64_t>(*c - '0');
        if (point) ++d.decimals;
    }
    return digits > 0 && d.decimals <= 12 && c[0] == 'x' && c[1] == '\0';
}

bool reads_for_depth(const depth& d, std::uint64_t letters, std::uint64_t per_read, std::uint64_t& reads) {
    // ceil(digits letters / (10^decimals per_read)), with a numerator of 128 bits.
    std::uint64_t divisor = per_read;
    for (int i = 0; i < d.decimals; ++i) divisor *= 10;
    std::uint64_t high = multiply_high(d.digits, letters), low = d.digits * letters;
    const std::uint64_t sum = low + (divisor - 1);
    high += sum < low;
    if (high >= divisor) return false;
    reads = divide_wide(high, sum, divisor);
    return true;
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
