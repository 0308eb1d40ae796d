// Both mates in one run (--mate2), a header in every part of alignments
// (--shard-header), and the header alone (--header-only).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program.hpp"
#include "support.hpp"

namespace {

// Runs mockseqs with chosen arguments and compares its status, standard output, standard error and
// the file of --mate2 with what is expected. Expected reads and headers are not stored but come
// from the program itself: mates are held against runs with --mate 1 and --mate 2, and headers and
// records against a whole run split by header_of and records_of. Mistakes are tables of arguments
// with the exact message, which may end in this usage or in GENOME_USAGE.
const std::string USAGE =
    "Usage: mockseqs fasta|fastq reads length\n"
    "       mockseqs vcf chromosomes lines_per_chromosome samples\n"
    "       mockseqs sam chromosomes lines_per_chromosome length\n";

// The options are taken by value, so the caller's list stays as it was. Calls nest:
// with(with(options, {"--mate", "1"}), shape) gives the options, then --mate 1, then the keyword
// and counts, and options must stand before the keyword.
std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& rest) {
    options.insert(options.end(), rest.begin(), rest.end());
    return options;
}

// The header lines of SAM or VCF text, and the rest.
std::string header_of(const std::string& text) {
    // Lines are picked by their first character wherever they stand, so a header line among the
    // records is found too. A SAM record whose read name began with # would also count as header,
    // so name prefixes used with this helper must not start with it.
    std::string header;
    for (const std::string& line : lines_of(text))
        if (line[0] == '@' || line[0] == '#') header += line + "\n";
    return header;
}
std::string records_of(const std::string& text) {
    // Takes exactly the lines that header_of leaves. An empty line lands here, since line[0] of an
    // empty std::string is the null character.
    std::string records;
    for (const std::string& line : lines_of(text))
        if (line[0] != '@' && line[0] != '#') records += line + "\n";
    return records;
}

// Mate 1 on standard output and mate 2 in the file are the --mate 1 and
// --mate 2 runs, byte for byte, also for a shard, through a pipe, and over a
// longer file that stood there before. Each mate is past one window.
TEST(Mate2, StandardOutputIsMate1AndTheFileMate2) {
    const std::vector<std::string> shape = {"reads", "2", "50000", "10000", "100"};
    const struct {
        std::vector<std::string> options;
        standard_output where;
    } cases[] = {
        {{}, standard_output::captured},
        {{"--shard", "2/3"}, standard_output::captured},
        {{"--sample", "0", "--error-rate", "0.01", "--seed", "9"}, standard_output::pipe},
        {{"--shard=3/3", "--genome-seed", "4"}, standard_output::pipe_passed_on},
    };
    scratch dir;
    for (const auto& c : cases) {
        const std::string name = c.options.empty() ? "no options" : c.options[0];
        const std::string first = output_of(with(with(c.options, {"--mate", "1"}), shape));
        const std::string second = output_of(with(with(c.options, {"--mate", "2"}), shape));
        // Output that fitted one window would not show whether the mates stay apart when windows
        // are written out, so the shape must stay large enough even for a third of the reads.
        ASSERT_GT(first.size(), 2 * output::CAPACITY) << name;
        {
            // The old file is three times as long as mate 2, so old bytes left at its end would
            // fail the comparison below. The stream is a temporary, closed when the statement
            // ends, so the bytes are in place before the program starts.
            std::ofstream(dir / "R2.fq") << std::string(3 * second.size(), 'z');
        }
        program_run run = run_program(with(with(c.options, {"--paired", "--mate2", dir / "R2.fq"}), shape), {.where = c.where});
        EXPECT_EQ(run.status, 0) << name;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_TRUE(run.out == first) << name;
        EXPECT_TRUE(file_bytes(dir / "R2.fq") == second) << name;
    }
}

