// Options before the format keyword: seeds, SOURCE_DATE_EPOCH, read-name
// prefixes, help and version, and every way to get one wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.hpp"
#include "support.hpp"

namespace {

// Checks what mockseqs does with the options before its keyword and with SOURCE_DATE_EPOCH.
// Mistakes are tables of arguments with the exact status and message, and nothing may reach
// standard output. Seeds are checked by comparing runs: --seed against the same command run in
// process at a fixed clock, then SOURCE_DATE_EPOCH against --seed, while golden files tie some of
// these runs to stored bytes. Name prefixes are checked by renaming the output of a plain run and
// comparing it with a run that was given the prefix.
const std::string USAGE =
    "Usage: mockseqs fasta|fastq reads length\n"
    "       mockseqs vcf chromosomes lines_per_chromosome samples\n"
    "       mockseqs sam chromosomes lines_per_chromosome length\n";

// Goes into the expected messages below. From ! to ~ is printable ASCII without the space. Both
// sides of the length limit are tested: 201 characters are refused in the first test, and 200 are
// accepted in the NamePrefix test.
const std::string PREFIX_RULE = "not 1 to 200 characters from ! to ~ except @";

// Keeps the options first, as the program refuses them after the keyword. The list is a copy, so
// one command can be joined to many sets of options.
std::vector<std::string> with(std::vector<std::string> options, const std::vector<std::string>& arguments) {
    options.insert(options.end(), arguments.begin(), arguments.end());
    return options;
}

// Read in binary, so the comparison is byte for byte. A file that cannot be opened gives an empty
// string rather than an error here, and the test then fails where it compares the program's output
// with it.
std::string golden(const std::string& file) {
    std::ifstream in(std::string(MOCKSEQS_GOLDEN_DIR) + "/" + file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(Options, MistakesGiveTheirLineThenTheUsage) {
    // The first lines leave out the leading "mockseqs: ", which the loop adds. A refused value is
    // quoted, so an empty one shows as '' and a trailing space stays visible, as in '12 '. Giving
    // an option twice is a mistake even when both values agree, and --seed 1 and --seed=1 count as
    // the same option.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string first_line;
    } cases[] = {
        {"unknown option", {"--seeds", "1", "fasta", "1", "1"}, "--seeds: unknown option"},
        {"unknown option with a value", {"--colour=red", "fasta", "1", "1"}, "--colour: unknown option"},
        {"seed not a number", {"--seed", "x", "fasta", "1", "1"}, "--seed: not a whole number: 'x'"},
        {"seed left over", {"--seed=12 ", "vcf", "1", "1", "1"}, "--seed: not a whole number: '12 '"},
        {"seed empty", {"--seed=", "fasta", "1", "1"}, "--seed: not a whole number: ''"},
        {"seed empty word", {"--seed", "", "sam", "1", "1", "1"}, "--seed: not a whole number: ''"},
        {"seed without a value", {"--seed"}, "--seed: needs a value"},
        {"seed given twice", {"--seed", "1", "--seed=1", "fasta", "1", "1"}, "--seed: given twice"},
        {"prefix given twice", {"--name-prefix=a", "--name-prefix", "a", "fasta", "1", "1"}, "--name-prefix: given twice"},
        {"prefix without a value", {"--name-prefix"}, "--name-prefix: needs a value"},
        {"prefix empty", {"--name-prefix=", "fasta", "1", "1"}, "--name-prefix: " + PREFIX_RULE + ": ''"},
        {"prefix with @", {"--name-prefix", "a@b", "fasta", "1", "1"}, "--name-prefix: " + PREFIX_RULE + ": 'a@b'"},
        {"prefix with a space", {"--name-prefix", "a b", "fastq", "1", "1"}, "--name-prefix: " + PREFIX_RULE + ": 'a b'"},
        {"prefix with a tab", {"--name-prefix", "a\tb", "sam", "1", "1", "1"},
         "--name-prefix: " + PREFIX_RULE + ": 'a\\x09b'"},
        {"prefix not ASCII", {"--name-prefix", "\xc3\xa9", "fasta", "1", "1"},
         "--name-prefix: " + PREFIX_RULE + ": '\\xC3\\xA9'"},
        {"prefix of 201", {"--name-prefix", std::string(201, 'r'), "fasta", "1", "1"},
         "--name-prefix: " + PREFIX_RULE + ": '" + std::string(201, 'r') + "'"},
        {"strict given twice", {"--strict", "--strict", "vcf", "1", "1", "1"}, "--strict: given twice"},
        {"strict with a value", {"--strict=yes", "vcf", "1", "1", "1"}, "--strict: takes no value"},
        {"option after the keyword", {"fasta", "1", "1", "--seed", "2"}, "--seed: options go before the format keyword"},
        {"option among the counts", {"vcf", "1", "--name-prefix=x", "1", "1"},
         "--name-prefix: options go before the format keyword"},
        {"help after the keyword", {"fasta", "1", "-h"}, "-h: options go before the format keyword"},
        {"help with a command", {"--help", "fasta", "1", "1"}, "--help: takes no other arguments"},
        {"help after an option", {"--seed", "1", "-h"}, "-h: takes no other arguments"},
        {"version with a value", {"--version=1"}, "--version: takes no value"},
        {"version with a command", {"--version", "sam", "1", "1", "1"}, "--version: takes no other arguments"},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        EXPECT_EQ(run.status, 64) << c.name;
        // The whole of standard error is compared, so a second message or a missing usage fails as
        // well.
        EXPECT_EQ(run.err, "mockseqs: " + c.first_line + "\n" + USAGE) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// Whatever a word holds, its message is one line that names it, with bytes
// outside printable ASCII as \xNN, and nothing goes to standard output: words
// after the keyword that look like options, names and keywords with control
// bytes, and strict headers whose reference length would wrap.
TEST(Options, EdgeCasesGiveOneLineThatNamesThem) {
    const std::string too_long = "--strict: the reference length does not fit in 64 bits";
    // In these literals \\x0A is the four characters the program prints, while \n is the byte it
    // was given. The option name with \xa9 is split into two literals because the e and d after it
    // are hex digits and would be read as part of the escape. In the last strict rows the counts
    // fit in 64 bits themselves, up to 2^64 - 1; it is the reference length worked out from them
    // that does not.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string first_line;
    } cases[] = {
        {"unknown option after the counts", {"fasta", "2", "5", "--bogus"}, 64, "--bogus: unknown option"},
        {"unknown option for a count", {"fasta", "2", "--bogus"}, 64, "--bogus: unknown option"},
        {"unknown option with a value among the counts", {"vcf", "1", "--colour=red", "1", "1"}, 64,
         "--colour: unknown option"},
        {"unknown option after a seed and the keyword", {"--seed", "3", "sam", "1", "1", "1", "--strickt"}, 64,
         "--strickt: unknown option"},
        {"option name with a line end", {"--x\ny", "fasta", "2", "5"}, 64, "--x\\x0Ay: unknown option"},
        {"option name with a tab after the keyword", {"sam", "1", "1", "1", "--a\tb=c"}, 64, "--a\\x09b: unknown option"},
        {"option name not ASCII", {"--s\xc3\xa9" "ed=1", "fasta", "1", "1"}, 64, "--s\\xC3\\xA9ed: unknown option"},
        {"keyword a control byte", {"\x01", "1", "1"}, 69, "\\x01: Unsupported format."},
        {"keyword with a line end", {"fa\nsta", "1", "1"}, 69, "fa\\x0Asta: Unsupported format."},
        {"keyword with an escape sequence", {"\x1b[2J", "1"}, 69, "\\x1B[2J: Unsupported format."},
        {"keyword DEL", {"\x7f", "1"}, 69, "\\x7F: Unsupported format."},
        {"printable keyword as it came", {"b\\a m~", "1"}, 69, "b\\a m~: Unsupported format."},
        {"strict VCF contigs past 2^64", {"--strict", "--seed", "1", "vcf", "1", "18446744073709552", "1"}, 64, too_long},
        {"strict SAM references past 2^64", {"--strict", "sam", "2", "18446744073709552", "0"}, 64, too_long},
        {"strict SAM reads past 2^64", {"--strict", "sam", "1", "1", "18446744073709551615"}, 64, too_long},
        {"strict SAM a read ending at 2^64", {"--strict", "sam", "1", "1", "18446744073709550618"}, 64, too_long},
        {"strict SAM many reads, the last past 2^64", {"--strict", "sam", "1", "18446744073709551", "18446744073710168"}, 64,
         too_long},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.name;
        // Status 64 is followed by the usage; an unsupported format, status 69, gives its one line
        // alone.
        EXPECT_EQ(run.err, "mockseqs: " + c.first_line + "\n" + (c.status == 64 ? USAGE : "")) << c.name;
        // Checks every byte of the message, so a row added with an unescaped byte in its expected
        // text fails here even if the program prints the same.
        for (unsigned char byte : run.err) EXPECT_TRUE(byte == '\n' || (byte >= ' ' && byte <= '~')) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
    }
}

// Words that start with one dash, and "--" alone, stand where the keyword
// does, as they always have; options before a command line that is wrong in
// the old ways give the old messages.
TEST(Options, OtherCommandLinesKeepTheirMessages) {
    // After the keyword, --5 is answered as a count that is wrong, with the usage alone, whereas
    // --bogus in the test above is named as an unknown option. Good options in front do not change
    // the answer to what follows them: bam is still an unsupported format.
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"-x", "1"}, 69, "mockseqs: -x: Unsupported format.\n"},
        {{"--", "1"}, 69, "mockseqs: --: Unsupported format.\n"},
        {{"-", "fasta", "1", "1"}, 69, "mockseqs: -: Unsupported format.\n"},
        {{"--seed", "1", "bam", "1"}, 69, "mockseqs: bam: Unsupported format.\n"},
        {{"--seed", "1", "fasta"}, 64, USAGE},
        {{"--seed", "1"}, 64, USAGE},
        {{"--name-prefix=r", "fasta", "1", "1x"}, 64, USAGE},
        {{"--seed=1", "vcf", "1", "1"}, 64, USAGE},
        {{"fasta", "1", "--5"}, 64, USAGE},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        // The label reads two words, so each row needs at least two arguments.
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(run.err, c.err) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_EQ(run.out, "");
    }
}

