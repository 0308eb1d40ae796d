// Runs that write a great deal, kept out of the sanitizer build's test run.
#include <gtest/gtest.h>

#include "program.hpp"

namespace {

TEST(ChromosomeLoops, EndAfterChromosome4294967295) {
    // 2^32 - 1 "@SQ" lines, about 110 GB: the run ends only if the loop does
    // not wrap round to chromosome 0.
    program_run run = run_program({"sam", "4294967295", "0", "1"}, {.where = standard_output::null_device});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

}  // namespace
