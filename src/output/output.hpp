// The output window at the top of the output: what every writer and test
// sees. Writers reserve room in it and store their bytes there; make_room and
// flush hand them on, by copying (output/descriptor.hpp), to a pipe on pages
// (output/pipe_pages.hpp) or through the helper thread
// (output/pipe_helper.hpp).
#pragma once

#include <cstddef>
#include <string_view>

#include "output/descriptor.hpp"
#include "output/window.hpp"

// Writes all buffered bytes to the descriptor, or throws write_error; into a
// file, gives back the room asked for ahead of the writes (see output.cpp).
void flush(output& out);

// Gives back that room without writing, where the output ends on an error.
void give_back_room(output& out);

// Empties the window, as flush does, except that on a pipe its bytes may
// still be on their way when it returns, and into a file some may stay in
// it, leaving room for wanted bytes at least; a write error is thrown by
// this call or a later one.
void make_room(output& out, std::size_t wanted = 1);

// Where the descriptor is a pipe and the system gives huge pages, lets flush
// hand the pipe references to fresh pages instead of copying bytes into it.
// The bytes the reader sees are the same; failure changes nothing.
void hand_pages_to_pipe(output& out);

inline std::size_t space(const output& out) { return static_cast<std::size_t>(out.limit - out.next); }

// Makes room for at least n bytes (n no more than CAPACITY) and returns where
// they go. The caller writes them and moves out.next past them.
inline char* reserve(output& out, std::size_t n) {
    if (space(out) < n) make_room(out, n);
    return out.next;
}

// Writes text of any length.
void put_text(output& out, std::string_view text);

inline void put_char(output& out, char c) {
    if (out.next == out.limit) make_room(out);
    *out.next++ = c;
}
