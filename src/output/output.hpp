#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Everything the writers produce goes through one fixed buffer, handed to the
// file descriptor in large writes. The bytes are those that one write per
// character would give; memory does not depend on anything the user asks for.
struct output {
    static constexpr std::size_t CAPACITY = 256 * 1024;

    explicit output(int fd) : fd(fd) {}
    output(const output&) = delete;
    output& operator=(const output&) = delete;

    int fd;
    char* next = buffer;
    char* const limit = buffer + CAPACITY;
    char buffer[CAPACITY];
};

// Thrown by flush when the descriptor refuses bytes; errno's value at the time.
struct write_error {
    int error_number;
};

// Writes all buffered bytes to the descriptor, or throws write_error.
void flush(output& out);

// Grows a pipe on the descriptor as far as the system allows, so that each
// large write moves in one piece. Failure changes nothing and is ignored.
void enlarge_pipe(int fd);

inline std::size_t space(const output& out) { return static_cast<std::size_t>(out.limit - out.next); }

// Makes room for at least n bytes (n no more than CAPACITY) and returns where
// they go. The caller writes them and moves out.next past them.
inline char* reserve(output& out, std::size_t n) {
    if (space(out) < n) flush(out);
    return out.next;
}

inline char* put(char* p, std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

inline char* put_decimal(char* p, std::uint64_t value) {
    return std::to_chars(p, p + 20, value).ptr;
}

// Writes text of any length.
void put_text(output& out, std::string_view text);

inline void put_char(output& out, char c) {
    if (out.next == out.limit) flush(out);
    *out.next++ = c;
}

// Writes a number below 100.
inline char* put_small(char* p, std::uint32_t value) {
    if (value >= 10) *p++ = static_cast<char>('0' + value / 10);
    *p++ = static_cast<char>('0' + value % 10);
    return p;
}

// A number written again and again as it grows by small steps (read numbers,
// chromosome numbers, positions), kept as decimal digits so that each step
// touches only the digits that change. It holds up to 20 digits.
struct decimal_counter {
    explicit decimal_counter(std::uint64_t value) {
        char text[20];
        char* end = put_decimal(text, value);
        first = static_cast<int>(DIGITS - (end - text));
        std::memcpy(digits + first, text, static_cast<std::size_t>(end - text));
    }

    static constexpr int DIGITS = 20;
    char digits[2 * DIGITS] = {};  // the number stands right-aligned in the first 20
    int first;                     // where its first digit stands
};

inline void advance(decimal_counter& counter, std::uint32_t amount) {
    for (int i = decimal_counter::DIGITS - 1; amount > 0; --i) {
        if (i < counter.first) {
            counter.digits[i] = '0';
            counter.first = i;
        }
        std::uint32_t sum = static_cast<std::uint32_t>(counter.digits[i] - '0') + amount;
        counter.digits[i] = static_cast<char>('0' + sum % 10);
        amount = sum / 10;
    }
}

// Writes the counter's digits. It copies a fixed 20 bytes, so 20 bytes must
// have been reserved; those past the number are overwritten by what follows.
inline char* put(char* p, const decimal_counter& counter) {
    std::memcpy(p, counter.digits + counter.first, decimal_counter::DIGITS);
    return p + (decimal_counter::DIGITS - counter.first);
}
