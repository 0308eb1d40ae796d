// The texts of the command line: the usage, the help and the one-line
// complaints.
#include "cli/messages.hpp"

#include <cstdio>
#include <sysexits.h>

// Writes text from the command line or the environment with bytes outside
// printable ASCII as \xNN, so that the message stays on one line and no
// control byte reaches the terminal.
void put_escaped(std::string_view text) {
    // The loop takes each byte as unsigned, so one from 0x80 up becomes 128 to 255. As a signed
    // char the byte 0xE9 would be negative and print as \xFFFFFFE9 instead of \xE9.
    for (unsigned char c : text) {
        // Space to tilde is 0x20 to 0x7E, so a newline, an escape byte and DEL (0x7F) all take the
        // other branch.
        if (c >= ' ' && c <= '~') {
            std::fputc(c, stderr);
        } else {
            // Two digits at least, so a tab is written \x09.
            std::fprintf(stderr, "\\x%02X", c);
        }
    }
}

namespace {

// The adjacent literals join into one string, which put_help writes below the usage forms. The
// ranges here are only text: the limits themselves are enforced in parse_options, whose messages
// repeat them, so changing one, such as the 0.05 of --variant-rate, means changing all three
// places.
const char HELP[] =
    "Writes random reads, variants or alignments to standard output; or a genome,\n"
    "defined by a seed and never stored, as its reference, the truth VCF of its samples\n"
    "and reads drawn from a sample.\n"
    "\n"
    "Options, before the format keyword:\n"
    "  --seed N            seed the random source with N (default: 1 for fasta and fastq;\n"
    "                      SOURCE_DATE_EPOCH, else the clock, for vcf and sam); for the\n"
    "                      genome keywords, the genome seed where --genome-seed is not given\n"
    "  --name-prefix TEXT  begin read names with TEXT (default: mockseqs)\n"
    "  --strict            add the header lines that strict readers ask for: VCF contigs and\n"
    "                      FORMAT keys, SAM references that hold every read, a read group\n"
    "                      and a program line (the genome keywords always have them)\n"
    "  --header-only       write the header alone (vcf, sam, variants, alignments)\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Options of the genome keywords (reference, variants, reads, alignments):\n"
    "  --genome-seed N     pick the genome and its variants (default: --seed, else 1)\n"
    "  --variant-rate X    variant sites per letter, 0 to 0.05 (default: 0.001)\n"
    "  --indel-fraction X  the share of sites that are insertions or deletions, 0 to 1\n"
    "                      (default: 0.1)\n"
    "  --sample K          draw reads from sample K's genome; 0 is the reference (default: 1)\n"
    "  --insert-size N     the fragments' mean length (default: 300)\n"
    "  --insert-sd N       and its standard deviation (default: 30)\n"
    "  --error-rate X      sequencing errors per letter, 0 to 0.2 (default: 0.001)\n"
    "  --paired            write both mates of each fragment in turn\n"
    "  --mate 1|2          write mate 1 or mate 2 of each fragment only (alignments: both)\n"
    "  --mate2 FILE        with --paired, write mate 1 to standard output and mate 2 to FILE\n"
    "  --shard I/N         write the I-th of N parts of reads or alignments, which concatenated\n"
    "                      are the whole\n"
    "  --shard-header      write the SAM header in every part of alignments, so that each\n"
    "                      is a SAM file of its own\n"
    "  --reference FILE    take the genome from a FASTA file (variants, reads, alignments):\n"
    "                      its sequences, names and letters, without the two genome counts\n"
    "  --adapters KIT      let fragments be shorter than a read, which then reads into its\n"
    "                      adapter and on into G: truseq, or R1SEQ,R2SEQ\n"
    "  --duplicates X      the share of fragments that are copies read again, 0 to 0.9\n"
    "  --n-rate X          letters called N, per letter, 0 to 0.1\n"
    "  --quality-bins 4|8  write the qualities in 4 or 8 levels\n"
    "  --indel-error-rate X\n"
    "                      errors that skip a letter or read an extra one, per letter,\n"
    "                      0 to 0.01\n"
    "  --threads N         make reads and alignments on N threads, 1 to 256, the same\n"
    "                      bytes whatever N (default: 1)\n"
    "\n"
    "The reads of reads and alignments may be a depth, as 30x: the reads (or pairs) whose\n"
    "letters are that many times the genome's known letters.\n"
    "\n"
    "Exit status:\n"
    "  0   the output was written in full\n"
    "  64  usage error\n"
    "  69  unknown format keyword\n"
    "  71  the clock cannot be read (vcf and sam without a seed)\n"
    "  73  the file of --mate2 cannot be created\n"
    "  74  write error on standard output or the file of --mate2; the output is incomplete\n"
    "  78  SOURCE_DATE_EPOCH is set but not a whole number of seconds\n"
    "\n"
    "See mockseqs(1) for the formats, the counts, the genome family and reproducible data.\n";

// Writes a value, escaped, between quotes.
void put_quoted(std::string_view text) {
    // The quotes make an empty value visible, as '', and show blanks at either end of a value.
    std::fputc('\'', stderr);
    put_escaped(text);
    std::fputc('\'', stderr);
}

}  // namespace

