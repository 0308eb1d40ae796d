// The built program, end to end: arguments, statuses, messages and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "program.hpp"
#include "support.hpp"

namespace {

// Runs the built program through run_program and checks its status or signal, its standard error
// and its output against literal text, golden files or another run. Most tests walk a table of
// cases in one loop and add a label to each expectation, so a failure names its case. The options
// given to run_program choose where the output goes, how much of it is read and which environment
// the program sees. LARGE_OUTPUTS and ENDLESS_OUTPUTS are shared by the tests of pipes and write
// errors: the first end by themselves, the second must be stopped from outside.
const std::string USAGE =
    "Usage: mockseqs fasta|fastq reads length\n"
    "       mockseqs vcf chromosomes lines_per_chromosome samples\n"
    "       mockseqs sam chromosomes lines_per_chromosome length\n";

std::string unsupported(const std::string& keyword) { return "mockseqs: " + keyword + ": Unsupported format.\n"; }

// One command line and what it must give; name serves only to label a failure.
struct argument_case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string err;
};

// The rows also fix the order of the checks. A lone word gives the usage and 64 even when the
// keyword is unknown, as with bam. From two arguments on, an unknown keyword gives 69 before its
// counts are looked at, so bcf with three counts is not a usage error.
TEST(CommandLine, ArgumentErrorsWriteOnlyTheirMessage) {
    const argument_case cases[] = {
        {"no arguments", {}, 64, USAGE},
        {"a lone keyword", {"fasta"}, 64, USAGE},
        {"a lone unknown keyword", {"bam"}, 64, USAGE},
        {"unknown keyword", {"bam", "1"}, 69, unsupported("bam")},
        {"unknown keyword, many counts", {"bcf", "1", "2", "3"}, 69, unsupported("bcf")},
        {"keywords are case-sensitive", {"FASTA", "1", "1"}, 69, unsupported("FASTA")},
        {"empty keyword", {"", "1"}, 69, unsupported("")},
        {"fasta with one count", {"fasta", "1"}, 64, USAGE},
        {"fasta with three counts", {"fasta", "1", "2", "3"}, 64, USAGE},
        {"fastq with one count", {"fastq", "1"}, 64, USAGE},
        {"vcf with two counts", {"vcf", "1", "1"}, 64, USAGE},
        {"vcf with four counts", {"vcf", "1", "1", "1", "1"}, 64, USAGE},
        {"sam with two counts", {"sam", "1", "1"}, 64, USAGE},
        {"sam with four counts", {"sam", "1", "1", "1", "1"}, 64, USAGE},
        {"trailing letter", {"fasta", "1", "12x"}, 64, USAGE},
        {"trailing space", {"fastq", "1 ", "12"}, 64, USAGE},
        {"lone space", {"fasta", " ", "1"}, 64, USAGE},
        {"lone sign", {"fasta", "1", "+"}, 64, USAGE},
        {"hexadecimal", {"fasta", "0x10", "1"}, 64, USAGE},
        {"vcf bad first count", {"vcf", "x", "1", "1"}, 64, USAGE},
        {"vcf bad last count", {"vcf", "1", "1", "1x"}, 64, USAGE},
        {"sam bad middle count", {"sam", "1", "-", "1"}, 64, USAGE},
        {"sam bad last count", {"sam", "1", "1", "1.5"}, 64, USAGE},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// The counterpart of the malformed counts above: a space or a plus in front of the digits is
// accepted, while the same characters behind them or alone are not. So \" 2\" and \"+0\" make two
// reads of length 0, and each read still gets its empty line of letters.
TEST(CommandLine, UnusualCountsThatAreValid) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {"no reads", {"fasta", "0", "100"}, ""},
        {"empty read count", {"fastq", "", "100"}, ""},
        {"empty length", {"fasta", "1", ""}, ">mockseqs0\n\n"},
        {"leading space and plus", {"fasta", " 2", "+0"}, ">mockseqs0\n\n>mockseqs1\n\n"},
        {"length 0 FASTQ", {"fastq", "2", "0"}, "@mockseqs0\n\n+mockseqs0\n\n@mockseqs1\n\n+mockseqs1\n\n"},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
    }
}

