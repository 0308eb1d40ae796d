// The command line at the top: the keyword table, the counts,
// SOURCE_DATE_EPOCH and the clock, the exit statuses, and the writer the
// keyword names. The options are read by cli/options.cpp, the genome
// family's keywords checked and run by cli/genome_commands.cpp.
#include "cli/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <sysexits.h>

#include "cli/genome_commands.hpp"
#include "cli/messages.hpp"
#include "cli/options.hpp"
#include "cli/values.hpp"
#include "content/random_source.hpp"
#include "formats/formats.hpp"

std::uint32_t clock_seed() {
    errno = 0;
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1) && errno != 0) throw clock_error{errno};
    return static_cast<std::uint32_t>(now);
}

namespace {

// The keyword table, in the order the keywords are tried.
struct keyword_entry {
    const char* keyword;
    format kind;
    int counts;
    bool header = false;  // writes a header, which --header-only writes alone
};
constexpr keyword_entry KEYWORDS[] = {
    {"vcf", format::vcf, 3, true},
    {"sam", format::sam, 3, true},
    {"fasta", format::fasta, 2},
    {"fastq", format::fastq, 2},
    {"reference", format::reference, 2},
    {"variants", format::variants, 3, true},
    {"reads", format::reads, 4},
    {"alignments", format::alignments, 4, true},
};

// The keywords of the genome family.
bool of_genome(format keyword) {
    return keyword == format::reference || keyword == format::variants || keyword == format::reads ||
           keyword == format::alignments;
}

// Only vcf and sam read the clock, or what stands for it.
bool reads_clock(format keyword) { return keyword == format::vcf || keyword == format::sam; }

// The command line as given, one space between arguments, but for
// --header-only, so that the header alone is the whole's.
std::string command_line_text(int argc, char** argv, const request& request) {
    std::string text = argv[0];
    for (int i = 1; i < argc; ++i)
        if (i != request.header_only) (text += ' ') += argv[i];
    return text;
}

// Writes the records; for vcf and sam request.seed is the seed, from the clock
// where none was given.
void dispatch(const request& request, int argc, char** argv, output& out) {
    random_source random;
    const std::uint32_t seed = request.seed;  // for vcf and sam
    const std::uint64_t* counts = request.counts;
    switch (request.keyword) {
        case format::vcf:
            if (request.header_only) {
                emit_vcf_header(out, static_cast<std::uint32_t>(counts[0]), counts[1], static_cast<std::uint32_t>(counts[2]),
                                request.strict);
                break;
            }
            emit_vcf(out, random, static_cast<std::uint32_t>(counts[0]), counts[1], static_cast<std::uint32_t>(counts[2]),
                     seed, request.strict);
            break;
        case format::sam: {
            const std::string command_line = request.strict ? command_line_text(argc, argv, request) : std::string();
            if (request.header_only) {
                emit_sam_header(out, static_cast<std::uint32_t>(counts[0]), counts[1], counts[2], request.name_prefix,
                                request.strict ? command_line.c_str() : nullptr);
                break;
            }
            emit_sam(out, random, static_cast<std::uint32_t>(counts[0]), counts[1], counts[2], seed,
                     request.name_prefix, request.strict ? command_line.c_str() : nullptr);
            break;
        }
        case format::fasta:
        case format::fastq:
            if (request.seed_given) seed_random(random, request.seed);
            emit_fasta_fastq(out, random, counts[0], counts[1], request.keyword == format::fastq, request.name_prefix);
            break;
        case format::reference:
        case format::variants:
        case format::reads:
        case format::alignments:
            dispatch_genome(request, argc, argv, out);
            break;
    }
}

}  // namespace

