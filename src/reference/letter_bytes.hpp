#pragma once

// The letters of a FASTA, sixteen bytes at a time in the vector registers of
// any processor: what a line's bytes hold, and letters as they are read.

#include <cstddef>
#include <cstdint>
#include <cstring>

typedef unsigned char bytes16 __attribute__((vector_size(16)));

inline constexpr unsigned SOME_KNOWN = 1, SOME_UNKNOWN = 2, SOME_NO_LETTER = 4;

inline bool known_letter(unsigned char c) {
    const unsigned char lower = c | 0x20;
    return lower == 'a' || lower == 'c' || lower == 'g' || lower == 't';
}

// What the bytes [p, p + n) of a line hold: known letters (A, C, G, T in
// either case), other letters (any other printable byte but the space), and
// bytes that are no letter.
inline unsigned letter_kinds(const unsigned char* p, std::size_t n) {
    if (n < 16) {
        unsigned kinds = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            kinds |= (known_letter(c) ? SOME_KNOWN : SOME_UNKNOWN) | (static_cast<unsigned char>(c - 0x21) > 0x5d ? SOME_NO_LETTER : 0);
        }
        return kinds;
    }
    bytes16 known{}, unknown{}, no_letter{};
    // The last sixteen bytes overlap those before them, which changes nothing.
    for (std::size_t i = 0;; i += 16) {
        if (i + 16 > n) i = n - 16;
        bytes16 c;
        std::memcpy(&c, p + i, 16);
        const bytes16 lower = c | 0x20;
        const auto k = reinterpret_cast<bytes16>((lower == 'a') | (lower == 'c') | (lower == 'g') | (lower == 't'));
        known |= k;
        unknown |= ~k;
        no_letter |= reinterpret_cast<bytes16>(static_cast<bytes16>(c - 0x21) > 0x5d);
        if (i + 16 == n) break;
    }
    std::uint64_t halves[6];
    std::memcpy(halves, &known, 16);
    std::memcpy(halves + 2, &unknown, 16);
    std::memcpy(halves + 4, &no_letter, 16);
    return ((halves[0] | halves[1]) ? SOME_KNOWN : 0) | ((halves[2] | halves[3]) ? SOME_UNKNOWN : 0) |
           ((halves[4] | halves[5]) ? SOME_NO_LETTER : 0);
}

// Writes the n bytes at from as letters: A, C, G and T uppercase, N for any
// other. from may be to.
inline void upper_letters(const unsigned char* from, std::size_t n, char* to) {
    if (n < 16) {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char upper = from[i] & 0xdf;
            const bool known = upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T';
            to[i] = static_cast<char>(known ? upper : 'N');
        }
        return;
    }
    // The last sixteen overlap those before them: written twice, the same.
    for (std::size_t i = 0;; i += 16) {
        if (i + 16 > n) i = n - 16;
        bytes16 c;
        std::memcpy(&c, from + i, 16);
        const bytes16 upper = c & 0xdf;
        const auto known = reinterpret_cast<bytes16>((upper == 'A') | (upper == 'C') | (upper == 'G') | (upper == 'T'));
        const bytes16 letters = (upper & known) | (static_cast<bytes16>(~known) & 'N');
        std::memcpy(to + i, &letters, 16);
        if (i + 16 == n) break;
    }
}
