#include "cli/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sysexits.h>

#include "content/random_source.hpp"
#include "formats/formats.hpp"

std::uint32_t clock_seed() { return static_cast<std::uint32_t>(std::time(nullptr)); }

int show_usage(char** argv) {
    std::fprintf(stderr, "Usage: %s fasta|fastq reads length\n", argv[0]);
    std::fprintf(stderr, "       %s vcf chromosomes lines_per_chromosome samples\n", argv[0]);
    std::fprintf(stderr, "       %s sam chromosomes lines_per_chromosome length\n", argv[0]);
    return EX_USAGE;
}

bool parse_count(const char* argument, std::uint64_t& count) {
    char* end;
    count = std::strtoull(argument, &end, 10);
    return *end == '\0';
}

namespace {

int dispatch(int argc, char** argv, output& out, seed_clock clock) {
    random_source random;
    if (std::strcmp(argv[1], "vcf") == 0) return emit_vcf(argc, argv, out, random, clock);
    if (std::strcmp(argv[1], "sam") == 0) return emit_sam(argc, argv, out, random, clock);
    if (std::strcmp(argv[1], "fasta") == 0) return emit_fasta_fastq(argc, argv, out, random, false);
    if (std::strcmp(argv[1], "fastq") == 0) return emit_fasta_fastq(argc, argv, out, random, true);
    std::fprintf(stderr, "%s: %s: Unsupported format.\n", argv[0], argv[1]);
    return EX_UNAVAILABLE;
}

}  // namespace

int run_command(int argc, char** argv, output& out, seed_clock clock) {
    // A lone keyword, even an unknown one, gets the usage text.
    if (argc <= 2) return show_usage(argv);
    try {
        int status = dispatch(argc, argv, out, clock);
        flush(out);
        return status;
    } catch (const write_error& error) {
        std::fprintf(stderr, "%s: write error: %s\n", argv[0], describe(error));
        return EX_IOERR;
    }
}
