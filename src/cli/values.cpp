// The values of the command line and the environment.
#include "cli/values.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

bool parse_count(const char* argument, std::uint64_t& count) {
    char* end;
    count = std::strtoull(argument, &end, 10);
    return *end == '\0';
}

bool parse_decimal(const char* text, double most, double& value) {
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
    if (*c != '\0') return false;
    value = std::strtod(text, nullptr);
    return value >= 0 && value <= most;
}

bool parse_shard(const char* text, std::uint64_t& shard, std::uint64_t& shards) {
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr || slash == text || slash[1] == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (c != slash && (*c < '0' || *c > '9')) return false;
    const std::string first(text, slash);
    if (!parse_count(first.c_str(), shard) || !parse_count(slash + 1, shards)) return false;
    // Saturated values are too large to be meant.
    if (shards == UINT64_MAX) return false;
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
