// The helper thread that hands a pipe its pages, so that the thread making
// bytes only makes them: the queue of full windows between the two, the
// signals each gives the other, and ending the helper. Built with the page
// handover only, and left out with MOCKSEQS_PIPE_HELPER=OFF.
#include "output/pipe_helper.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <sched.h>
#include <sys/mman.h>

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

}  // namespace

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

namespace {

// Ends the helper where the window goes back to the fixed buffer, and
// reports the error it met.
void finish_helper(output& out) {
    int error_number;
    if (end_helper(out, error_number)) fail(out, error_number);
}

}  // namespace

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

void wait_for_helper(output& out) {
    pipe_helper& helper = *out.helper;
    std::unique_lock held(helper.lock);
    while (!helper.failed && helper.handed < helper.queued) wait_for_progress(helper, held);
    if (!helper.failed && !helper.copying) return;
    held.unlock();
    finish_helper(out);
    stop_handing_pages(out);
}