// A failed ASSERT returns from this helper only. The golden comparison is then skipped, but the
// calls after it in the test still run.
void expect_golden_run(const std::vector<std::string>& arguments, const std::string& file) {
    program_run run = run_program(arguments);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    expect_golden(run.out, file);
}

TEST(Golden, FastaAndFastq) {
    expect_golden_run({"fastq", "2", "12"}, "fastq_2_12.fastq");
    expect_golden_run({"fasta", "3", "20"}, "fasta_3_20.fasta");
    expect_golden_run({"fastq", "3", "5"}, "fastq_3_5.fastq");
    expect_golden_run({"fastq", "4", "3"}, "fastq_4_3.fastq");
}

TEST(Golden, TheOverviewLayoutOfFastq212) {
    program_run run = run_program({"fastq", "2", "12"});
    std::istringstream lines(run.out);
    std::string line;
    // Two reads of four lines each. A null entry stands for a line of letters or qualities, of
    // which only the length is checked.
    const char* names[] = {"@mockseqs0", nullptr, "+mockseqs0", nullptr, "@mockseqs1", nullptr, "+mockseqs1", nullptr};
    int count = 0;
    while (std::getline(lines, line)) {
        // Stops before names is indexed past its eight entries; the check after the loop catches
        // too few lines.
        ASSERT_LT(count, 8);
        if (names[count]) {
            EXPECT_EQ(line, names[count]);
        } else {
            EXPECT_EQ(line.size(), 12u) << "line " << count;
        }
        ++count;
    }
    EXPECT_EQ(count, 8);
}

TEST(Sam, ReferenceLengthWrapsIn64Bits) {
    // 18446744073709552 * 1000 is 2^64 + 384; the reads that follow are endless.
    program_run run = run_program({"sam", "1", "18446744073709552", "0"},
                                  {.where = standard_output::pipe_read_then_closed, .pipe_bytes = 54});
    // The 54 bytes read are the @HD line (25), the @SQ line (19) and the first name with its tab
    // (10), so the text ends exactly there.
    EXPECT_EQ(run.out, "@HD\tVN:1.6\tSO:coordinate\n@SQ\tSN:chr1\tLN:384\nmockseqs1\t");
}