// These three lines open each longer usage too, so "Usage: " stands only here, and the lines after
// it are indented by seven spaces, its width. The status is EX_USAGE, the 64 that the help lists,
// so a caller can print and return in one statement.
int show_usage(char** argv) {
    std::fprintf(stderr, "Usage: %s fasta|fastq reads length\n", argv[0]);
    std::fprintf(stderr, "       %s vcf chromosomes lines_per_chromosome samples\n", argv[0]);
    std::fprintf(stderr, "       %s sam chromosomes lines_per_chromosome length\n", argv[0]);
    return EX_USAGE;
}

int show_genome_usage(char** argv) {
    // This goes first because it carries the "Usage: " lead. Its status can be dropped, as the
    // same one is returned below.
    show_usage(argv);
    std::fprintf(stderr, "       %s reference chromosomes length\n", argv[0]);
    std::fprintf(stderr, "       %s variants chromosomes length samples\n", argv[0]);
    std::fprintf(stderr, "       %s reads chromosomes length reads read_length\n", argv[0]);
    std::fprintf(stderr, "       %s alignments chromosomes length reads read_length\n", argv[0]);
    return EX_USAGE;
}

int show_reference_usage(char** argv) {
    // The usages nest: three lines from show_usage, four from show_genome_usage and three here
    // make ten, the same forms that put_help lists in its own array. A new keyword or count has to
    // be entered in both places.
    show_genome_usage(argv);
    std::fprintf(stderr, "       %s --reference FILE variants samples\n", argv[0]);
    std::fprintf(stderr, "       %s --reference FILE reads reads read_length\n", argv[0]);
    std::fprintf(stderr, "       %s --reference FILE alignments reads read_length\n", argv[0]);
    return EX_USAGE;
}

// Writes "mockseqs: NAME: WHAT" and the value where there is one.
void complain(char** argv, std::string_view name, const char* what, const char* value) {
    // The line is built from several writes to stderr, in the order program, name, complaint,
    // value, and ended by the newline at the bottom.
    std::fprintf(stderr, "%s: ", argv[0]);
    // The name can be an unknown option just as it was typed, not only one from a table, so it is
    // escaped as a value is.
    put_escaped(name);
    std::fprintf(stderr, ": %s", what);
    // Null means that there is no value to show, which differs from an empty one: an empty --seed
    // ends its line with "not a whole number: ''", while an option given twice ends after the
    // complaint.
    if (value != nullptr) {
        std::fputs(": ", stderr);
        put_quoted(value);
    }
    std::fputc('\n', stderr);
}

// An option error: its line, then the usage.
int option_error(char** argv, std::string_view name, const char* what, const char* value) {
    // The complaint comes before the usage, so the first line of the output says what was wrong.
    complain(argv, name, what, value);
    return show_usage(argv);
}

// An error of an option of the genome family: its line, then the usage with
// the genome keywords.
int genome_option_error(char** argv, std::string_view name, const char* what, const char* value) {
    complain(argv, name, what, value);
    return show_genome_usage(argv);
}

// The usage with its options, on standard output.
void put_help(output& out, std::string_view program) {
    // Each form leaves out the program's name and ends in its own newline; the loop puts the lead,
    // the name and "[OPTION]... " before it. The text goes through the output object, not stderr,
    // since help that was asked for is the result and not an error.
    const std::string_view forms[] = {"fasta|fastq reads length\n", "vcf chromosomes lines_per_chromosome samples\n",
                                      "sam chromosomes lines_per_chromosome length\n",
                                      "reference chromosomes length\n", "variants chromosomes length samples\n",
                                      "reads chromosomes length reads read_length\n",
                                      "alignments chromosomes length reads read_length\n",
                                      "--reference FILE variants samples\n", "--reference FILE reads reads read_length\n",
                                      "--reference FILE alignments reads read_length\n"};
    // Only the first form gets this lead. The loop then swaps it for seven spaces, the same width,
    // so that the program's name lines up in all the forms.
    const char* lead = "Usage: ";
    for (std::string_view form : forms) {
        put_text(out, lead);
        put_text(out, program);
        put_text(out, " [OPTION]... ");
        put_text(out, form);
        lead = "       ";
    }
    // HELP starts directly with its first sentence, so the blank line that parts it from the forms
    // is written here.
    put_text(out, "\n");
    put_text(out, HELP);
}
