// The output window's state: where the writers' bytes go and what they go
// through to the descriptor. The page handover and the helper thread move it;
// its writes, the only part the writers call, are in output/output.hpp.
#pragma once

#include <cstddef>

#include "output/descriptor.hpp"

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
    // Into a regular file, where the next write goes in it; -1 elsewhere,
    // -2 before the first write has looked. Only where the writes end
    // depends on it, never the bytes the descriptor gets.
    long long file_offset = -2;
    // Into a file on a file system that takes it, the end of the room asked
    // for ahead of the writes; -1 where none is asked for.
    long long room_to = -1;
    // Set for a window of one part of an output made by several threads (see
    // output/parts.hpp): where its bytes go instead of the descriptor.
    void (*sink)(output&, void*) = nullptr;
    void* sink_state = nullptr;
    char own[CAPACITY];
};

// Gives back the window's bytes unwritten and reports the error.
[[noreturn]] inline void fail(output& out, int error_number) {
    out.next = out.buffer;
    throw write_error{error_number, out.fd};
}