// The chromosome and sample counts are taken modulo 2^32: at 2^32 - 1, 2^32 and 2^32 + 1.
TEST(Reductions, At32BitEdges) {
    // The columns that stand in each header. FORMAT and the sample names follow only in the rows
    // whose sample count is not 0 after the reduction: 4294967296 samples leave the bare columns,
    // and 4294967297 leave sample1 alone.
    const std::string vcf_columns = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO";
    const struct {
        std::vector<std::string> arguments;
        std::size_t bytes;          // read this much of an endless output, or 0 for all of it
        std::vector<std::string> line_starts;  // the lines begin so, and there are no more (when read whole)
    } cases[] = {
        {{"vcf", "4294967295", "1", "0"}, 400, {"##", "##", vcf_columns + "\n", "chr1\t", "chr2\t", "chr3\t"}},
        {{"vcf", "4294967296", "1", "0"}, 0, {"##", "##", vcf_columns + "\n"}},
        {{"vcf", "4294967297", "1", "0"}, 0, {"##", "##", vcf_columns + "\n", "chr1\t"}},
        {{"vcf", "1", "1", "4294967295"}, 200, {"##", "##", vcf_columns + "\tFORMAT\tsample1\tsample2\tsample3\t"}},
        {{"vcf", "1", "1", "4294967296"}, 0, {"##", "##", vcf_columns + "\n", "chr1\t"}},
        {{"vcf", "1", "1", "4294967297"}, 0, {"##", "##", vcf_columns + "\tFORMAT\tsample1\n", "chr1\t"}},
        {{"sam", "4294967295", "0", "1"}, 200, {"@HD", "@SQ\tSN:chr1\tLN:0\n", "@SQ\tSN:chr2\tLN:0\n"}},
        {{"sam", "4294967296", "1", "1"}, 0, {"@HD"}},
        {{"sam", "4294967297", "1", "1"}, 0, {"@HD", "@SQ\tSN:chr1\tLN:1000\n", "mockseqs1\t16\tchr1\t"}},
    };
    for (const auto& c : cases) {
        std::string name = c.arguments[0] + " " + c.arguments[1] + " " + c.arguments[2] + " " + c.arguments[3];
        // Near 2^32 the output is too long to read whole, so the reader takes c.bytes and closes
        // the pipe. The counts that reduce to 0 or 1 run to their end.
        program_run run = c.bytes ? run_program(c.arguments, {.where = standard_output::pipe_read_then_closed,
                                                               .pipe_bytes = c.bytes})
                                  : run_program(c.arguments);
        std::istringstream text(run.out);
        std::string line;
        std::size_t count = 0;
        while (std::getline(text, line)) {
            // getline drops the newline. It is put back unless the text ended without one, so a
            // row ending in a newline checks the whole line and a line cut off by the byte limit
            // gets none.
            if (!text.eof()) line += '\n';
            if (count < c.line_starts.size()) {
                const std::string& start = c.line_starts[count];
                // Both sides are cut to the shorter length, so a last line broken off by the byte
                // limit is compared only as far as it goes. A complete line that is too short
                // still fails, because its restored newline meets another character.
                EXPECT_EQ(line.substr(0, start.size()), start.substr(0, line.size())) << name << ", line " << count;
            }
            ++count;
        }
        // A run whose reader left early has no status worth checking, and its last lines depend on
        // the byte limit, so only a least number of lines is asked for.
        if (c.bytes == 0) {
            EXPECT_EQ(run.status, 0) << name;
            EXPECT_EQ(count, c.line_starts.size()) << name;
        } else {
            EXPECT_GE(count, c.line_starts.size()) << name;
        }
    }
}

TEST(Reproducible, TwoRunsGiveTheSameBytes) {
    for (const char* format : {"fasta", "fastq"}) {
        program_run first = run_program({format, "3000", "151"});
        program_run second = run_program({format, "3000", "151"});
        EXPECT_EQ(first.status, 0);
        // The letters alone make 3000 * 151 = 453000 bytes, so two empty or broken-off outputs
        // cannot pass as equal.
        EXPECT_GT(first.out.size(), 3000u * 151);
        EXPECT_EQ(first.out, second.out) << format;
    }
}

// Without a seed, these formats take theirs from the clock's second, so the two runs are
// comparable only within one second.
TEST(Reproducible, SeededRunsInTheSameSecondGiveTheSameBytes) {
    for (const char* format : {"vcf", "sam"}) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::time_t before = std::time(nullptr);
            program_run first = run_program({format, "2", "500", "3"});
            program_run second = run_program({format, "2", "500", "3"});
            // The time was taken before the first run and is read again after the second. If it
            // moved, the runs may have had different seeds, and the pair is tried again.
            if (std::time(nullptr) != before) continue;
            EXPECT_EQ(first.out, second.out) << format;
            break;
        }
    }
}

