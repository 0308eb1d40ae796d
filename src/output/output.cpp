// The output window's writes: emptying it into the descriptor by copying,
// waiting for room in a non-blocking one, and reporting write errors. On a
// pipe, make_room and flush pass the bytes on to the page handover
// (pipe_pages.cpp) and the helper thread (pipe_helper.cpp) where those are
// built.
#include "output/output.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "output/pipe_helper.hpp"
#include "output/pipe_pages.hpp"
#include "output/writes.hpp"

outcome wait_for_room(int fd) {
    pollfd room{fd, POLLOUT, 0};
    while (poll(&room, 1, -1) < 0)
        if (errno != EINTR) return {outcome::failed, errno};
    return {outcome::done};
}

outcome write_piece(int fd, piece& bytes) {
    while (bytes.size > 0) {
        ssize_t n = write(fd, bytes.start, bytes.size);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (outcome waited = wait_for_room(fd); waited.kind == outcome::failed) return waited;
                continue;
            }
            return {outcome::failed, errno};
        }
        // A descriptor that takes nothing would be asked again for ever.
        if (n == 0) return {outcome::failed, write_error::NO_PROGRESS};
        bytes.start += n;
        bytes.size -= static_cast<std::size_t>(n);
    }
    return {outcome::done};
}

output::~output() {
    int error_number;
    if (helper != nullptr) end_helper(*this, error_number);
}

void hand_pages_to_pipe(output& out) { move_to_pages(out); }

namespace {

// Writes the window's bytes on this thread.
void write_window(output& out) {
    if (out.pages != nullptr && hand_over(out)) return;
    piece bytes{out.buffer, static_cast<std::size_t>(out.next - out.buffer)};
    if (outcome result = write_piece(out.fd, bytes); result.kind == outcome::failed) fail(out, result.error_number);
    out.next = out.buffer;
}

}  // namespace

void make_room(output& out) {
    if (out.pages != nullptr && out.helper == nullptr && !out.single_thread) start_helper(out);
    if (out.helper != nullptr) {
        pass_to_helper(out);
        return;
    }
    write_window(out);
}

void flush(output& out) {
    if (out.helper != nullptr) {
        pass_to_helper(out);
        if (out.helper != nullptr) wait_for_helper(out);
        return;
    }
    write_window(out);
}

const char* describe(const write_error& error) {
    if (error.error_number == write_error::NO_PROGRESS) return "no progress: the output took 0 bytes";
    return std::strerror(error.error_number);
}

void enlarge_pipe(int fd) {
#if defined(F_SETPIPE_SZ) && !defined(MOCKSEQS_NO_PIPE_RESIZE)
    if (fcntl(fd, F_GETPIPE_SZ) < 0) return;
    for (int size = 1 << 20; size > 64 * 1024; size /= 2)
        if (fcntl(fd, F_SETPIPE_SZ, size) >= 0) return;
#else
    (void)fd;
#endif
}

void put_text(output& out, std::string_view text) {
    while (!text.empty()) {
        if (space(out) == 0) make_room(out);
        std::size_t n = std::min(text.size(), space(out));
        std::memcpy(out.next, text.data(), n);
        out.next += n;
        text.remove_prefix(n);
    }
}
