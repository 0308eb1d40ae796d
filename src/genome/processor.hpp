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
