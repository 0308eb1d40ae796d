// What the processor the program runs on can do, found once at start.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
// Where the letters' loops have eight- and thirty-two-lane forms, they are
// taken on processors with AVX2; the bytes are those of the plain loops.
inline const bool HAVE_AVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Asks for the cache line at p before it is read. The empty asm that takes p
// keeps the request: a routine that only asks for memory has no effect the
// compiler can see, and it may otherwise leave out every call to it.
template <int Locality = 3>
inline void ask_for_line(const void* p) {
    __builtin_prefetch(p, 0, Locality);
#if defined(__GNUC__)
    asm volatile("" : : "r"(p));
#endif
}
