// Handing the window's bytes to a pipe by reference (vmsplice): mapping fresh
// huge pages for the window to move through, handing a full window over, and
// going back to copying where the pipe refuses pages.
// Built on Linux only, and left out with MOCKSEQS_PIPE_PAGES=OFF.
#include "output/pipe_pages.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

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

bool pages_used_up(const output& out) {
    return out.pages + PAGES_SIZE - out.next < static_cast<std::ptrdiff_t>(output::CAPACITY);
}

void start_window(output& out, char* at) {
    out.buffer = out.next = at;
    out.limit = at + output::CAPACITY;
}

namespace {

// Moves the window to start at to, with the bytes not yet handed over.
void move_window(output& out, char* to) {
    std::size_t held = static_cast<std::size_t>(out.next - out.buffer);
    std::memcpy(to, out.buffer, held);
    out.buffer = to;
    out.next = to + held;
    out.limit = to + output::CAPACITY;
}

}  // namespace

void stop_handing_pages(output& out) {
    move_window(out, out.own);
    munmap(out.pages, PAGES_SIZE);
    out.pages = nullptr;
}

outcome splice_piece(int fd, piece& bytes) {
    while (bytes.size > 0) {
        iovec span{const_cast<char*>(bytes.start), bytes.size};
        ssize_t n = vmsplice(fd, &span, 1, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                if (outcome waited = wait_for_room(fd); waited.kind == outcome::failed) return waited;
                continue;
            }
            if (errno == EPIPE) return {outcome::failed, errno};
            return {outcome::refused};
        }
        if (n == 0) return {outcome::failed, write_error::NO_PROGRESS};
        bytes.start += n;
        bytes.size -= static_cast<std::size_t>(n);
    }
    return {outcome::done};
}

bool hand_over(output& out) {
    piece bytes{out.buffer, static_cast<std::size_t>(out.next - out.buffer)};
    outcome result = splice_piece(out.fd, bytes);
    if (result.kind == outcome::failed) fail(out, result.error_number);
    if (result.kind == outcome::refused) {
        out.buffer = const_cast<char*>(bytes.start);
        stop_handing_pages(out);
        return false;
    }
    char* next_window = out.next;
    if (pages_used_up(out)) {
        munmap(out.pages, PAGES_SIZE);
        out.pages = map_pages();
        next_window = out.pages != nullptr ? out.pages : out.own;
    }
    start_window(out, next_window);
    return true;
}

void move_to_pages(output& out) {
    // Handing over pages waits for room in the pipe whatever its flags say, so
    // a non-blocking pipe keeps the copying writes. On the read end of a pipe
    // the same call would read from it: there the copying write reports the
    // descriptor as bad.
    int flags = fcntl(out.fd, F_GETFL);
    if (out.pages != nullptr || flags < 0 || (flags & O_NONBLOCK) != 0) return;
    if ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR) return;
    if (fcntl(out.fd, F_GETPIPE_SZ) < 0) return;
    char* fresh = map_pages();
    if (fresh == nullptr) return;
    move_window(out, fresh);
    out.pages = fresh;
}
