// The random source every draw of the program comes from.
#pragma once

#include <cstdint>

// The additive-feedback generator behind the GNU C library's random() and
// srandom(), draw for draw: 31 words of state and separation 3. Every new word
// is the sum of the words 3 and 31 places back, and a draw is the new word
// shifted right by one, so every draw lies below 2^31. Words are made a block
// at a time; values[0..LAG) hold the 31 words before the block.
struct random_source {
    static constexpr int LAG = 31;
    static constexpr int BLOCK = 3 * 1024;
    static constexpr int END = LAG + BLOCK;
    // Words past the block that may be read, never drawn, so that letters can
    // be made sixteen at a time up to the block's end.
    static constexpr int PADDING = 15;

    // The state before any seeding is that of seed 1.
    random_source();

    std::uint32_t values[END + PADDING] = {};
    int next;  // index of the word the next draw takes
};

// Restarts the sequence as srandom(seed) does.
void seed_random(random_source& random, std::uint32_t seed);

// Makes the next block of words and points next at its start.
void refill_random(random_source& random);

inline std::uint32_t draw(random_source& random) {
    if (random.next == random_source::END) refill_random(random);
    return random.values[random.next++] >> 1;
}

// Draws through a copy of the index held in a register, for loops that also
// write output: a store through a char pointer may touch any object, so the
// source's own index would be stored and loaded again around each one. Nothing
// else may draw from the source while a cursor is open; it gives the index
// back when it closes.
struct draw_cursor {
    explicit draw_cursor(random_source& random) : random(random), next(random.next) {}
    ~draw_cursor() { random.next = next; }
    draw_cursor(const draw_cursor&) = delete;
    draw_cursor& operator=(const draw_cursor&) = delete;

    std::uint32_t operator()() {
        if (next == random_source::END) {
            refill_random(random);
            next = random.next;
        }
        return random.values[next++] >> 1;
    }

    // How many draws can be looked at ahead, and the one i places ahead.
    int at_hand() const { return random_source::END - next; }
    std::uint32_t peek(int i) const { return random.values[next + i] >> 1; }
    void skip(int n) { next += n; }

    random_source& random;
    int next;
};
