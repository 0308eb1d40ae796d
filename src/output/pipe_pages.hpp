// Handing the window's bytes to a pipe by reference, for the window and the
// helper thread: the mapping of fresh huge pages the window moves through,
// the handover itself, and going back to copying where the pipe refuses.
// Pages are Linux-only; elsewhere, and with MOCKSEQS_NO_PIPE_PAGES, the
// window never moves to pages and every window is copied.
#pragma once

#include <cstddef>

#include "output/descriptor.hpp"
#include "output/window.hpp"

#if defined(__linux__) && !defined(MOCKSEQS_NO_PIPE_PAGES)
#define HAND_PAGES_TO_PIPES 1

// One huge page: a single fault maps and clears it, which costs less than
// copying its bytes into a pipe.
constexpr std::size_t PAGES_SIZE = 2 * 1024 * 1024;

// Maps PAGES_SIZE fresh bytes in one huge page, or returns null: small fresh
// pages cost more than copying does.
char* map_pages();

// Whether the window, starting at next, would run past the mapping.
bool pages_used_up(const output& out);

// Starts an empty window at at.
void start_window(output& out, char* at);

// Goes back to the fixed buffer, with the bytes not yet handed over.
void stop_handing_pages(output& out);

// Hands the piece to the pipe by reference. Those bytes are never written
// again: the window moves on past them, and to fresh pages when the mapping
// runs out, so a reader that passes the pages on still sees the bytes it was
// given.
outcome splice_piece(int fd, piece& bytes);

// Hands [buffer, next) to the pipe on this thread and moves the window past
// it. Returns false, having gone back to the fixed buffer, where the system
// refuses.
bool hand_over(output& out);

// Moves the window to fresh pages where the descriptor can take them (see
// hand_pages_to_pipe).
void move_to_pages(output& out);

#else

inline bool hand_over(output&) { return false; }
inline void move_to_pages(output&) {}

#endif