int parse_request(int argc, char** argv, request& request) {
    int status = -1;
    int first = parse_options(argc, argv, request, status);
    if (status >= 0 || request.action != request::write_records) return status;

    const char* keyword = argc > first ? argv[first] : "";
    const keyword_entry* entry = nullptr;
    for (const keyword_entry& candidate : KEYWORDS)
        if (std::strcmp(keyword, candidate.keyword) == 0) entry = &candidate;
    // A lone keyword, even an unknown one, gets the usage text; a genome
    // keyword's has the genome forms.
    if (argc - first < 2) return entry != nullptr && of_genome(entry->kind) ? show_genome_usage(argv) : show_usage(argv);
    if (entry == nullptr) {
        std::fprintf(stderr, "%s: ", argv[0]);
        put_escaped(keyword);
        std::fputs(": Unsupported format.\n", stderr);
        return EX_UNAVAILABLE;
    }
    request.keyword = entry->kind;

    if (int misplaced = check_words_after(argc, argv, first + 1); misplaced >= 0) return misplaced;
    if (request.header_only && !entry->header) {
        const std::string what = std::string(entry->keyword) + " writes no header";
        return of_genome(entry->kind) ? genome_option_error(argv, "--header-only", what.c_str())
                                      : option_error(argv, "--header-only", what.c_str());
    }
    if (of_genome(entry->kind)) return read_genome_counts(argc, argv, first, entry->counts, request);
    if (!request.genome_option.empty())
        return genome_option_error(argv, request.genome_option, "taken by the genome keywords only (reference, variants, reads, alignments)");
    if (argc - first - 1 != entry->counts) return show_usage(argv);
    for (int i = 0; i < entry->counts; ++i)
        if (!parse_count(argv[first + 1 + i], request.counts[i])) return show_usage(argv);

    // A strict header declares the length of every chromosome's reference,
    // which must fit in 64 bits; without chromosomes it declares none.
    if (request.strict && static_cast<std::uint32_t>(request.counts[0]) != 0) {
        std::uint64_t length;
        bool fits = true;
        if (request.keyword == format::vcf) fits = contig_length(request.counts[1], length);
        if (request.keyword == format::sam) fits = reference_length(request.counts[1], request.counts[2], true, length);
        if (!fits) return option_error(argv, "--strict", "the reference length does not fit in 64 bits");
    }

    // SOURCE_DATE_EPOCH stands for the clock.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (reads_clock(request.keyword) && !request.seed_given && epoch != nullptr && *epoch != '\0') {
        if (!read_source_date_epoch(epoch, request.seed)) {
            complain(argv, "SOURCE_DATE_EPOCH", "not a whole number of seconds", epoch);
            return EX_CONFIG;
        }
        request.seed_given = true;
    }
    return -1;
}

int run_command(int argc, char** argv, output& out, seed_clock clock) {
    request request;
    int status = parse_request(argc, argv, request);
    if (status >= 0) return status;
    if (int status = open_mate2(argv, request); status >= 0) return status;
    try {
        switch (request.action) {
            case request::show_help:
                put_help(out, argv[0]);
                break;
            case request::show_version:
                put_text(out, "mockseqs " MOCKSEQS_VERSION "\n");
                break;
            case request::write_records:
                // The clock is read once, before anything is written, so that
                // one that cannot be read fails the run with nothing written.
                if (!request.seed_given && reads_clock(request.keyword)) request.seed = clock();
                dispatch(request, argc, argv, out);
                break;
        }
        flush(out);
        // A compressed reference that could not be read once open has given N.
        if (int status = check_reference_reads(argv, request); status >= 0) return status;
        return EX_OK;
    } catch (const write_error& error) {
        give_back_room(out);
        std::fprintf(stderr, "%s: ", argv[0]);
        // The file of --mate2 is named; standard output is not.
        if (request.mate2 != nullptr && error.descriptor == request.mate2_descriptor) {
            put_escaped(request.mate2);
            std::fputs(": ", stderr);
        }
        std::fprintf(stderr, "write error: %s\n", describe(error));
        return EX_IOERR;
    } catch (const clock_error& error) {
        std::fprintf(stderr, "%s: cannot read the clock: %s\n", argv[0], std::strerror(error.error_number));
        return EX_OSERR;
    }
}
