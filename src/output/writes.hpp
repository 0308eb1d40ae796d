// The window's writes, for the page handover and the helper thread that pass
// its bytes on to a pipe: a piece of bytes on its way, what became of it, the
// copying write, the wait for room, and reporting a write error. Not for the
// writers.
#pragma once

#include <cstddef>

#include "output/output.hpp"

// Gives back the window's bytes unwritten and reports the error.
[[noreturn]] inline void fail(output& out, int error_number) {
    out.next = out.buffer;
    throw write_error{error_number};
}

// Bytes on their way to the descriptor.
struct piece {
    const char* start;
    std::size_t size;
};

// What became of a piece: all of it went, the descriptor refused pages (the
// piece is left at the bytes it did not take), or a write error.
struct outcome {
    enum { done, refused, failed } kind;
    int error_number = 0;
};

// Waits until a descriptor that refused bytes for want of room (one left
// non-blocking by the parent, say) can take some; a reader that goes away
// ends the wait too, and the next write reports it.
outcome wait_for_room(int fd);

// Writes the piece by copying.
outcome write_piece(int fd, piece& bytes);
