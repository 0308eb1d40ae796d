// The ground of the output: plain writes of a piece of bytes to a
// descriptor, waiting for room in one that refused bytes, and the write
// error. Nothing here knows the window.
#pragma once

#include <cstddef>

// Thrown when the descriptor refuses bytes: errno's value at the time, or
// NO_PROGRESS where it took none without saying why, and the descriptor.
struct write_error {
    static constexpr int NO_PROGRESS = 0;
    int error_number;
    int descriptor = -1;
};

// What went wrong, for the message.
const char* describe(const write_error& error);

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

// Grows a pipe on the descriptor as far as the system allows, so that each
// large write moves in one piece. Failure changes nothing and is ignored.
void enlarge_pipe(int fd);
