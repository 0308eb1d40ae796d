// The count rule against strtoul: same value, same verdict.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "cli/values.hpp"

namespace {

// Parses one argument with both functions and compares the verdict first, then the value. strtoul
// is the reference, so the expected numbers come from the C library; where both reject, the count
// is not compared.
void expect_like_strtoul(const std::string& argument) {
    char* end;
    unsigned long expected = std::strtoul(argument.c_str(), &end, 10);
    // The whole string must be consumed. An empty argument passes, since end already points at the
    // terminator and the value is 0; a lone space fails, because without digits strtoul sets end
    // back to the start.
    bool expected_valid = *end == '\0';
    // A start value that none of the inputs denotes, so a parse that accepts but writes nothing
    // shows up as a wrong count.
    std::uint64_t count = 12345;
    bool valid = parse_count(argument.c_str(), count);
    EXPECT_EQ(valid, expected_valid) << "argument \"" << argument << "\"";
    if (expected_valid) {
        EXPECT_EQ(count, expected) << "argument \"" << argument << "\"";
    }
}

TEST(CountRule, EdgeInputsAgreeWithStrtoul) {
    for (const char* argument :
         {"", "0", "7", "12", "007", " 12", "\t\n\v\f\r 7", "+5", "-1", "-0", "+0", "--1", "+-1", "-+1", "+ 1",
          "18446744073709551615", "18446744073709551616", "99999999999999999999999999", "-18446744073709551615",
          "-18446744073709551616", "12x", "12 ", " ", "+", "-", "\t", "0x10", "1e3", "1.5", "1,000", "x12",
          "\xd9\xa3", "4294967296", "4294967297", " +4294967295", "-4294967295"})
        expect_like_strtoul(argument);
}

// Expected values written out by hand, so this table holds without strtoul: a minus sign wraps
// modulo 2^64 and an overflowing number stops at the maximum. The count in a rejected row is a
// filler and is not compared.
TEST(CountRule, ConsequencesTheUserSees) {
    struct {
        const char* argument;
        bool valid;
        std::uint64_t count;
    } cases[] = {
        {"", true, 0},
        {" 12", true, 12},
        {"+12", true, 12},
        {"-1", true, UINT64_MAX},
        {"-2", true, UINT64_MAX - 1},
        {"18446744073709551616", true, UINT64_MAX},
        {"12x", false, 0},
        {"12 ", false, 0},
        {" ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : cases) {
        std::uint64_t count = 0;
        EXPECT_EQ(parse_count(c.argument, count), c.valid) << "\"" << c.argument << "\"";
        if (c.valid) {
            EXPECT_EQ(count, c.count) << "\"" << c.argument << "\"";
        }
    }
}

TEST(CountRule, BoundariesAroundEveryPowerOfTwo) {
    for (int bit = 0; bit < 64; ++bit) {
        std::uint64_t power = std::uint64_t{1} << bit;
        // At bit 0 these are 0, 1 and 2; at bit 63 the largest is 2^63 + 1, so the sum does not
        // overflow.
        for (std::uint64_t value : {power - 1, power, power + 1}) {
            std::string digits = std::to_string(value);
            expect_like_strtoul(digits);
            expect_like_strtoul("-" + digits);
            expect_like_strtoul(digits + "!");
            expect_like_strtoul(" " + digits);
        }
    }
}

TEST(CountRule, GeneratedArgumentsAgreeWithStrtoul) {
    // Pieces that the conversion treats differently: every white space that
    // isspace accepts, signs, digits, letters, and long runs of digits.
    const std::string pieces[] = {" ", "\t", "\n", "\v", "\f", "\r", "+", "-", "0", "1", "9", "42",
                                  "18446744073709551615", "18446744073709551616", "4294967296",
                                  "99999999999999999999", "00000000000000000000001", "x", "e", "Z", ".", "_", "\xa0"};
    std::mt19937 generator(20261218);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Length 0 gives the empty argument, which counts as valid.
    std::uniform_int_distribution<int> length(0, 6);
    int valid = 0;
    for (int i = 0; i < 50000; ++i) {
        std::string argument;
        for (int n = length(generator); n > 0; --n) argument += pieces[pick(generator)];
        char* end;
        unsigned long expected = std::strtoul(argument.c_str(), &end, 10);
        bool expected_valid = *end == '\0';
        std::uint64_t count = 0;
        ASSERT_EQ(parse_count(argument.c_str(), count), expected_valid) << "argument \"" << argument << "\"";
        if (expected_valid) {
            ASSERT_EQ(count, expected) << "argument \"" << argument << "\"";
            ++valid;
        }
    }
    // Random pieces are often rejected, and agreement on rejections alone would say nothing about
    // values.
    EXPECT_GT(valid, 5000) << "too few valid arguments to tell anything";
}

}  // namespace
