// The output window's writes: emptying it into the descriptor by copying,
// and on a pipe passing the bytes on to the page handover (pipe_pages.cpp)
// and the helper thread (pipe_helper.cpp) where those are built.
#include "output/output.hpp"

#include <algorithm>
#include <cstring>

#include "output/pipe_helper.hpp"
#include "output/pipe_pages.hpp"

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
    if (out.sink != nullptr) return out.sink(out, out.sink_state);
    if (out.pages != nullptr && out.helper == nullptr && !out.single_thread) start_helper(out);
    if (out.helper != nullptr) {
        pass_to_helper(out);
        return;
    }
    write_window(out);
}

void flush(output& out) {
    if (out.sink != nullptr) return out.sink(out, out.sink_state);
    if (out.helper != nullptr) {
        pass_to_helper(out);
        if (out.helper != nullptr) wait_for_helper(out);
        return;
    }
    write_window(out);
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
