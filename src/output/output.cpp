#include "output/output.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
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
outcome wait_for_room(int fd) {
    pollfd room{fd, POLLOUT, 0};
    while (poll(&room, 1, -1) < 0)
        if (errno != EINTR) return {outcome::failed, errno};
    return {outcome::done};
}

// Writes the piece by copying.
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

// Whether the window, starting at next, would run past the mapping.
bool pages_used_up(const output& out) {
    return out.pages + PAGES_SIZE - out.next < static_cast<std::ptrdiff_t>(output::CAPACITY);
}

// Starts an empty window at at.
void start_window(output& out, char* at) {
    out.buffer = out.next = at;
    out.limit = at + output::CAPACITY;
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

// Hands the piece to the pipe by reference. Those bytes are never written
// again: the window moves on past them, and to fresh pages when the mapping
// runs out, so a reader that passes the pages on still sees the bytes it was
// given.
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

// Hands [buffer, next) to the pipe on this thread and moves the window past
// it. Returns false, having gone back to the fixed buffer, where the system
// refuses.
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
#endif

}  // namespace

#if HAND_PAGES_TO_PIPES && !defined(MOCKSEQS_NO_PIPE_HELPER)
#define PIPE_HELPER_THREAD 1

// Takes the pipe's cost off the thread that makes the bytes: the helper
// hands each full window to the pipe, releases a mapping after its last
// piece, and faults in the next mapping (the kernel clears it) while the
// window fills the current one; where it falls behind, the thread making the
// bytes faults the next one in itself. Pieces go in the order they came. At
// most MAPPINGS mappings are alive at once, whatever the counts.
struct pipe_helper {
    static constexpr std::size_t PIECES = 32;
    static constexpr int MAPPINGS = 2;
    static constexpr auto LOOK_BEFORE_SLEEP = std::chrono::microseconds(200);

    struct queued_piece {
        piece bytes;
        char* release;  // the mapping to release after it, or null
    };

    int fd;
    std::mutex lock;
    // Each thread signals the other under the lock, counting its signals, so
    // that the other can look for the next one without the lock.
    std::condition_variable work;  // the helper waits here
    std::atomic<unsigned> posts = 0;
    std::condition_variable progress;  // the thread making bytes waits here
    std::atomic<unsigned> steps = 0;
    queued_piece pieces[PIECES];
    std::size_t queued = 0;
    std::size_t handed = 0;
    char* spare = nullptr;  // a mapping faulted in for the window to move to
    int alive = 1;          // mappings not yet released, the window's among them
    bool no_spare = false;  // the system gave no huge page
    bool copying = false;   // the descriptor stopped taking pages: pieces are written
    bool failed = false;
    int error_number = 0;
    bool stopping = false;
    std::thread thread;

    explicit pipe_helper(int fd) : fd(fd) {}
    void run();
    char* map_one_more(std::unique_lock<std::mutex>& held);

    // The signals, each given with the lock held.
    void post() {  // to the helper
        ++posts;
        work.notify_one();
    }
    void step() {  // to the thread making bytes
        ++steps;
        progress.notify_one();
    }
};

namespace {

// Waits, the lock held, for the other thread's next signal on signals: it
// looks for one for a while before it sleeps, letting others run meanwhile,
// since while the output streams a signal comes every few tens of
// microseconds, sooner than a sleeping thread wakes.
void wait_for_signal(std::atomic<unsigned>& signals, std::condition_variable& signalled,
                     std::unique_lock<std::mutex>& held) {
    unsigned seen = signals;
    held.unlock();
    const auto until = std::chrono::steady_clock::now() + pipe_helper::LOOK_BEFORE_SLEEP;
    while (signals.load(std::memory_order_relaxed) == seen && std::chrono::steady_clock::now() < until)
        sched_yield();
    held.lock();
    if (signals == seen) signalled.wait(held);
}

}  // namespace

// Faults in one more mapping, with the lock held, and counts it as alive from
// before, so that the two threads never make more than MAPPINGS between them.
// Returns null, and makes no more, where the system gives no huge page.
char* pipe_helper::map_one_more(std::unique_lock<std::mutex>& held) {
    ++alive;
    held.unlock();
    char* fresh = map_pages();
    held.lock();
    if (fresh == nullptr) {
        --alive;
        no_spare = true;
    }
    return fresh;
}

void pipe_helper::run() {
    std::unique_lock held(lock);
    for (;;) {
        if (handed < queued) {
            queued_piece next = pieces[handed % PIECES];
            bool by_copy = copying;
            held.unlock();
            outcome result = by_copy ? write_piece(fd, next.bytes) : splice_piece(fd, next.bytes);
            if (result.kind == outcome::refused) {
                by_copy = true;
                result = write_piece(fd, next.bytes);
            }
            if (result.kind == outcome::done && next.release != nullptr) munmap(next.release, PAGES_SIZE);
            held.lock();
            copying = by_copy;
            if (result.kind == outcome::failed) {
                failed = true;
                error_number = result.error_number;
            } else {
                ++handed;
                if (next.release != nullptr) --alive;
            }
            step();
            if (failed) return;
            continue;
        }
        if (stopping) return;
        if (spare == nullptr && !no_spare && !copying && alive < MAPPINGS) {
            spare = map_one_more(held);
            step();
            continue;
        }
        wait_for_signal(posts, work, held);
    }
}

