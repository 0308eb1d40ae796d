// The output window: what every writer and test sees. Writers reserve room
// in it and store their bytes there; make_room and flush hand them on.
#pragma once

#include <cstddef>
#include <string_view>

// Everything the writers produce goes through a window of CAPACITY bytes,
// [buffer, limit), handed to the file descriptor in large writes: the fixed
// buffer own, or on a pipe fresh pages (see hand_pages_to_pipe). The bytes
// are those that one write per character would give; memory does not depend
// on anything the user asks for. Writers fill the window from next; bytes
// between next and limit may be stored and then overwritten.
struct pipe_helper;

struct output {
    static constexpr std::size_t CAPACITY = 256 * 1024;

    explicit output(int fd) : fd(fd) {}
    output(const output&) = delete;
    output& operator=(const output&) = delete;
    ~output();

    int fd;
    char* buffer = own;
    char* next = own;
    char* limit = own + CAPACITY;
    // Set when bytes go to a pipe by reference rather than by copy (see
    // hand_pages_to_pipe): the mapping the window moves through.
    char* pages = nullptr;
    // Set once the pages are handed over by a thread of its own (see
    // make_room), so that this one only makes bytes.
    pipe_helper* helper = nullptr;
    bool single_thread = false;  // the helper was tried and is not there
    char own[CAPACITY];
};

// Thrown by flush when the descriptor refuses bytes: errno's value at the
// time, or NO_PROGRESS where it took none without saying why.
struct write_error {
    static constexpr int NO_PROGRESS = 0;
    int error_number;
};

// What went wrong, for the message.
const char* describe(const write_error& error);

// Writes all buffered bytes to the descriptor, or throws write_error.
void flush(output& out);

// Empties the window, as flush does, except that on a pipe its bytes may
// still be on their way when it returns; a write error is thrown by this
// call or a later one.
void make_room(output& out);

// Grows a pipe on the descriptor as far as the system allows, so that each
// large write moves in one piece. Failure changes nothing and is ignored.
void enlarge_pipe(int fd);

// Where the descriptor is a pipe and the system gives huge pages, lets flush
// hand the pipe references to fresh pages instead of copying bytes into it.
// The bytes the reader sees are the same; failure changes nothing.
void hand_pages_to_pipe(output& out);

inline std::size_t space(const output& out) { return static_cast<std::size_t>(out.limit - out.next); }

// Makes room for at least n bytes (n no more than CAPACITY) and returns where
// they go. The caller writes them and moves out.next past them.
inline char* reserve(output& out, std::size_t n) {
    if (space(out) < n) make_room(out);
    return out.next;
}

// Writes text of any length.
void put_text(output& out, std::string_view text);

inline void put_char(output& out, char c) {
    if (out.next == out.limit) make_room(out);
    *out.next++ = c;
}
