// The output window's writes: emptying it into the descriptor by copying
// (into a file, with the file's room asked for ahead), and on a pipe passing
// the bytes on to the page handover (pipe_pages.cpp) and the helper thread
// (pipe_helper.cpp) where those are built.
#include "output/output.hpp"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include "output/pipe_helper.hpp"
#include "output/pipe_pages.hpp"

output::~output() {
    int error_number;
    if (helper != nullptr) end_helper(*this, error_number);
}

void hand_pages_to_pipe(output& out) { move_to_pages(out); }

namespace {

// Into a regular file, a window that is not the last is written up to a
// place in the file that is a multiple of STEP, and the bytes past it are
// kept for the next write: the system then holds the file's pages in large
// pieces, and takes a tenth less time to take them.
constexpr long long STEP = 64 * 1024;

long long offset_in_file(int fd) {
    struct stat about;
    if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)) return -1;
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_APPEND) != 0) return -1;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<long long>(at);
}

// Into a file of ext4, the file's room is asked for a few MiB ahead of the
// writes, past its end without changing its size: the writes then find
// their blocks and take a fifth less of the system's time. What is left
// past the last byte is given back at the end.
constexpr long long ROOM_AHEAD = 4 * 1024 * 1024;

#if defined(__linux__)
bool takes_room_ahead(int fd) {
    struct statfs about;
    return fstatfs(fd, &about) == 0 && about.f_type == EXT4_SUPER_MAGIC;
}

void ask_for_room(output& out, long long end) {
    if (out.room_to < 0 || end <= out.room_to) return;
    const long long from = std::max(out.room_to, out.file_offset), to = end + ROOM_AHEAD;
    const bool had = fallocate(out.fd, FALLOC_FL_KEEP_SIZE, from, to - from) == 0;
    out.room_to = to;
    // Where the room cannot be had (a full disk) the writes go on as they
    // would without, and what was had of it is given back.
    if (!had) {
        give_back_room(out);
        out.room_to = -1;
    }
}
#else
bool takes_room_ahead(int) { return false; }
void ask_for_room(output&, long long) {}
#endif

// Writes the window's bytes on this thread: all of them, or where room for
// wanted bytes is left, all but the last ones past a step.
void write_window(output& out, std::size_t wanted) {
    if (out.pages != nullptr && hand_over(out)) return;
    if (out.file_offset == -2) {
        out.file_offset = offset_in_file(out.fd);
        if (out.file_offset >= 0 && takes_room_ahead(out.fd)) out.room_to = out.file_offset;
    }
    std::size_t size = static_cast<std::size_t>(out.next - out.buffer), kept = 0;
    if (out.file_offset >= 0) {
        const long long end = out.file_offset + static_cast<long long>(size);
        if (end / STEP * STEP > out.file_offset) kept = static_cast<std::size_t>(end % STEP);
        if (static_cast<std::size_t>(out.limit - out.buffer) - kept < wanted) kept = 0;
        ask_for_room(out, end - static_cast<long long>(kept));
    }
    piece bytes{out.buffer, size - kept};
    if (outcome result = write_piece(out.fd, bytes); result.kind == outcome::failed) {
        give_back_room(out);
        fail(out, result.error_number);
    }
    if (out.file_offset >= 0) out.file_offset += static_cast<long long>(size - kept);
    std::memmove(out.buffer, out.next - kept, kept);
    out.next = out.buffer + kept;
}

}  // namespace

// Setting the file's size again to what it is frees the blocks past it; a
// file written over in place, longer than the writes, keeps its length too.
// Where that fails the blocks stay the file's, and nothing else changes.
void give_back_room(output& out) {
    struct stat about;
    if (out.room_to < 0 || fstat(out.fd, &about) != 0 || about.st_size >= out.room_to) return;
    [[maybe_unused]] const int ignored = ftruncate(out.fd, about.st_size);
}

void make_room(output& out, std::size_t wanted) {
    if (out.sink != nullptr) return out.sink(out, out.sink_state);
    if (out.pages != nullptr && out.helper == nullptr && !out.single_thread) start_helper(out);
    if (out.helper != nullptr) {
        pass_to_helper(out);
        return;
    }
    write_window(out, wanted);
}

void flush(output& out) {
    if (out.sink != nullptr) return out.sink(out, out.sink_state);
    if (out.helper != nullptr) {
        pass_to_helper(out);
        if (out.helper != nullptr) wait_for_helper(out);
        return;
    }
    write_window(out, output::CAPACITY);
    give_back_room(out);
    out.room_to = out.file_offset >= 0 && out.room_to >= 0 ? out.file_offset : -1;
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
