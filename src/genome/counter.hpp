#pragma once

// The counter-based generator of the genome family: every random value is a
// pure function of a key and a counter, so that any letter, site or genotype
// is made where it is needed, in any order, without the values before it.

#include <cstdint>

// Added to a key once per step of a counter; odd, so that the steps of one
// key never repeat within 2^64.
inline constexpr std::uint64_t GOLDEN_GAMMA = 0x9E3779B97F4A7C15;

// SplitMix64's finalizer: a bijection of 64 bits in which every input bit
// changes about half of the output bits.
inline constexpr std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// The counter-th value of the stream of key.
inline constexpr std::uint64_t stream_value(std::uint64_t key, std::uint64_t counter) {
    return mix(key + (counter + 1) * GOLDEN_GAMMA);
}

// A key of its own for each use of one genome (domain) and chromosome.
inline constexpr std::uint64_t derive_key(std::uint64_t key, std::uint64_t domain, std::uint64_t chromosome) {
    return mix(mix(key ^ domain) + chromosome * GOLDEN_GAMMA);
}

// The same from the first step, mix(key ^ domain), made once for all chromosomes.
inline constexpr std::uint64_t derive_from_base(std::uint64_t base, std::uint64_t chromosome) {
    return mix(base + chromosome * GOLDEN_GAMMA);
}

// The high 64 bits of a 128-bit product, also where the compiler has no
// 128-bit type (32-bit processors).
inline std::uint64_t multiply_high(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#else
    std::uint64_t a_low = a & 0xFFFFFFFF, a_high = a >> 32, b_low = b & 0xFFFFFFFF, b_high = b >> 32;
    std::uint64_t low_low = a_low * b_low, low_high = a_low * b_high, high_low = a_high * b_low;
    std::uint64_t middle = (low_low >> 32) + (low_high & 0xFFFFFFFF) + (high_low & 0xFFFFFFFF);
    return a_high * b_high + (low_high >> 32) + (high_low >> 32) + (middle >> 32);
#endif
}

// floor((high 2^64 + low) / divisor), for high below divisor, so that the
// quotient fits 64 bits: by long division, bit by bit, where the compiler has
// no 128-bit type.
inline std::uint64_t divide_wide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor) {
#if defined(__SIZEOF_INT128__)
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(high) << 64 | low) / divisor);
#else
    std::uint64_t quotient = 0;
    for (int i = 63; i >= 0; --i) {
        bool carry = high >> 63;
        high = high << 1 | low >> 63;
        low <<= 1;
        quotient <<= 1;
        if (carry || high >= divisor) {
            high -= divisor;
            quotient |= 1;
        }
    }
    return quotient;
#endif
}

// Division by one divisor, many times, as a multiplication: for d above 1,
// with l = ceil(log2 d) and m = floor(2^64 (2^l - d) / d) + 1, the quotient
// of n is (t + ((n - t) >> 1)) >> (l - 1) where t is the high half of m n,
// for every n of 64 bits.
struct divisor {
    std::uint64_t d = 1;
    std::uint64_t magic = 0;
    int shift = 0;  // l - 1
};
inline divisor make_divisor(std::uint64_t d) {
    divisor by;
    by.d = d;
    if (d < 2) return by;
    int l = 64 - __builtin_clzll(d - 1);
    by.magic = (l == 64 ? divide_wide(~d + 1, 0, d) : divide_wide((std::uint64_t{1} << l) - d, 0, d)) + 1;
    by.shift = l - 1;
    return by;
}
inline std::uint64_t quotient(std::uint64_t n, const divisor& by) {
    if (by.d < 2) return n;
    const std::uint64_t t = multiply_high(by.magic, n);
    return (t + ((n - t) >> 1)) >> by.shift;
}

// A uniform draw below bound from 32 random bits: (r * bound) >> 32.
inline std::uint32_t below(std::uint32_t r, std::uint32_t bound) {
    return static_cast<std::uint32_t>((std::uint64_t{r} * bound) >> 32);
}

// Takes 32-bit values from a stream, two from each of its values.
struct stream_draws {
    std::uint64_t key;
    std::uint64_t counter = 0;
    std::uint64_t held = 0;
    bool holding = false;

    std::uint32_t operator()() {
        if (holding) {
            holding = false;
            return static_cast<std::uint32_t>(held >> 32);
        }
        held = stream_value(key, counter++);
        holding = true;
        return static_cast<std::uint32_t>(held);
    }
};
