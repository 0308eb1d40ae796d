// Records made by several threads: the one stream one thread writes, byte for
// byte, whatever the number of threads, the shard, the options and where the
// output goes; bad values and write errors as with one thread.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program.hpp"
#include "support.hpp"

namespace {

// Checks that the number of threads never shows in the output. A run without --threads gives the
// reference bytes, with_threads puts the option in front of the same command, and the two results
// must be equal in a file, through a pipe and in the second mates' file. The remaining tests cover
// the accepted range of the option and how a run with eight threads ends when its output fails.
std::vector<std::string> with_threads(unsigned threads, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--threads", std::to_string(threads)});
    return arguments;
}

TEST(Threads, TheSameBytesWhateverTheirNumber) {
    // Options tried on the shapes that make reads; reference and variants run without them.
    const std::vector<std::string> library = {"--adapters", "truseq", "--duplicates", "0.2", "--n-rate", "0.01",
                                              "--quality-bins", "8", "--indel-error-rate", "0.002"};
    const std::vector<std::vector<std::string>> shapes = {
        {"--paired", "reads", "3", "1000000", "30000", "150"},
        {"reads", "3", "1000000", "30000", "101"},
        {"--mate", "2", "--variant-rate", "0.01", "reads", "2", "100000", "20000", "70"},
        {"--paired", "alignments", "3", "1000000", "30000", "150"},
        {"--variant-rate", "0.02", "--indel-fraction", "0.5", "alignments", "3", "100000", "20000", "90"},
        {"reference", "3", "200000"},
        {"variants", "3", "200000", "4"},
    };
    // Taken by value because the second pass below puts the library options in front of it. The 7
    // shapes, 5 of them also with the library, and 2 shards give 24 reference runs, each followed
    // by 8 threaded ones: 216 runs of the program, worth knowing before adding a shape.
    for (std::vector<std::string> shape : shapes) {
        for (bool with_library : {false, true}) {
            if (with_library) {
                // Has to come before the insertion, after which shape[0] is "--adapters" and no
                // longer the command.
                if (shape[0] == "reference" || shape[0] == "variants") continue;
                shape.insert(shape.begin(), library.begin(), library.end());
            }
            for (const char* shard : {"1/1", "2/3"}) {
                std::vector<std::string> command = shape;
                command.insert(command.begin(), {"--shard", shard});
                const program_run one = run_program(command);
                ASSERT_EQ(one.status, 0) << one.err;
                // Without this, two empty outputs would pass as equal.
                ASSERT_FALSE(one.out.empty());
                for (unsigned threads : {2u, 3u, 8u, 17u}) {
                    const std::string label = std::to_string(threads) + " " + shard + " " + shape[0] + " " + shape.back();
                    const program_run file = run_program(with_threads(threads, command));
                    EXPECT_EQ(file.status, 0) << label;
                    EXPECT_EQ(file.err, "") << label;
                    // Compared inside EXPECT_TRUE so that a mismatch prints the label and not
                    // megabytes of records.
                    EXPECT_TRUE(file.out == one.out) << label;
                    const program_run piped = run_program(with_threads(threads, command), {.where = standard_output::pipe});
                    EXPECT_TRUE(piped.out == one.out) << label << " through a pipe";
                }
            }
        }
    }
}

TEST(Threads, BothMatesFilesAsOneThreadWritesThem) {
    scratch directory;
    const std::string r2 = directory / "r2.fq";
    const std::vector<std::string> command = {"--paired", "--mate2", r2, "--n-rate", "0.01", "reads", "2", "500000", "40000", "150"};
    const program_run one = run_program(command);
    ASSERT_EQ(one.status, 0) << one.err;
    // Read before the loop, because the threaded runs write to the same path. The scratch
    // directory has to live until the last comparison, as its destructor deletes the file.
    const std::string second = file_bytes(r2);
    ASSERT_FALSE(second.empty());
    for (unsigned threads : {2u, 5u, 16u}) {
        const program_run many = run_program(with_threads(threads, command));
        EXPECT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(many.out == one.out) << threads;
        EXPECT_TRUE(file_bytes(r2) == second) << threads;
    }
}

TEST(Threads, BadCountsAreUsageErrorsNamingTheOption) {
    // 0 and 257 lie just outside the range; the others are not whole numbers, have a sign or carry
    // trailing text. The message quotes the value as given, even when empty.
    for (std::string value : {"0", "257", "x", "", "-1", "4x"}) {
        const program_run run = run_program({"--threads", value, "reads", "1", "1000", "10", "100"});
        EXPECT_EQ(run.status, 64) << value;
        EXPECT_EQ(run.err, "mockseqs: --threads: not a whole number from 1 to 256: '" + value + "'\n" + GENOME_USAGE) << value;
        EXPECT_EQ(run.out, "");
    }
    // The top of the range is accepted, here with far more threads than the 10 reads.
    EXPECT_EQ(run_program({"--threads", "256", "reads", "1", "1000", "10", "100"}).status, 0);
    // The program line is the same whatever the threads.
    EXPECT_EQ(run_program({"--threads=4", "--header-only", "alignments", "1", "1000", "10", "100"}).out,
              run_program({"--header-only", "alignments", "1", "1000", "10", "100"}).out);
}

TEST(Threads, AWriteErrorEndsThemAllWithOneMessage) {
    for (const std::string keyword : {"reads", "alignments"}) {
        // The output is large, so the failure comes while there is still much to write. Comparing
        // the whole error text also rules out a second message from another thread.
        const std::vector<std::string> command = with_threads(8, {"--paired", keyword, "3", "1000000", "300000", "150"});
        const program_run full = run_program(command, {.where = standard_output::full_device});
        EXPECT_EQ(full.status, 74) << keyword;
        EXPECT_EQ(full.err, "mockseqs: write error: No space left on device\n") << keyword;
        const program_run gone = run_program(command, {.where = standard_output::pipe_read_then_closed});
        // With the default disposition the signal ends the process inside the write, so there is
        // no exit status to check and no message.
        EXPECT_EQ(gone.signal, SIGPIPE) << keyword;
        EXPECT_EQ(gone.err, "") << keyword;
        // With SIGPIPE ignored the write fails with EPIPE instead, and the program reports it and
        // exits with 74, as it does for the full device.
        const program_run ignored =
            run_program(command, {.where = standard_output::pipe_read_then_closed, .ignore_sigpipe = true});
        EXPECT_EQ(ignored.status, 74) << keyword;
        EXPECT_EQ(ignored.err, "mockseqs: write error: Broken pipe\n") << keyword;
    }
}

}  // namespace
