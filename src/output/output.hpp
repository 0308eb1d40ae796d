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
