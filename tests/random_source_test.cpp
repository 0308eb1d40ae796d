// The project's generator against this machine's own random() and srandom().
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/random_source.hpp"

namespace {

// Seeds both generators alike and compares them draw by draw. The first mismatch ends the call, as
// later draws would likely differ too; ADD_FAILURE is not fatal, so a caller's loop still goes on
// to its next seed.
void expect_same_draws(std::uint32_t seed, int draws) {
    random_source ours;
    seed_random(ours, seed);
    // The C library keeps one state for the whole process, so reseeding here makes each call
    // independent of earlier draws.
    srandom(seed);
    for (int i = 0; i < draws; ++i) {
        long expected = random();
        std::uint32_t got = draw(ours);
        // random() returns 0 to 2^31 - 1, so the cast loses nothing.
        if (got != static_cast<std::uint32_t>(expected)) {
            ADD_FAILURE() << "seed " << seed << ", draw " << i << ": " << got << " instead of " << expected;
            return;
        }
    }
}

TEST(RandomSource, MatchesTheCLibraryAtEdgeSeeds) {
    // Seeds from 2147483648 up are negative when read as signed 32-bit integers: 4294967295 is -1.
    for (std::uint32_t seed : {0u, 1u, 2u, 3u, 127773u, 2147483646u, 2147483647u, 2147483648u, 2147483649u,
                               3000000000u, 4294967294u, 4294967295u})
        expect_same_draws(seed, 20000);
}

TEST(RandomSource, MatchesTheCLibraryAtClockSeeds) {
    // Seconds since the epoch now, in 2038 (the first negative seed) and in 2106 (wrapping to 0).
    for (std::uint32_t seed : {1704067200u, 1766000000u, 2147483647u, 2147483648u, 4102444800u & 0xffffffffu})
        expect_same_draws(seed, 20000);
}

TEST(RandomSource, MatchesTheCLibraryOverManySeeds) {
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // Unsigned arithmetic wraps at 2^32, and with these constants no seed recurs within the
        // 300 rounds.
        seed = seed * 1664525u + 1013904223u;
        expect_same_draws(seed, 2000);
    }
}

TEST(RandomSource, MatchesTheCLibraryOverALongRun) { expect_same_draws(1, 20'000'000); }

TEST(RandomSource, StartsInTheStateOfSeedOne) {
    random_source fresh;
    random_source seeded;
    seed_random(seeded, 1);
    srandom(1);
    for (int i = 0; i < 10000; ++i) {
        // Drawn once per round and kept, since calling random() in both assertions would advance
        // it twice.
        std::uint32_t expected = static_cast<std::uint32_t>(random());
        ASSERT_EQ(draw(fresh), expected) << "draw " << i;
        ASSERT_EQ(draw(seeded), expected) << "draw " << i;
    }
}

TEST(RandomSource, SeedingAgainRestartsTheSequence) {
    random_source random;
    seed_random(random, 99);
    std::uint32_t first[50];
    for (auto& d : first) d = draw(random);
    // Moves the state well past the 50 saved draws, so the second seeding has to restore all of
    // it.
    for (int i = 0; i < 12345; ++i) draw(random);
    seed_random(random, 99);
    for (auto d : first) ASSERT_EQ(draw(random), d);
}

}  // namespace
