// The parts of an output made by several threads, written in their order.
//
// Threads take the parts in order. A part's bytes wait in its thread's window
// until the part before it is written whole; then that thread copies them on
// to the output, where no other thread writes until its part ends and the
// next part's turn comes.
#include "output/parts.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "output/output.hpp"

namespace {

struct parts_state {
    parts_state(output& out, output* second, const part_maker& make, std::uint64_t parts)
        : out(out), second(second), make(make), parts(parts) {}
    output& out;
    output* second;
    const part_maker& make;
    std::uint64_t parts;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> turn{0};  // the part whose bytes may be written now
    std::atomic<bool> failed{false};
    // A thread that waits long for its turn sleeps until a turn is passed on.
    std::mutex lock;
    std::condition_variable turns;
    std::atomic<unsigned> sleeping{0};
    write_error error{0};
};

// Thrown in a thread whose turn will not come, as another's write failed.
struct stopped {};

// A thread's window onto one of the outputs, and the part it holds.
struct part_window {
    parts_state& state;
    output& target;
    std::uint64_t part = 0;
    output window{-1};
    std::unique_ptr<char[]> room{new char[PART_ROOM]};

    part_window(parts_state& state, output& target, void (*sink)(output&, void*)) : state(state), target(target) {
        window.buffer = window.next = room.get();
        window.limit = room.get() + PART_ROOM;
        window.sink = sink;
        window.sink_state = this;
    }
    ~part_window() { window.buffer = window.next = window.limit = window.own; }
};

// A part's window is full, or its part is made: its bytes go on to the
// output once it is their turn.
void pass_on(output& window, void* state_of) {
    part_window& w = *static_cast<part_window*>(state_of);
    parts_state& s = w.state;
    const auto come = [&] { return s.turn.load() == w.part || s.failed.load(); };
    // The turn mostly comes soon: waited for awake a while, as being woken
    // takes longer than a part's bytes take to write.
    for (int tries = 0; tries < 4096 && !come(); ++tries) std::this_thread::yield();
    if (!come()) {
        std::unique_lock<std::mutex> held(s.lock);
        ++s.sleeping;
        s.turns.wait(held, come);
        --s.sleeping;
    }
    if (s.failed) throw stopped{};
    put_text(w.target, std::string_view(window.buffer, static_cast<std::size_t>(window.next - window.buffer)));
    window.next = window.buffer;
}

// Changes the turn, or fails every thread, and wakes those asleep.
template <typename Change>
void pass_turn(parts_state& s, Change change) {
    std::lock_guard<std::mutex> held(s.lock);
    change();
    if (s.sleeping > 0) s.turns.notify_all();
}

void take_parts(parts_state& s) {
    part_window first(s, s.out, pass_on);
    std::unique_ptr<part_window> second;
    if (s.second != nullptr) second = std::make_unique<part_window>(s, *s.second, pass_on);
    try {
        for (std::uint64_t part; (part = s.next++) < s.parts;) {
            first.part = part;
            if (second) second->part = part;
            s.make(first.window, second ? &second->window : nullptr, part);
            pass_on(first.window, &first);
            if (second) pass_on(second->window, second.get());
            pass_turn(s, [&] { s.turn = part + 1; });
        }
    } catch (const write_error& error) {
        pass_turn(s, [&] {
            if (!s.failed) s.error = error;
            s.failed = true;
        });
    } catch (const stopped&) {
    }
}

}  // namespace

void write_in_parts(output& out, output* second, unsigned threads, std::uint64_t parts, const part_maker& make) {
    parts_state s(out, second, make, parts);
    std::vector<std::thread> others;
    for (unsigned t = 1; t < threads && t < parts; ++t) others.emplace_back([&s] { take_parts(s); });
    take_parts(s);
    for (std::thread& t : others) t.join();
    if (s.failed) throw s.error;
}
