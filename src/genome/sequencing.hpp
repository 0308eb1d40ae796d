#pragma once

// What the sequencer makes of a read: a Phred quality for every letter, and
// letters read wrong with the chance their quality says, 10^(-Q/10).
// Qualities fall along the read, from the top quality at its first letter
// to 8 less at its last on a curve (x^2 for the place x from 0 to 1), each
// letter's quality then 2 less to 2 more at random, and kept between 2 and
// 41. The top quality is the one whose mean chance of a wrong letter is
// closest to the error rate asked for; with an error rate of 0 the
// qualities are those of 0.001 and no letter is wrong.

#include <cstdint>

struct quality_model {
    static constexpr std::uint64_t MAX_READ_LENGTH = 100000;

    std::uint64_t read_length = 0;
    bool errors = false;
    int top_tenths = 0;  // the top quality, in tenths
    // For each block of 16 letters, the chance of its lowest quality in 2^-32,
    // less one: the most a letter's 32 bits may be where it is read wrong.
    std::uint32_t wrong_at_most[MAX_READ_LENGTH / 16 + 1] = {};
    // Whether a quality of the block, 2 less to 2 more than its curve, may
    // fall outside 2 to 41.
    bool clamped[MAX_READ_LENGTH / 16 + 1] = {};
    std::uint8_t curve[MAX_READ_LENGTH + 8] = {};  // each letter's quality before its chance
    // The same as text, 2 less, as 16-bit words in blocks of 16 in the order
    // 0-3, 8-11, 4-7, 12-15.
    std::uint16_t curve_words[MAX_READ_LENGTH + 16] = {};
};

void make_quality_model(quality_model& model, double error_rate, std::uint64_t read_length);

// Reads the read_length letters at letters as the sequencer does, with the
// draws of key: writes their qualities in Phred+33 and changes those read
// wrong to one of the other three. Up to 8 bytes past the qualities may be
// stored, and are overwritten by what follows.
void sequence_read(const quality_model& model, std::uint64_t key, char* letters, char* qualities);

// The same, a letter at a time, as processors without AVX2 read it.
void sequence_read_one_by_one(const quality_model& model, std::uint64_t key, char* letters, char* qualities);
