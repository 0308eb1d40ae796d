// The room a routine works in, one for each thread that makes records.
#pragma once

#include <memory>

// This thread's own T, made the first time the thread asks for it and kept
// for its life; its arrays are not cleared, so their pages are touched only
// as they are used.
template <typename T>
T& thread_room() {
    thread_local std::unique_ptr<T> room(new T);
    return *room;
}
