// Number text: decimal digits and fixed pieces of text written straight into
// the window's bytes, with no printf and no division by ten in the record
// loops. Each routine writes at p and returns the end of what it wrote.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

inline char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// Copies n bytes 32 at a time, with no call: up to 31 bytes past them are
// read, and stored where what follows overwrites them.
inline char* put_in_32s(char* p, const char* from, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 32) std::memcpy(p + i, from + i, 32);
    return p + n;
}

inline char* put_decimal(char* p, std::uint64_t value) {
    return std::to_chars(p, p + 20, value).ptr;
}

inline constexpr auto DIGIT_PAIRS = [] {
    std::array<char, 201> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes a number below 100. Two bytes are stored either way, with no branch
// to mispredict: a number below 10 starts at the second digit of its pair, and
// the byte after it is overwritten by what follows.
inline char* put_small(char* p, std::uint32_t value) {
    std::size_t one_digit = value < 10;
    std::memcpy(p, DIGIT_PAIRS.data() + 2 * value + one_digit, 2);
    return p + 2 - one_digit;
}

// The eight decimal digits of a number below 10^8, with leading zeros, as
// eight characters in the order they are written (first digit in the lowest
// byte): two halves of four digits, split into quarters of two, then digits.
// The digits' values, 0 to 9, in the same bytes.
inline std::uint64_t eight_digit_values(std::uint32_t value) {
    std::uint64_t x = value / 10000 | std::uint64_t{value % 10000} << 32;
    std::uint64_t y = ((x * 10486) >> 20) & 0x0000007F0000007F;
    x = y | (x - y * 100) << 16;
    y = ((x * 103) >> 10) & 0x000F000F000F000F;
    return y | (x - y * 10) << 8;
}
inline std::uint64_t eight_digits(std::uint32_t value) { return eight_digit_values(value) | 0x3030303030303030; }

// Writes a number as put_decimal does, one below 10^8 from its eight digits
// with no division: 8 bytes are stored where it has fewer digits, and those
// past it are overwritten by what follows.
inline char* put_decimal_stored_whole(char* p, std::uint64_t value) {
    if (value >= 100000000) return put_decimal(p, value);
    // The digits wanted are the last of the eight, after the leading zeros
    // (the lowest bytes that are 0, the last digit always kept): in the
    // highest bytes where the first stands lowest, the lowest on a machine
    // that stores the highest byte first.
    const std::uint64_t values = eight_digit_values(static_cast<std::uint32_t>(value));
    const int leading_zeros = __builtin_ctzll(values | std::uint64_t{1} << 56) / 8;
    std::uint64_t text = values | 0x3030303030303030;
    if constexpr (std::endian::native == std::endian::little) {
        text >>= 8 * leading_zeros;
    } else {
        text = __builtin_bswap64(text) << 8 * leading_zeros;
    }
    std::memcpy(p, &text, 8);
    return p + (8 - leading_zeros);
}

// A number written again and again as it grows by small steps (read numbers,
// chromosome numbers, positions). Its last eight digits are kept as digit
// values in one word, last digit in the lowest byte, so that a step is one
// addition whose carries run from byte to byte, and writing it is one or two
// stores, with nothing reloaded from memory just written.
struct decimal_counter {
    explicit decimal_counter(std::uint64_t start) : value(start) {
        low = static_cast<std::uint32_t>(value % LOW_LIMIT);
        low_digits = __builtin_bswap64(eight_digits(low)) - ASCII_ZEROS;
        std::uint64_t high = value / LOW_LIMIT;
        high_size = high == 0 ? 0 : static_cast<std::size_t>(put_decimal(high_text, high) - high_text);
    }

    static constexpr std::uint32_t LOW_LIMIT = 100000000;
    static constexpr std::uint32_t STEP_LIMIT = 1000;
    static constexpr std::uint64_t ASCII_ZEROS = 0x3030303030303030;
    static constexpr std::size_t DIGITS = 20;
    std::uint64_t value;
    std::uint32_t low;          // value mod 10^8
    std::uint64_t low_digits;   // its eight digits
    std::size_t high_size;      // how many digits value / 10^8 has, 0 when it is 0
    char high_text[16] = {};    // and those digits
};

// The digits of every step below STEP_LIMIT, laid out as low_digits.
inline constexpr auto STEP_DIGITS = [] {
    std::array<std::uint32_t, decimal_counter::STEP_LIMIT> digits{};
    for (std::uint32_t i = 0; i < digits.size(); ++i) digits[i] = i % 10 | (i / 10 % 10) << 8 | (i / 100) << 16;
    return digits;
}();

// Increases the counter by amount. Below STEP_LIMIT the digits are added byte
// by byte: 246 more in each byte carries exactly the digits that reach ten
// into the next, and is taken back from the bytes that did not carry.
inline void advance(decimal_counter& counter, std::uint32_t amount) {
    counter.value += amount;
    counter.low += amount;
    if (amount >= decimal_counter::STEP_LIMIT || counter.low >= decimal_counter::LOW_LIMIT) {
        // Made anew rather than in place, so that the counter's address is never
        // taken and it can stay in registers.
        counter = decimal_counter(counter.value);
        return;
    }
    constexpr std::uint64_t TO_TEN = 0xF6F6F6F6F6F6F6F6;
    std::uint64_t sum = counter.low_digits + STEP_DIGITS[amount] + TO_TEN;
    std::uint64_t kept = (sum >> 7) & 0x0101010101010101;
    counter.low_digits = sum - kept * 0xF6;
}

// Eight digit bytes, first digit in the highest byte, as a word that a store
// puts into memory first digit first, whatever the machine's byte order.
inline std::uint64_t in_memory_order(std::uint64_t digits) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(digits);
    return digits;
}