// Through a pipe the program hands its pages to the pipe instead of copying
// them, where the system allows: the reader must see the bytes a file gets,
// also when it passes the pages on and reads them only much later.
TEST(PipeOutput, AReaderGetsTheBytesAFileGets) {
    const std::vector<std::vector<std::string>> cases = {
        {"fastq", "40000", "100"},   // many mappings of output pages
        {"fasta", "2", "3000000"},   // reads longer than the buffer
        {"fastq", "2", "600000"},    // qualities longer than the buffer
        {"fasta", "300000", "7"},    // short lines, windows ending anywhere
    };
    for (const auto& arguments : cases) {
        const std::string label = arguments[0] + " " + arguments[1] + " " + arguments[2];
        // The run with the default output is the reference for both kinds of pipe.
        program_run file = run_program(arguments);
        ASSERT_EQ(file.status, 0) << label;
        for (standard_output where : {standard_output::pipe, standard_output::pipe_passed_on}) {
            program_run run = run_program(arguments, {.where = where});
            EXPECT_EQ(run.status, 0) << label;
            // std::mismatch below walks file.out as far as run.out reaches, so the sizes must be
            // equal before it starts.
            ASSERT_EQ(run.out.size(), file.out.size()) << label;
            // Finds the position of the first difference, so that a failure does not print
            // megabytes of letters.
            auto differ = std::mismatch(run.out.begin(), run.out.end(), file.out.begin());
            EXPECT_TRUE(differ.first == run.out.end())
                << label << ": first difference at byte " << (differ.first - run.out.begin());
        }
    }
}

// Arguments for each format that write far more than one buffer.
const std::vector<std::vector<std::string>> LARGE_OUTPUTS = {
    {"fasta", "100000", "100"}, {"fastq", "100000", "100"}, {"vcf", "3", "100000", "5"}, {"sam", "3", "20000", "100"}};
// A count of -1 wraps to 2^64 - 1, the number that the fastq row writes out. No run gets through
// that many records, so these end only by a write error or a signal.
const std::vector<std::vector<std::string>> ENDLESS_OUTPUTS = {{"fasta", "-1", "100"},
                                                              {"fastq", "18446744073709551615", "100"},
                                                              {"vcf", "1", "-1", "3"},
                                                              {"sam", "1", "-1", "100"}};

// The full device refuses each write with ENOSPC, whose text ends the message; 74 is EX_IOERR.
TEST(WriteErrors, AFullDeviceGivesTheMessageAndStatus74) {
    for (const auto& arguments : LARGE_OUTPUTS) {
        program_run run = run_program(arguments, {.where = standard_output::full_device});
        EXPECT_EQ(run.status, 74) << arguments[0];
        EXPECT_EQ(run.err, "mockseqs: write error: No space left on device\n") << arguments[0];
    }
    // This output is only 96 bytes, two records of 11 + 13 + 11 + 13, and stays in the buffer
    // until the end. The error must therefore also be noticed by the last write, after all records
    // are made.
    program_run small = run_program({"fastq", "2", "12"}, {.where = standard_output::full_device});
    EXPECT_EQ(small.status, 74) << "the final flush fails too";
    EXPECT_EQ(small.err, "mockseqs: write error: No space left on device\n");
}

TEST(WriteErrors, AClosedOutputGivesTheMessageAndStatus74) {
    for (const auto& arguments : LARGE_OUTPUTS) {
        program_run run = run_program(arguments, {.where = standard_output::closed});
        EXPECT_EQ(run.status, 74) << arguments[0];
        EXPECT_EQ(run.err, "mockseqs: write error: Bad file descriptor\n") << arguments[0];
    }
}

// A parent may leave its pipe non-blocking: the program waits for room
// instead of failing when the pipe is momentarily full.
TEST(OutputDescriptors, ANonBlockingPipeGetsEveryByte) {
    // The arguments are copied because a seed is put in front of them. Without it vcf and sam
    // would take the clock's second, and two runs could differ for that reason alone. The format
    // then stands at index 2, which the labels use.
    for (auto arguments : LARGE_OUTPUTS) {
        arguments.insert(arguments.begin(), {"--seed", "7"});
        program_run file = run_program(arguments);
        for (standard_output where : {standard_output::nonblocking_pipe, standard_output::nonblocking_pipe_slow}) {
            program_run run = run_program(arguments, {.where = where, .seconds = 120});
            EXPECT_EQ(run.status, 0) << arguments[2];
            EXPECT_EQ(run.err, "") << arguments[2];
            // Compared with == inside EXPECT_TRUE, so that a failure shows the two sizes and not
            // both outputs.
            EXPECT_TRUE(run.out == file.out) << arguments[2] << ": " << run.out.size() << " of " << file.out.size();
        }
    }
}