TEST(Options, HelpAndVersionOnStandardOutput) {
    for (const char* help : {"--help", "-h"}) {
        program_run run = run_program({help});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        // Cuts out the first paragraph with one line end: for "ab\n\ncd" find gives 2 and the
        // first 3 characters, "ab\n", are kept. Without a blank line find gives npos, adding 1
        // wraps to 0, and the empty text fails the comparison.
        EXPECT_EQ(run.out.substr(0, run.out.find("\n\n") + 1),
                  "Usage: mockseqs [OPTION]... fasta|fastq reads length\n"
                  "       mockseqs [OPTION]... vcf chromosomes lines_per_chromosome samples\n"
                  "       mockseqs [OPTION]... sam chromosomes lines_per_chromosome length\n"
                  "       mockseqs [OPTION]... reference chromosomes length\n"
                  "       mockseqs [OPTION]... variants chromosomes length samples\n"
                  "       mockseqs [OPTION]... reads chromosomes length reads read_length\n"
                  "       mockseqs [OPTION]... alignments chromosomes length reads read_length\n"
                  "       mockseqs [OPTION]... --reference FILE variants samples\n"
                  "       mockseqs [OPTION]... --reference FILE reads reads read_length\n"
                  "       mockseqs [OPTION]... --reference FILE alignments reads read_length\n");
        // Each option is looked for at the start of a line with its value name, so a mention in
        // running text does not count. The entry for --indel-error-rate ends in a line end, since
        // nothing follows the X on its line.
        for (const char* line : {"\n  --seed N ", "\n  --name-prefix TEXT ", "\n  --strict ", "\n  -h, --help ", "\n  --version ",
                                 "\n  --genome-seed N ", "\n  --variant-rate X ", "\n  --indel-fraction X ",
                                 "\n  --sample K ", "\n  --insert-size N ", "\n  --insert-sd N ", "\n  --error-rate X ",
                                 "\n  --paired ", "\n  --mate 1|2 ", "\n  --shard I/N ", "\n  --reference FILE ",
                                 "\n  --adapters KIT ", "\n  --duplicates X ", "\n  --n-rate X ", "\n  --quality-bins 4|8 ",
                                 "\n  --indel-error-rate X\n", "\n  --threads N ",
                                 "\n  64  usage error", "\n  74  write error", "\n  78  SOURCE_DATE_EPOCH", "mockseqs(1)"})
            EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
    program_run version = run_program({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // MOCKSEQS_VERSION has to be a string literal, as the compiler joins it to its neighbours.
    EXPECT_EQ(version.out, "mockseqs " MOCKSEQS_VERSION "\n");

    // Help is output like any other: when it cannot be written the run must fail with status 74
    // and not end as a success.
    program_run full = run_program({"--help"}, {.where = standard_output::full_device});
    EXPECT_EQ(full.status, 74);
    EXPECT_EQ(full.err, "mockseqs: write error: No space left on device\n");
}

// --seed N and --seed=N are one option, in any order with the others.
TEST(Options, BothFormsAndAnyOrder) {
    const std::vector<std::string> command = {"fastq", "3", "20"};
    const std::string want = run_program(with({"--seed", "8", "--name-prefix", "x"}, command)).out;
    // Without this, runs that all fail with empty output would agree with one another below.
    EXPECT_NE(want, "");
    // The last set also shows that a seed may carry a plus sign: +8 is 8.
    for (const auto& options : std::vector<std::vector<std::string>>{
             {"--seed=8", "--name-prefix=x"}, {"--name-prefix", "x", "--seed", "8"}, {"--name-prefix=x", "--seed", "+8"}})
        EXPECT_EQ(run_program(with(options, command)).out, want) << options[0];
}

// For vcf and sam a seed stands for the clock: --seed S gives what the clock
// at second S gives, the seed taken modulo 2^32.
TEST(Seed, ReplacesTheClockOfVcfAndSam) {
    const std::vector<std::vector<std::string>> commands = {{"vcf", "3", "200", "4"}, {"vcf", "2", "100", "0"},
                                                            {"sam", "3", "100", "50"}, {"sam", "2", "10", "0"}};
    // The clock is the seed's low 32 bits. 4294967301 is 2^32 + 5 and gives 5; -1 wraps to 2^32 -
    // 1, the same as 4294967295. 2147483648 is 2^31, where a signed 32-bit value would turn
    // negative.
    const struct {
        const char* seed;
        std::uint32_t clock;
    } seeds[] = {{"0", 0}, {"1", 1}, {"2147483648", 2147483648u}, {"4294967295", 4294967295u}, {"4294967301", 5},
                 {"-1", 4294967295u}, {"1704067200", 1704067200}};
    for (const auto& command : commands) {
        for (const auto& s : seeds) {
            program_run run = run_program(with({"--seed", s.seed}, command));
            EXPECT_EQ(run.status, 0);
            // The expected text comes from the same command without any option, with the clock
            // handed in directly, so a fault in reading --seed cannot hide on both sides.
            EXPECT_EQ(run.out, run_in_process(command, s.clock).output) << command[0] << " --seed " << s.seed;
        }
    }
    // The loop above compares the program with itself and would miss a change that moved both
    // sides alike; the stored files catch that.
    EXPECT_EQ(run_program({"--seed", "1704067200", "vcf", "2", "3", "2"}).out, golden("vcf_2_3_2_at_1704067200.vcf"));
    EXPECT_EQ(run_program({"--seed", "1704067200", "sam", "2", "3", "10"}).out, golden("sam_2_3_10_at_1704067200.sam"));
}

// FASTA and FASTQ start from the state of seed 1; as in the C library, seed 0
// is seed 1.
TEST(Seed, SeedsFastaAndFastqBeforeTheFirstRead) {
    // Modulo 2^32 these are 1, 0, 1 and 0, and since 0 stands for 1 all four must give the same
    // files.
    for (const char* seed : {"1", "0", "4294967297", "4294967296"}) {
        EXPECT_EQ(run_program({"--seed", seed, "fastq", "2", "12"}).out, golden("fastq_2_12.fastq")) << seed;
        EXPECT_EQ(run_program({"--seed", seed, "fasta", "3", "20"}).out, golden("fasta_3_20.fasta")) << seed;
    }
    // Seed 2 has to differ from the default and from seed 3, which shows that the seed is used at
    // all. 4294967298 is 2^32 + 2, so it must agree with seed 2.
    const std::string seed_2 = run_program({"--seed", "2", "fastq", "50", "30"}).out;
    EXPECT_NE(seed_2, run_program({"fastq", "50", "30"}).out);
    EXPECT_NE(seed_2, run_program({"--seed", "3", "fastq", "50", "30"}).out);
    EXPECT_EQ(seed_2, run_program({"--seed", "4294967298", "fastq", "50", "30"}).out);
}

TEST(SourceDateEpoch, StandsForTheClockOfVcfAndSam) {
    for (const auto& command : std::vector<std::vector<std::string>>{{"vcf", "2", "300", "3"}, {"sam", "2", "300", "20"}}) {
        // Leading zeros do not make a value octal: 000042 is 42, where octal would be 34.
        const struct {
            const char* value;
            const char* seed;
        } cases[] = {{"1704067200", "1704067200"},
                     {"0", "0"},
                     {"4294967301", "5"},
                     {"18446744073709551621", "5"},  // 2^64 + 5: its low 32 bits, not a saturated value
                     {"000042", "42"}};
        for (const auto& c : cases) {
            program_run run = run_program(command, {.environment = {std::string("SOURCE_DATE_EPOCH=") + c.value}});
            EXPECT_EQ(run.status, 0) << c.value;
            EXPECT_EQ(run.out, run_program(with({"--seed", c.seed}, command)).out) << command[0] << " at " << c.value;
        }
        // --seed wins, whatever the variable holds.
        for (const char* value : {"1704067200", "soon"}) {
            // The value soon is an error of its own in the next test, so status 0 here shows that
            // the variable is not even checked once a seed is given.
            program_run run = run_program(with({"--seed", "77"}, command),
                                          {.environment = {std::string("SOURCE_DATE_EPOCH=") + value}});
            EXPECT_EQ(run.status, 0) << value;
            EXPECT_EQ(run.out, run_program(with({"--seed", "77"}, command)).out) << value;
        }
    }
}

TEST(SourceDateEpoch, NotDigitsIsAConfigurationError) {
    // Stricter than --seed, which takes -1 and +8: here only digits will do, with no sign, space,
    // point or hex prefix, before or after the number.
    for (const char* value : {"soon", "12a", " 12", "+5", "-1", "1.5", "0x10", "1 "}) {
        for (const auto& command : std::vector<std::vector<std::string>>{{"vcf", "1", "1", "1"}, {"sam", "1", "1", "1"}}) {
            program_run run = run_program(command, {.environment = {std::string("SOURCE_DATE_EPOCH=") + value}});
            EXPECT_EQ(run.status, 78) << value;
            // No usage follows, because the command line itself is right.
            EXPECT_EQ(run.err, std::string("mockseqs: SOURCE_DATE_EPOCH: not a whole number of seconds: '") + value + "'\n");
            EXPECT_EQ(run.out, "");
        }
    }
    // FASTA and FASTQ read no clock; an empty value counts as unset.
    program_run fastq = run_program({"fastq", "2", "12"}, {.environment = {"SOURCE_DATE_EPOCH=soon"}});
    EXPECT_EQ(fastq.status, 0);
    EXPECT_EQ(fastq.out, golden("fastq_2_12.fastq"));
    // An unset variable leaves the real clock in charge, so the output changes from run to run and
    // only the status and the empty standard error can be checked.
    program_run empty = run_program({"vcf", "1", "1", "1"}, {.environment = {"SOURCE_DATE_EPOCH="}});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "");
}

// Names with another prefix are the default names with "mockseqs" replaced
// where a name begins; the VCF header line is no name and stays.
std::string renamed(const std::string& text, const std::string& prefix, const std::vector<std::string>& name_starts) {
    std::string result;
    for (const std::string& line : lines_of(text)) {
        // Tests look at line and not at kept, so a prefix that itself held "mockseqs" would not be
        // replaced again. With start ">" the replacement keeps ">", adds the prefix and goes on
        // from character 9: 1 for the start and 8 for the length of "mockseqs".
        std::string kept = line;
        for (const std::string& start : name_starts)
            if (line.starts_with(start + "mockseqs")) kept = start + prefix + line.substr(start.size() + 8);
        result += kept + "\n";
    }
    return result;
}

TEST(NamePrefix, ReplacesMockseqsInEveryReadName) {
    const std::string longest(200, 'p');
    // The set includes the longest prefix allowed and one made of punctuation, with both ends of
    // the permitted range, ! and ~.
    for (const std::string& prefix : {std::string("r"), std::string("shard_3."), std::string("!~#:"), longest}) {
        // The starts say what stands before a name on its line. FASTQ has a name on two lines of a
        // record, after @ and after +. In SAM the name opens the line, so its start is the empty
        // string. For vcf the list is empty, so the option must be accepted and change nothing.
        const struct {
            std::vector<std::string> command;
            std::vector<std::string> name_starts;
        } cases[] = {
            {{"fasta", "2000", "30"}, {">"}},
            {{"fastq", "2000", "30"}, {"@", "+"}},
            {{"sam", "3", "500", "40"}, {""}},
            {{"vcf", "2", "50", "2"}, {}},
        };
        for (const auto& c : cases) {
            program_run run = run_program(with({"--seed", "9", "--name-prefix", prefix}, c.command));
            EXPECT_EQ(run.status, 0);
            // The same seed on both runs, so that the names are the only thing that may differ.
            std::string plain = run_program(with({"--seed", "9"}, c.command)).out;
            // Compared inside EXPECT_TRUE, so a failure prints the format and prefix instead of
            // thousands of lines.
            EXPECT_TRUE(run.out == renamed(plain, prefix, c.name_starts)) << c.command[0] << " with " << prefix;
        }
    }
}

}  // namespace