// Writes the counter's digits. Up to 20 bytes may be stored, so 20 must have
// been reserved; those past the number are overwritten by what follows.
inline char* put(char* p, const decimal_counter& counter) {
    std::uint64_t text = in_memory_order(counter.low_digits) | decimal_counter::ASCII_ZEROS;
    if (counter.high_size == 0) {
        // The leading zeros are the highest digit bytes that are 0; the last
        // digit always stands. Shifted out, they leave the first digit at p.
        int leading_zeros = std::countl_zero(counter.low_digits | 1) / 8;
        if constexpr (std::endian::native == std::endian::little) {
            text >>= 8 * leading_zeros;
        } else {
            text <<= 8 * leading_zeros;
        }
        std::memcpy(p, &text, 8);
        return p + (8 - leading_zeros);
    }
    std::memcpy(p, counter.high_text, 16);
    p += counter.high_size;
    std::memcpy(p, &text, 8);
    return p + 8;
}

// A piece of text made once and written often, such as "chr%u\t" for the
// lines of one chromosome. It is copied whole, 32 bytes, so 32 must have been
// reserved; those past the text are overwritten by what follows.
struct fixed_text {
    static constexpr std::size_t CAPACITY = 32;
    char bytes[CAPACITY] = {};
    std::size_t size = 0;
};

// Makes before, value in decimal and after into one fixed text.
inline fixed_text make_text(std::string_view before, std::uint64_t value, std::string_view after) {
    fixed_text text;
    char* end = put(put_decimal(put(text.bytes, before), value), after);
    text.size = static_cast<std::size_t>(end - text.bytes);
    return text;
}

// text must be shorter than fixed_text::CAPACITY.
inline fixed_text make_text(std::string_view text) {
    fixed_text fixed;
    fixed.size = static_cast<std::size_t>(put(fixed.bytes, text) - fixed.bytes);
    return fixed;
}

inline char* put(char* p, const fixed_text& text) {
    std::memcpy(p, text.bytes, fixed_text::CAPACITY);
    return p + text.size;
}

// A piece of text up to 200 bytes long written often, such as a read-name
// prefix. Text of 32 bytes or fewer is copied whole, 32 bytes, so 32 more
// than its size must have been reserved; those past it are overwritten by
// what follows.
struct name_text {
    static constexpr std::size_t CAPACITY = 200;
    char bytes[CAPACITY + fixed_text::CAPACITY] = {};
    std::size_t size = 0;
};

// text must be no longer than name_text::CAPACITY.
inline name_text make_name(std::string_view text) {
    name_text name;
    std::memcpy(name.bytes, text.data(), text.size());
    name.size = text.size();
    return name;
}

inline char* put(char* p, const name_text& name) {
    if (name.size <= fixed_text::CAPACITY) {
        std::memcpy(p, name.bytes, fixed_text::CAPACITY);
    } else {
        std::memcpy(p, name.bytes, name.size);
    }
    return p + name.size;
}