// The wrong end of a pipe, or a FIFO opened for reading, cannot be written:
// a write error at once, and whatever the pipe held is left to its reader.
TEST(OutputDescriptors, AReadOnlyDescriptorIsAWriteError) {
    const struct {
        const char* name;
        standard_output where;
    } cases[] = {
        {"read end, write end closed", standard_output::read_end_closed},
        {"read end, write end open", standard_output::read_end_open},
        {"read end holding data", standard_output::read_end_full},
        {"FIFO opened for reading", standard_output::fifo_read_only},
    };
    for (const auto& c : cases) {
        // One output small enough to be written only at the end and one of many buffers, so both
        // the last write and an early one meet the bad descriptor.
        for (const auto& arguments : {std::vector<std::string>{"fasta", "1", "10"}, LARGE_OUTPUTS[1]}) {
            // left_in_pipe is shared between runs. Clearing it keeps the bytes of an earlier run
            // from satisfying the check below.
            left_in_pipe.clear();
            program_run run = run_program(arguments, {.where = c.where, .seconds = 20});
            EXPECT_EQ(run.status, 74) << c.name << ", " << arguments[1];
            EXPECT_EQ(run.err, "mockseqs: write error: Bad file descriptor\n") << c.name;
            // Only this case puts data into the pipe beforehand. The program must fail without
            // consuming any of it.
            if (c.where == standard_output::read_end_full) {
                EXPECT_TRUE(left_in_pipe == FULL_PIPE_DATA) << c.name;
            }
        }
    }
}

// A descriptor that takes no bytes, by copy or by reference, is an error, not
// a reason to try again for ever.
TEST(OutputDescriptors, AWriteThatTakesNothingIsAWriteError) {
    // The preloaded library is found ahead of the C library. The ASan option keeps a sanitized
    // build from refusing to start because its runtime is not the first library loaded.
    const std::vector<std::string> preload = {"LD_PRELOAD=" MOCKSEQS_NO_PROGRESS_LIBRARY,
                                              "ASAN_OPTIONS=verify_asan_link_order=0"};
    for (standard_output where : {standard_output::captured, standard_output::pipe}) {
        // The short run meets the refusal in its last write, the endless one in the middle of its
        // work, where retrying a write of 0 bytes would never end.
        for (const auto& arguments : {std::vector<std::string>{"fastq", "2", "12"}, ENDLESS_OUTPUTS[0]}) {
            program_run run = run_program(arguments, {.where = where, .environment = preload, .seconds = 20});
            EXPECT_EQ(run.status, 74) << arguments[1];
            EXPECT_EQ(run.err, "mockseqs: write error: no progress: the output took 0 bytes\n") << arguments[1];
            EXPECT_EQ(run.out, "");
        }
    }
}

// A clock that cannot be read fails the run before anything is written; a
// seed given in either way needs no clock.
TEST(Clock, OneThatCannotBeReadIsAnError) {
    const std::vector<std::string> no_clock = {"LD_PRELOAD=" MOCKSEQS_NO_CLOCK_LIBRARY,
                                               "ASAN_OPTIONS=verify_asan_link_order=0"};
    // The last row asks for no records and no samples, yet must fail as well: the clock is needed
    // whatever the counts are.
    for (const auto& arguments : {std::vector<std::string>{"vcf", "2", "10", "3"}, std::vector<std::string>{"sam", "2", "10", "5"},
                                  std::vector<std::string>{"vcf", "1", "0", "0"}}) {
        program_run run = run_program(arguments, {.environment = no_clock});
        // 71 is EX_OSERR, which sets a clock failure apart from the write errors with 74. The text
        // after the colon is that of EOVERFLOW.
        EXPECT_EQ(run.status, 71) << arguments[0];
        EXPECT_EQ(run.err, "mockseqs: cannot read the clock: Value too large for defined data type\n");
        EXPECT_EQ(run.out, "");
    }
    // Both runs below keep the failing clock. One gets its seed from SOURCE_DATE_EPOCH and the
    // other from --seed, and the same number must give the same bytes.
    std::vector<std::string> seeded = no_clock;
    seeded.push_back("SOURCE_DATE_EPOCH=1704067200");
    EXPECT_EQ(run_program({"vcf", "2", "3", "2"}, {.environment = seeded}).out,
              run_program({"--seed", "1704067200", "vcf", "2", "3", "2"}, {.environment = no_clock}).out);
    // The plain reads take no seed from the clock, so fastq succeeds without one.
    EXPECT_EQ(run_program({"fastq", "2", "12"}, {.environment = no_clock}).status, 0);
}

