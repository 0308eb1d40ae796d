// Seeding the random source, and making its words a block at a time.
#include "content/random_source.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {
constexpr int LAG_WITH_COPIES = random_source::LAG + 3;
}

random_source::random_source() { seed_random(*this, 1); }

void seed_random(random_source& random, std::uint32_t seed) {
    // The seeding arithmetic is done in a signed 32-bit word, so seeds from
    // 2^31 up start negative; Schrage's method with truncating division keeps
    // 16807 * word mod (2^31 - 1) in range.
    std::uint32_t words[LAG_WITH_COPIES];
    std::int32_t word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
    words[0] = static_cast<std::uint32_t>(word);
    for (int i = 1; i < random_source::LAG; ++i) {
        std::int64_t hi = word / 127773;
        std::int64_t lo = word % 127773;
        word = static_cast<std::int32_t>(16807 * lo - 2836 * hi);
        if (word < 0) word += 2147483647;
        words[i] = static_cast<std::uint32_t>(word);
    }
    // The first three sums read the first three words again before the
    // feedback starts, as if they stood 31 places further on.
    for (int i = random_source::LAG; i < LAG_WITH_COPIES; ++i) words[i] = words[i - random_source::LAG];

    // The 31 newest words stand at the end, where a refill expects them.
    std::copy(words + 3, words + LAG_WITH_COPIES, random.values + random_source::BLOCK);
    random.next = random_source::END;
    for (int i = 0; i < 310; ++i) draw(random);
}

void refill_random(random_source& random) {
    std::uint32_t* v = random.values;
    constexpr int LAG = random_source::LAG;
    std::copy(v + random_source::BLOCK, v + random_source::END, v);
    // Three interleaved chains, each new word 3 places after the last of its
    // chain; keeping them in registers avoids reloading words just stored.
    // The loop's speed is bound by its stores, so the first two words of each
    // three go out in one.
    std::uint32_t a = v[LAG - 3], b = v[LAG - 2], c = v[LAG - 1];
#pragma GCC unroll 4
    for (int i = LAG; i < random_source::END; i += 3) {
        a += v[i - LAG];
        b += v[i + 1 - LAG];
        c += v[i + 2 - LAG];
        std::uint64_t first_two = std::endian::native == std::endian::little ? a | std::uint64_t{b} << 32
                                                                              : b | std::uint64_t{a} << 32;
        std::memcpy(v + i, &first_two, 8);
        v[i + 2] = c;
    }
    random.next = LAG;
}