TEST(Mate2, ErrorsNameItAndWriteNothing) {
    scratch dir;
    const std::string file = dir / "R2.fq";
    const std::vector<std::string> shape = {"reads", "1", "1000", "10", "100"};
    // An option given twice ends in USAGE even where the keyword is reads, while a --mate2 refused
    // for its keyword ends in GENOME_USAGE even for fastq.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } usage_errors[] = {
        {with({"--mate2", file}, shape), "mockseqs: --mate2: needs --paired\n" + GENOME_USAGE},
        {with({"--mate", "2", "--mate2", file}, shape), "mockseqs: --mate2: not with --mate\n" + GENOME_USAGE},
        {with({"--paired", "--mate", "1", "--mate2", file}, shape), "mockseqs: --mate2: not with --mate\n" + GENOME_USAGE},
        {{"--paired", "--mate2", file, "alignments", "1", "1000", "10", "100"},
         "mockseqs: --mate2: taken by reads only\n" + GENOME_USAGE},
        {{"--mate2", file, "variants", "1", "1000", "1"}, "mockseqs: --mate2: taken by reads only\n" + GENOME_USAGE},
        {{"--mate2", file, "fastq", "10", "100"},
         "mockseqs: --mate2: taken by the genome keywords only (reference, variants, reads, alignments)\n" + GENOME_USAGE},
        {with({"--paired", "--mate2="}, shape), "mockseqs: --mate2: needs a file\n" + GENOME_USAGE},
        {{"--paired", "--mate2"}, "mockseqs: --mate2: needs a value\n" + USAGE},
        {with({"--paired", "--mate2", file, "--mate2", file}, shape), "mockseqs: --mate2: given twice\n" + USAGE},
        // The counts are checked before the file is made.
        {{"--paired", "--mate2", file, "reads", "1", "1000", "10", "0"},
         "mockseqs: read_length: not 1 to 100000: '0'\n" + GENOME_USAGE},
    };
    for (const auto& c : usage_errors) {
        program_run run = run_program(c.arguments);
        EXPECT_EQ(run.status, 64) << c.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.err;
        // Nothing before this loop makes the file, so its absence shows that the mistake was found
        // before the file was opened. A row that made it would fail the rows after it too.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.err;
    }

    // A file that cannot be made: status 73, before anything is written.
    for (const auto& [path, why] : {std::pair<std::string, std::string>{dir / "no/R2.fq", "No such file or directory"},
                                    {dir.path, "Is a directory"}}) {
        // Mate 1 belongs on standard output, so empty output here shows that the file is opened
        // before any read is written.
        program_run run = run_program(with({"--paired", "--mate2", path}, shape));
        EXPECT_EQ(run.status, 73) << path;
        EXPECT_EQ(run.err, "mockseqs: " + path + ": cannot create: " + why + "\n");
        EXPECT_EQ(run.out, "") << path;
    }

    // A write error names the file it met, or none for standard output.
    const std::vector<std::string> long_run = {"--paired", "reads", "1", "10000", "20000", "100"};
    // Standard output is the null device, so only the file can fail and the message must name it;
    // the next run turns this round.
    program_run full_file = run_program(with({"--mate2", "/dev/full"}, long_run), {.where = standard_output::null_device});
    EXPECT_EQ(full_file.status, 74);
    EXPECT_EQ(full_file.err, "mockseqs: /dev/full: write error: No space left on device\n");
    program_run full_out = run_program(with({"--mate2", file}, long_run), {.where = standard_output::full_device});
    EXPECT_EQ(full_out.status, 74);
    EXPECT_EQ(full_out.err, "mockseqs: write error: No space left on device\n");
    // Where standard output is closed, the file does not take its place: it
    // holds mate 2, as far as it got.
    program_run closed = run_program(with({"--mate2", file}, long_run), {.where = standard_output::closed});
    EXPECT_EQ(closed.status, 74);
    EXPECT_EQ(closed.err, "mockseqs: write error: Bad file descriptor\n");
    const std::string got = file_bytes(file);
    // Compares got with as many bytes from the start of a --mate 2 run. A file cut short passes,
    // even an empty one; a differing byte or a file longer than mate 2 does not.
    EXPECT_EQ(output_of({"--mate", "2", "reads", "1", "10000", "20000", "100"}).compare(0, got.size(), got), 0);
}

// With --shard-header every part of alignments begins with the whole's
// header, program line and all; the records are the whole's. Without
// --shard it changes nothing, and reads, reference and variants ignore it.
TEST(ShardHeader, EveryPartBeginsWithTheWholesHeader) {
    for (std::vector<std::string> options : {std::vector<std::string>{}, {"--paired", "--variant-rate", "0.01"}}) {
        const std::vector<std::string> command = with(options, {"alignments", "2", "60000", "4000", "90"});
        const std::string whole = output_of(command);
        const std::string header = header_of(whole);
        ASSERT_NE(header.find("\n@PG\t"), std::string::npos);
        // Equal to the last byte, so the command line kept in the program line must leave
        // --shard-header out. The parts below ask the same of --shard.
        EXPECT_EQ(output_of(with({"--shard-header"}, command)), whole);
        for (int shards : {3, 7}) {
            std::string records;
            for (int shard = 1; shard <= shards; ++shard) {
                const std::string part =
                    output_of(with({"--shard-header", "--shard", std::to_string(shard) + "/" + std::to_string(shards)}, command));
                EXPECT_EQ(part.substr(0, header.size()), header) << shard << "/" << shards;
                // The line above sees only the start of the part. This one also collects header
                // lines further on, so a header written twice fails here.
                EXPECT_EQ(header_of(part), header) << shard << "/" << shards;
                records += records_of(part);
            }
            // A record lost, doubled or out of order between parts shows here. Neither 3 nor 7
            // divides the 4000 reads, so the parts cannot all hold equally many.
            EXPECT_TRUE(records == records_of(whole)) << shards << " " << options.size();
        }
    }
    // The option's name as another option's value is no option, and stays.
    EXPECT_NE(output_of({"--name-prefix", "--shard-header", "alignments", "1", "1000", "5", "10"})
                  .find("\tCL:mockseqs --name-prefix --shard-header alignments 1 1000 5 10\n"),
              std::string::npos);
    // Here --header-only stands twice: as the value of --name-prefix it stays in the program line,
    // and as an option after --seed 3 it is left out.
    EXPECT_NE(output_of({"--name-prefix", "--header-only", "--strict", "--seed", "3", "--header-only", "sam", "1", "2", "3"})
                  .find("\tCL:mockseqs --name-prefix --header-only --strict --seed 3 sam 1 2 3\n"),
              std::string::npos);
    for (std::vector<std::string> command : {std::vector<std::string>{"--paired", "--shard", "2/3", "reads", "2", "60000", "400", "90"},
                                             {"--shard", "2/3", "variants", "2", "60000", "2"},
                                             {"reference", "2", "1000"}})
        EXPECT_EQ(output_of(with({"--shard-header"}, command)), output_of(command)) << command[command.size() - 3];
}

