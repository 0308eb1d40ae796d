// The helper thread, for the window: starting it once the output runs past
// one window, passing it each full window, waiting for it, and ending it.
// Without the page handover, and with MOCKSEQS_NO_PIPE_HELPER, there is no
// helper: out.helper stays null and the one thread hands the pages over.
#pragma once

#include "output/pipe_pages.hpp"
#include "output/window.hpp"

#if HAND_PAGES_TO_PIPES && !defined(MOCKSEQS_NO_PIPE_HELPER)
#define PIPE_HELPER_THREAD 1

// Starts the helper once the output runs past one window. On a single
// processor it could only take turns with this thread, and there, or where
// no thread can be started, the pages are handed over here.
void start_helper(output& out);

// Queues [buffer, next) for the helper and moves the window past it, to the
// spare mapping when this one is used up. Where there are no more pages, or
// the descriptor stopped taking them, the window goes back to the fixed
// buffer once every queued piece has gone.
void pass_to_helper(output& out);

// Waits until every queued piece has gone.
void wait_for_helper(output& out);

// Lets every queued piece go (unless one failed), ends the helper and
// releases its spare mapping. Returns the error the helper met, if any.
bool end_helper(output& out, int& error_number);

#else

inline void start_helper(output&) {}
inline void pass_to_helper(output&) {}
inline void wait_for_helper(output&) {}
inline bool end_helper(output&, int&) { return false; }

#endif
