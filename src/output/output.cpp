#include "output/output.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__linux__) && !defined(MOCKSEQS_NO_PIPE_PAGES)
#include <sys/uio.h>
#define HAND_PAGES_TO_PIPES 1
#endif

namespace {

// Gives back the window's bytes unwritten and reports the error.
[[noreturn]] void fail(output& out, int error_number) {
    out.next = out.buffer;
    throw write_error{error_number};
}

// Waits until a descriptor that refused bytes for want of room (one left
// non-blocking by the parent, say) can take some; a reader that goes away
// ends the wait too, and the next write reports it.
void wait_for_room(output& out) {
    pollfd room{out.fd, POLLOUT, 0};
    while (poll(&room, 1, -1) < 0)
        if (errno != EINTR) fail(out, errno);
}

#if HAND_PAGES_TO_PIPES
// One huge page: a single fault maps and clears it, which costs less than
// copying its bytes into a pipe.
constexpr std::size_t PAGES_SIZE = 2 * 1024 * 1024;

// Maps PAGES_SIZE fresh bytes in one huge page, or returns null: small fresh
// pages cost more than copying does.
char* map_pages() {
    void* mapped = mmap(nullptr, 2 * PAGES_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    auto aligned = (start + PAGES_SIZE - 1) & ~std::uintptr_t{PAGES_SIZE - 1};
    if (aligned > start) munmap(mapped, aligned - start);
    if (start + PAGES_SIZE > aligned) munmap(reinterpret_cast<void*>(aligned + PAGES_SIZE), start + PAGES_SIZE - aligned);
    auto* pages = reinterpret_cast<char*>(aligned);
    madvise(pages, PAGES_SIZE, MADV_HUGEPAGE);
    // A write to the first byte faults the mapping in; its last small page is
    // then in memory only if the fault brought a huge page.
    *reinterpret_cast<volatile char*>(pages) = 0;
    const auto small_page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    unsigned char in_memory = 0;
    if (mincore(pages + PAGES_SIZE - small_page, small_page, &in_memory) != 0 || (in_memory & 1) == 0) {
        munmap(pages, PAGES_SIZE);
        return nullptr;
    }
    return pages;
}

// Moves the window to start at to, with the bytes not yet handed over.
void move_window(output& out, char* to) {
    std::size_t held = static_cast<std::size_t>(out.next - out.buffer);
    std::memcpy(to, out.buffer, held);
    out.buffer = to;
    out.next = to + held;
    out.limit = to + output::CAPACITY;
}

// Goes back to the fixed buffer, with the bytes not yet handed over.
void stop_handing_pages(output& out) {
    move_window(out, out.own);
    munmap(out.pages, PAGES_SIZE);
    out.pages = nullptr;
}

// Hands [buffer, next) to the pipe by reference. Those bytes are never
// written again: the window moves on past them, and to fresh pages when the
// mapping runs out, so a reader that passes the pages on still sees the bytes
// it was given. Returns false, having gone back to the fixed buffer, where
// the system refuses.
bool hand_over(output& out) {
    iovec piece{out.buffer, static_cast<std::size_t>(out.next - out.buffer)};
    while (piece.iov_len > 0) {
        ssize_t n = vmsplice(out.fd, &piece, 1, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                wait_for_room(out);
                continue;
            }
            if (errno == EPIPE) fail(out, errno);
            out.buffer = static_cast<char*>(piece.iov_base);
            stop_handing_pages(out);
            return false;
        }
        if (n == 0) fail(out, write_error::NO_PROGRESS);
        piece.iov_base = static_cast<char*>(piece.iov_base) + n;
        piece.iov_len -= static_cast<std::size_t>(n);
    }
    out.buffer = out.next;
    if (out.pages + PAGES_SIZE - out.buffer < static_cast<std::ptrdiff_t>(output::CAPACITY)) {
        munmap(out.pages, PAGES_SIZE);
        out.pages = map_pages();
        out.buffer = out.pages != nullptr ? out.pages : out.own;
    }
    out.next = out.buffer;
    out.limit = out.buffer + output::CAPACITY;
    return true;
}
#endif

}  // namespace

void hand_pages_to_pipe(output& out) {
#if HAND_PAGES_TO_PIPES
    // Handing over pages waits for room in the pipe whatever its flags say, so
    // a non-blocking pipe keeps the copying writes. On the read end of a pipe
    // the same call would read from the pipe: there the copying write reports
    // the descriptor as bad.
    int flags = fcntl(out.fd, F_GETFL);
    if (out.pages != nullptr || flags < 0 || (flags & O_NONBLOCK) != 0) return;
    if ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR) return;
    if (fcntl(out.fd, F_GETPIPE_SZ) < 0) return;
    char* fresh = map_pages();
    if (fresh == nullptr) return;
    move_window(out, fresh);
    out.pages = fresh;
#else
    (void)out;
#endif
}

void flush(output& out) {
#if HAND_PAGES_TO_PIPES
    if (out.pages != nullptr && hand_over(out)) return;
#endif
    const char* p = out.buffer;
    while (p < out.next) {
        ssize_t n = write(out.fd, p, static_cast<std::size_t>(out.next - p));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                wait_for_room(out);
                continue;
            }
            fail(out, errno);
        }
        // A descriptor that takes nothing would be asked again for ever.
        if (n == 0) fail(out, write_error::NO_PROGRESS);
        p += n;
    }
    out.next = out.buffer;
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
        if (space(out) == 0) flush(out);
        std::size_t n = std::min(text.size(), space(out));
        std::memcpy(out.next, text.data(), n);
        out.next += n;
        text.remove_prefix(n);
    }
}
