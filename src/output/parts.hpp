// One output made by several threads at once: its parts, numbered from 0,
// each made into a window of its own by whichever thread takes it, reach
// the output in their order, so that the bytes are those one thread making
// the parts in turn writes.
#pragma once

#include <cstdint>
#include <functional>

#include "output/window.hpp"

// The room of each thread's window: a part is best made within it, as a
// thread whose window is full waits for its part's turn.
inline constexpr std::size_t PART_ROOM = 2 * 1024 * 1024;

// Makes parts 0 to parts - 1 with make(window, second_window, part) on
// `threads` threads, this one among them, into out and, where second is
// given, into second from a second window (else null). A write error ends
// every thread at its next part or wait, and is thrown here, once.
using part_maker = std::function<void(output&, output*, std::uint64_t)>;
void write_in_parts(output& out, output* second, unsigned threads, std::uint64_t parts, const part_maker& make);