// --header-only writes the header of the whole, the same whatever --shard
// says, with the counts checked as for the whole.
TEST(HeaderOnly, TheHeaderOfTheWholeAlone) {
    // Options and words are kept apart so that --header-only can go before the options or between
    // them and the keyword. Rows with 0 reads or 0 lines still have a header.
    const struct {
        std::vector<std::string> options, words;
    } commands[] = {
        {{"--paired"}, {"alignments", "3", "100000", "2000", "150"}},
        {{"--name-prefix", "r", "--sample", "2"}, {"alignments", "2", "1000", "0", "10"}},
        {{"--genome-seed", "5"}, {"variants", "3", "100000", "3"}},
        {{"--variant-rate", "0.01"}, {"variants", "2", "0", "0"}},
        {{"--seed", "5"}, {"vcf", "2", "3", "2"}},
        {{"--strict", "--seed", "5"}, {"vcf", "2", "3", "2"}},
        {{"--seed", "5"}, {"sam", "2", "3", "10"}},
        {{"--strict", "--seed", "5", "--name-prefix", "q"}, {"sam", "2", "3", "10"}},
        {{"--strict"}, {"vcf", "2", "0", "0"}},
    };
    for (const auto& c : commands) {
        const std::string header = header_of(output_of(with(c.options, c.words)));
        // With an empty header the comparisons below would pass for a program that writes nothing.
        ASSERT_FALSE(header.empty()) << c.words[0];
        // The option stands anywhere among the others.
        EXPECT_EQ(output_of(with(with({"--header-only"}, c.options), c.words)), header) << c.words[0];
        EXPECT_EQ(output_of(with(with(c.options, {"--header-only"}), c.words)), header) << c.words[0];
    }
    const std::vector<std::string> alignments = with(commands[0].options, commands[0].words);
    const std::string header = header_of(output_of(alignments));
    for (const char* shard : {"1/7", "3/7"}) {
        EXPECT_EQ(output_of(with({"--header-only", "--shard", shard}, alignments)), header) << shard;
        EXPECT_EQ(output_of(with({"--header-only", "--shard-header", "--shard", shard}, alignments)), header) << shard;
    }

    // Counts are checked although no record is written. 64100 reads on one chromosome of 1000
    // letters are 64.1 per letter, over the limit of 64 that 64000 would just meet.
    // 18446744073709551615 is 2^64 - 1 and still a 64-bit count, but the reference length worked
    // out from it does not fit.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } errors[] = {
        {{"--header-only", "fasta", "1", "10"}, "mockseqs: --header-only: fasta writes no header\n" + USAGE},
        {{"--header-only", "fastq", "1", "10"}, "mockseqs: --header-only: fastq writes no header\n" + USAGE},
        {{"--header-only", "reads", "1", "1000", "10", "100"}, "mockseqs: --header-only: reads writes no header\n" + GENOME_USAGE},
        {{"--header-only", "reference", "1", "1000"}, "mockseqs: --header-only: reference writes no header\n" + GENOME_USAGE},
        {{"--header-only=1", "vcf", "1", "1", "1"}, "mockseqs: --header-only: takes no value\n" + USAGE},
        {{"--header-only", "vcf", "1", "x", "1"}, USAGE},
        {{"--header-only", "alignments", "1", "1000", "64100", "100"},
         "mockseqs: reads: more than 64 fragments per letter of the genome to sort\n" + GENOME_USAGE},
        {{"--header-only", "--strict", "sam", "1", "18446744073709551615", "1"},
         "mockseqs: --strict: the reference length does not fit in 64 bits\n" + USAGE},
    };
    for (const auto& c : errors) {
        program_run run = run_program(c.arguments);
        EXPECT_EQ(run.status, 64) << c.arguments[1];
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "") << c.arguments[1];
    }
}

// The help names the options and the status of a file that cannot be made.
TEST(HeadersAndMates, InTheHelp) {
    const std::string help = output_of({"--help"});
    // The newline and two spaces tie each name to the start of a help line, and the space after an
    // option keeps a longer name from matching.
    for (const char* line : {"\n  --header-only ", "\n  --mate2 FILE ", "\n  --shard-header ", "\n  73  the file of --mate2"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
}

}  // namespace
