#include "output/output.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void flush(output& out) {
    const char* p = out.buffer;
    while (p < out.next) {
        ssize_t n = write(out.fd, p, static_cast<std::size_t>(out.next - p));
        if (n < 0) {
            if (errno == EINTR) continue;
            int error_number = errno;
            out.next = out.buffer;
            throw write_error{error_number};
        }
        p += n;
    }
    out.next = out.buffer;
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
        if (space(out) == 0) flush(out);
        std::size_t n = std::min(text.size(), space(out));
        std::memcpy(out.next, text.data(), n);
        out.next += n;
        text.remove_prefix(n);
    }
}