namespace {

void wait_for_progress(pipe_helper& helper, std::unique_lock<std::mutex>& held) {
    wait_for_signal(helper.steps, helper.progress, held);
}

// Lets every queued piece go (unless one failed), ends the helper and
// releases its spare mapping. Returns the error the helper met, if any.
bool end_helper(output& out, int& error_number) {
    pipe_helper* helper = out.helper;
    {
        std::lock_guard held(helper->lock);
        helper->stopping = true;
        helper->post();
    }
    helper->thread.join();
    if (helper->spare != nullptr) munmap(helper->spare, PAGES_SIZE);
    bool failed = helper->failed;
    error_number = helper->error_number;
    delete helper;
    out.helper = nullptr;
    return failed;
}

// Ends the helper where the window goes back to the fixed buffer, and
// reports the error it met.
void finish_helper(output& out) {
    int error_number;
    if (end_helper(out, error_number)) fail(out, error_number);
}

// Starts the helper once the output runs past one window. On a single
// processor it could only take turns with this thread, and there, or where
// no thread can be started, the pages are handed over here.
void start_helper(output& out) {
    out.single_thread = true;
    cpu_set_t usable;
    if (sched_getaffinity(0, sizeof usable, &usable) != 0 || CPU_COUNT(&usable) < 2) return;
    auto* helper = new pipe_helper(out.fd);
    try {
        helper->thread = std::thread([helper] { helper->run(); });
    } catch (const std::system_error&) {
        delete helper;
        return;
    }
    out.helper = helper;
}

// Queues [buffer, next) for the helper and moves the window past it, to the
// spare mapping when this one is used up. Where there are no more pages, or
// the descriptor stopped taking them, the window goes back to the fixed
// buffer once every queued piece has gone.
void pass_to_helper(output& out) {
    pipe_helper& helper = *out.helper;
    if (out.next == out.buffer) return;
    std::unique_lock held(helper.lock);
    while (!helper.failed && helper.queued - helper.handed == pipe_helper::PIECES) wait_for_progress(helper, held);
    if (helper.failed) {
        held.unlock();
        finish_helper(out);
    }
    bool last = helper.copying || pages_used_up(out);
    helper.pieces[helper.queued % pipe_helper::PIECES] = {{out.buffer, static_cast<std::size_t>(out.next - out.buffer)},
                                                          last ? out.pages : nullptr};
    ++helper.queued;
    helper.post();
    if (!last) {
        start_window(out, out.next);
        return;
    }
    char* fresh = nullptr;
    while (!helper.failed && !helper.copying && !helper.no_spare) {
        if (helper.spare != nullptr) {
            fresh = helper.spare;
            helper.spare = nullptr;
            helper.post();
            break;
        }
        // Where the helper is behind and there is room for one more mapping,
        // this thread faults it in rather than wait.
        if (helper.alive < pipe_helper::MAPPINGS) {
            fresh = helper.map_one_more(held);
            break;
        }
        wait_for_progress(helper, held);
    }
    if (fresh != nullptr && !helper.copying && !helper.failed) {
        out.pages = fresh;
        start_window(out, fresh);
        return;
    }
    if (fresh != nullptr) {
        munmap(fresh, PAGES_SIZE);
        --helper.alive;
    }
    held.unlock();
    out.pages = nullptr;
    start_window(out, out.own);
    finish_helper(out);
}

// Waits until every queued piece has gone.
void wait_for_helper(output& out) {
    pipe_helper& helper = *out.helper;
    std::unique_lock held(helper.lock);
    while (!helper.failed && helper.handed < helper.queued) wait_for_progress(helper, held);
    if (!helper.failed && !helper.copying) return;
    held.unlock();
    finish_helper(out);
    stop_handing_pages(out);
}

}  // namespace
#endif

output::~output() {
#if PIPE_HELPER_THREAD
    int error_number;
    if (helper != nullptr) end_helper(*this, error_number);
#endif
}

void hand_pages_to_pipe(output& out) {
#if HAND_PAGES_TO_PIPES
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
#else
    (void)out;
#endif
}

namespace {

// Writes the window's bytes on this thread.
void write_window(output& out) {
#if HAND_PAGES_TO_PIPES
    if (out.pages != nullptr && hand_over(out)) return;
#endif
    piece bytes{out.buffer, static_cast<std::size_t>(out.next - out.buffer)};
    if (outcome result = write_piece(out.fd, bytes); result.kind == outcome::failed) fail(out, result.error_number);
    out.next = out.buffer;
}

}  // namespace

void make_room(output& out) {
#if PIPE_HELPER_THREAD
    if (out.pages != nullptr && out.helper == nullptr && !out.single_thread) start_helper(out);
    if (out.helper != nullptr) {
        pass_to_helper(out);
        return;
    }
#endif
    write_window(out);
}

void flush(output& out) {
#if PIPE_HELPER_THREAD
    if (out.helper != nullptr) {
        pass_to_helper(out);
        if (out.helper != nullptr) wait_for_helper(out);
        return;
    }
#endif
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
