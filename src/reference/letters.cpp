// The letters of a sequence of the file at any place, by arithmetic on its
// line layout: one copy per line.
#include <algorithm>

#include "reference/bgzf_letters.hpp"
#include "reference/letter_bytes.hpp"
#include "reference/reference_file.hpp"

void read_letters(const reference_file& file, std::size_t s, std::uint64_t position, std::size_t n, char* p) {
    if (n == 0) return;
    const reference_sequence& q = file.sequences[s];
    const std::uint64_t line = quotient(position, q.by_line_bases);
    std::uint64_t column = position - line * q.line_bases;
    std::uint64_t at = q.offset + line * q.line_width + column;
    while (n > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, q.line_bases - column));
        if (file.data != nullptr) {
            upper_letters(file.data + at, take, p);
        } else {
            bgzf_bytes(*file.compressed, at, take, p);
            upper_letters(reinterpret_cast<const unsigned char*>(p), take, p);
        }
        p += take;
        n -= take;
        at += take + q.line_width - q.line_bases;
        column = 0;
    }
}

void prefetch_letters(const reference_file& file, std::size_t s, std::uint64_t position, std::uint64_t n) {
    if (file.data == nullptr) return;
    const reference_sequence& q = file.sequences[s];
    const std::uint64_t line = quotient(position, q.by_line_bases);
    const std::uint64_t from = q.offset + line * q.line_width + (position - line * q.line_bases);
    const std::uint64_t to =
        std::min(file.size, from + n + quotient(n, q.by_line_bases) * (q.line_width - q.line_bases) + 1);
    for (std::uint64_t at = from & ~std::uint64_t{63}; at < to; at += 64) __builtin_prefetch(file.data + at);
}