// The clock is read once, before anything is written: one that fails after
// its first reading still gives the bytes of that second, however long the
// header before the records.
TEST(Clock, ItIsReadOnceBeforeAnythingIsWritten) {
    // This library lets the first reading succeed and fails the later ones. A program that read
    // the clock again after a long header would fail here or give other bytes.
    const std::vector<std::string> once = {"LD_PRELOAD=" MOCKSEQS_CLOCK_ONCE_LIBRARY,
                                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const struct {
        std::vector<std::string> arguments;
        const char* golden;  // or the run with --seed 1704067200 in front
    } cases[] = {
        {{"vcf", "2", "3", "2"}, "vcf_2_3_2_at_1704067200.vcf"},
        {{"sam", "2", "3", "10"}, "sam_2_3_10_at_1704067200.sam"},
        {{"--strict", "vcf", "200000", "1", "1"}, nullptr},  // 7 MB of contig lines
        {{"sam", "200000", "1", "5"}, nullptr},              // 5 MB of references
    };
    for (const auto& c : cases) {
        const std::string label = c.arguments[0] + " " + c.arguments[1];
        program_run run = run_program(c.arguments, {.environment = once});
        EXPECT_EQ(run.status, 0) << label;
        EXPECT_EQ(run.err, "") << label;
        // The first reading stands for second 1704067200, so both branches expect that seed: the
        // short outputs from a golden file, the long ones from a run that is given the seed and
        // has the ordinary clock.
        if (c.golden != nullptr) {
            expect_golden(run.out, c.golden);
        } else {
            std::vector<std::string> seeded = c.arguments;
            seeded.insert(seeded.begin(), {"--seed", "1704067200"});
            EXPECT_TRUE(run.out == run_program(seeded).out) << label << ": " << run.out.size() << " bytes";
        }
    }
}

// Nothing is printed because the signal ends the program inside the write, before it could report
// an error. The 10 bytes are what the reader takes when pipe_bytes is not given.
TEST(WriteErrors, AReaderThatGoesAwayEndsTheProgramQuietlyBySigpipe) {
    for (const auto& arguments : ENDLESS_OUTPUTS) {
        program_run run = run_program(arguments, {.where = standard_output::pipe_read_then_closed});
        EXPECT_EQ(run.signal, SIGPIPE) << arguments[0];
        EXPECT_EQ(run.err, "") << arguments[0];
        EXPECT_EQ(run.out.size(), 10u) << arguments[0];
    }
}

// With the signal ignored, the same write returns EPIPE instead, and the program has to report it
// and stop by itself.
TEST(WriteErrors, WithSigpipeIgnoredAGoneReaderIsAWriteError) {
    for (const auto& arguments : ENDLESS_OUTPUTS) {
        program_run run =
            run_program(arguments, {.where = standard_output::pipe_read_then_closed, .ignore_sigpipe = true});
        EXPECT_EQ(run.status, 74) << arguments[0];
        EXPECT_EQ(run.err, "mockseqs: write error: Broken pipe\n") << arguments[0];
    }
}

// How many threads the program runs while it hands pages to a pipe: two where
// the helper takes the handing over off the thread that makes the bytes.
int threads_handing_pages() {
    if (!helper_can_run()) return 1;
    // The file lists the modes with the active one in brackets, as in \"always [madvise] never\".
    // The search therefore includes the brackets, since the bare word also stands there when
    // another mode is active. A system without the file gives an empty text and counts as one
    // thread.
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
    return modes.empty() || modes.find("[never]") != std::string::npos ? 1 : 2;
}

// A reader that goes away after many mappings have gone through the pipe,
// while the helper is handing them over: the program still ends quietly by
// SIGPIPE, or with SIGPIPE ignored reports the write error once.
TEST(WriteErrors, AReaderThatGoesAwayWhileTheHelperRuns) {
    // 20 << 20 is 20971520 bytes, ten times the 2 MiB of one mapping, so the pipe breaks well
    // after the first mappings have been handed over.
    constexpr std::size_t READ = 20 << 20;
    for (const auto& arguments : ENDLESS_OUTPUTS) {
        for (bool ignore_sigpipe : {false, true}) {
            program_run run = run_program(arguments, {.where = standard_output::pipe_read_then_closed,
                                                      .ignore_sigpipe = ignore_sigpipe,
                                                      .pipe_bytes = READ,
                                                      .seconds = 60});
            const std::string label = arguments[0] + (ignore_sigpipe ? ", SIGPIPE ignored" : "");
            EXPECT_EQ(run.out.size(), READ) << label;
            // Shows that the helper was running when the reader left, where the system allows one;
            // otherwise the run would only repeat the simpler tests above.
            EXPECT_EQ(run.threads, threads_handing_pages()) << label;
            if (ignore_sigpipe) {
                EXPECT_EQ(run.status, 74) << label;
                EXPECT_EQ(run.err, "mockseqs: write error: Broken pipe\n") << label;
            } else {
                EXPECT_EQ(run.signal, SIGPIPE) << label;
                EXPECT_EQ(run.err, "") << label;
            }
        }
    }
}

// Memory does not grow with the counts, also through a pipe, where the
// window moves through huge pages: at most two 2 MiB mappings are alive
// beside the rest of the program.
TEST(PipeOutput, MemoryStaysFlatInTheCounts) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own memory would be measured";
#else
    // The first two cases differ only in the number of reads, tenfold. The third makes a single
    // read of 200 million letters, so that neither many records nor a long one may be gathered in
    // memory.
    const std::vector<std::vector<std::string>> cases = {
        {"fastq", "100000", "100"}, {"fastq", "1000000", "100"}, {"fasta", "1", "200000000"}};
    std::vector<long> peaks;
    for (const auto& arguments : cases) {
        program_run run = run_program(arguments, {.where = standard_output::pipe, .seconds = 120});
        ASSERT_EQ(run.status, 0) << arguments[1];
        // The limit is 7168 KiB, while the second case alone writes more than 200 MB.
        EXPECT_LT(run.max_rss_kib, 7 * 1024) << arguments[0] << " " << arguments[1] << " " << arguments[2];
        peaks.push_back(run.max_rss_kib);
    }
    // Compares the peaks of the two fastq runs: ten times the reads may move the peak by less than
    // 1 MiB in either direction.
    EXPECT_LT(std::abs(peaks[1] - peaks[0]), 1024) << peaks[0] << " KiB against " << peaks[1];
#endif
}

TEST(WriteErrors, SuccessWritesNothingToStandardError) {
    for (const auto& arguments : LARGE_OUTPUTS) {
        program_run run = run_program(arguments);
        EXPECT_EQ(run.status, 0) << arguments[0];
        EXPECT_EQ(run.err, "") << arguments[0];
        // A final newline shows that the last line was written out in full, beyond what the status
        // says.
        EXPECT_EQ(run.out.back(), '\n') << arguments[0];
    }
}

}  // namespace
