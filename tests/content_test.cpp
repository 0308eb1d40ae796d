// Random bases and quality strings: alphabets, structure, and how many draws each takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "content/sequence.hpp"
#include "support.hpp"

namespace {

// The number of draws made since source was seeded with seed, found by
// stepping the C library's generator until its next draw matches ours.
int draws_taken(random_source& source, std::uint32_t seed, int limit) {
    std::uint32_t next = draw(source);
    srandom(seed);
    for (int taken = 0; taken <= limit; ++taken)
        if (static_cast<std::uint32_t>(random()) == next) return taken;
    return -1;
}

TEST(Bases, OnlyLettersOfTheAlphabetOneDrawEach) {
    for (std::uint64_t n : {0, 1, 2, 15, 16, 17, 100, 5000, 100003}) {
        random_source source;
        seed_random(source, 7);
        std::string bases = capture([&](output& out) { emit_bases(out, source, n); });
        ASSERT_EQ(bases.size(), n);
        EXPECT_EQ(bases.find_first_not_of("ACGT"), std::string::npos) << "n " << n;
        if (n < 1000) {
            EXPECT_EQ(draws_taken(source, 7, 2000), static_cast<int>(n)) << "n " << n;
        }
    }
}

TEST(Bases, EveryLetterTurnsUp) {
    random_source source;
    std::string bases = capture([&](output& out) { emit_bases(out, source, 1000); });
    for (char letter : {'A', 'C', 'G', 'T'}) EXPECT_NE(bases.find(letter), std::string::npos) << letter;
}

TEST(Bases, LettersFollowTheDrawsModuloFour) {
    random_source source;
    seed_random(source, 2024);
    std::string bases = capture([&](output& out) { emit_bases(out, source, 70000); });
    srandom(2024);
    for (std::size_t i = 0; i < bases.size(); ++i) ASSERT_EQ(bases[i], "ACGT"[random() % 4]) << "letter " << i;
}

// Reads of every length up to 200 one after another: letters are made in
// pieces of 32, 16 and one, and whole sixteens past a read's end are
// overwritten by the next, so each remainder is its own case.
TEST(Bases, ReadsOfEveryShortLengthFollowTheDraws) {
    random_source source;
    seed_random(source, 99);
    std::string bases = capture([&](output& out) {
        for (std::uint64_t n = 1; n <= 200; ++n) emit_bases(out, source, n);
    });
    ASSERT_EQ(bases.size(), 200u * 201 / 2);
    srandom(99);
    for (std::size_t i = 0; i < bases.size(); ++i) ASSERT_EQ(bases[i], "ACGT"[random() % 4]) << "letter " << i;
}

void expect_quality_structure(const std::string& quality, std::uint64_t n) {
    ASSERT_EQ(quality.size(), n);
    std::uint64_t body = n > 4 ? n - 4 : 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        char low = i < body ? ':' : '0';
        ASSERT_GE(quality[i], low) << "character " << i << " of " << n;
        ASSERT_LE(quality[i], 'H') << "character " << i << " of " << n;
    }
}

TEST(Qualities, ShortReadsAreAllTailOneDrawEach) {
    for (std::uint64_t n : {0, 1, 2, 3, 4}) {
        for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            random_source source;
            seed_random(source, seed);
            std::string quality = capture([&](output& out) { emit_qualities(out, source, n); });
            expect_quality_structure(quality, n);
            EXPECT_EQ(draws_taken(source, seed, 100), static_cast<int>(n)) << "n " << n;
        }
    }
}

TEST(Qualities, FiveAndSixHaveABodyOfRunCharacters) {
    for (std::uint64_t n : {5, 6}) {
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            random_source source;
            seed_random(source, seed);
            std::string quality = capture([&](output& out) { emit_qualities(out, source, n); });
            expect_quality_structure(quality, n);
        }
    }
}

TEST(Qualities, LongReadsKeepTheStructure) {
    for (std::uint64_t n : {7, 8, 12, 100, 151, 1000, 300001}) {
        random_source source;
        seed_random(source, static_cast<std::uint32_t>(n));
        std::string quality = capture([&](output& out) { emit_qualities(out, source, n); });
        expect_quality_structure(quality, n);
    }
}

// A run's length is its draw modulo half the read's length, whether taken by
// division or through the reciprocal: against the processor's division for
// lengths from the smallest with runs to past 2^32, and draws at the edges.
TEST(Qualities, RunLengthsAreTheDrawModuloHalfTheLength) {
    const std::uint64_t lengths[] = {5, 6, 7, 100, 101, 151, 1000, 65536, 131071, 1u << 31, (1ull << 32) - 2,
                                     (1ull << 32) - 1, 1ull << 32, (1ull << 33) + 3, ~0ull};
    for (std::uint64_t length : lengths) {
        const quality_shape shape = make_quality_shape(length);
        const std::uint64_t half = length / 2;
        std::vector<std::uint32_t> draws = {0, 1, 2, 0x7FFFFFFF, 0x7FFFFFFE, 0x40000000};
        for (std::uint64_t near : {half - 1, half, half + 1, 2 * half - 1, 2 * half, 3 * half + 1})
            if (near <= 0x7FFFFFFF) draws.push_back(static_cast<std::uint32_t>(near));
        std::srand(static_cast<unsigned>(length));
        for (int i = 0; i < 20000; ++i) draws.push_back(static_cast<std::uint32_t>(std::rand()));
        for (std::uint32_t r : draws) ASSERT_EQ(run_length(shape, r), r % half) << "length " << length << ", draw " << r;
    }
}

}  // namespace
