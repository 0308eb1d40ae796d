// Plain writes to a descriptor: copying a piece, waiting for room in a
// non-blocking one, growing a pipe, and what a write error says.
#include "output/descriptor.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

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
