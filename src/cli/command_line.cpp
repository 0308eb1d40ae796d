// The command line: counts read as strtoul reads them, options before the
// format keyword, SOURCE_DATE_EPOCH and the clock, messages and exit
// statuses, and the writer the keyword names.
#include "cli/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <sysexits.h>

#include "content/random_source.hpp"
#include "formats/formats.hpp"

std::uint32_t clock_seed() {
    errno = 0;
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1) && errno != 0) throw clock_error{errno};
    return static_cast<std::uint32_t>(now);
}

int show_usage(char** argv) {
    std::fprintf(stderr, "Usage: %s fasta|fastq reads length\n", argv[0]);
    std::fprintf(stderr, "       %s vcf chromosomes lines_per_chromosome samples\n", argv[0]);
    std::fprintf(stderr, "       %s sam chromosomes lines_per_chromosome length\n", argv[0]);
    return EX_USAGE;
}

int show_genome_usage(char** argv) {
    show_usage(argv);
    std::fprintf(stderr, "       %s reference chromosomes length\n", argv[0]);
    std::fprintf(stderr, "       %s variants chromosomes length samples\n", argv[0]);
    std::fprintf(stderr, "       %s reads chromosomes length reads read_length\n", argv[0]);
    std::fprintf(stderr, "       %s alignments chromosomes length reads read_length\n", argv[0]);
    return EX_USAGE;
}

bool parse_count(const char* argument, std::uint64_t& count) {
    char* end;
    count = std::strtoull(argument, &end, 10);
    return *end == '\0';
}

namespace {

// The keyword table, in the order the keywords are tried.
struct keyword_entry {
    const char* keyword;
    format kind;
    int counts;
};
constexpr keyword_entry KEYWORDS[] = {
    {"vcf", format::vcf, 3},
    {"sam", format::sam, 3},
    {"fasta", format::fasta, 2},
    {"fastq", format::fastq, 2},
    {"reference", format::reference, 2},
    {"variants", format::variants, 3},
    {"reads", format::reads, 4},
    {"alignments", format::alignments, 4},
};

// The keywords of the genome family.
bool of_genome(format keyword) {
    return keyword == format::reference || keyword == format::variants || keyword == format::reads ||
           keyword == format::alignments;
}

enum class option {
    seed, name_prefix, strict, help, version, genome_seed, variant_rate, indel_fraction,
    sample, insert_size, insert_sd, error_rate, paired, mate, shard
};
struct option_entry {
    std::string_view name;
    option kind;
    bool takes_value;
    bool of_genome = false;  // taken by the genome keywords only
};
constexpr option_entry OPTIONS[] = {
    {"--seed", option::seed, true},
    {"--name-prefix", option::name_prefix, true},
    {"--strict", option::strict, false},
    {"-h", option::help, false},
    {"--help", option::help, false},
    {"--version", option::version, false},
    {"--genome-seed", option::genome_seed, true, true},
    {"--variant-rate", option::variant_rate, true, true},
    {"--indel-fraction", option::indel_fraction, true, true},
    {"--sample", option::sample, true, true},
    {"--insert-size", option::insert_size, true, true},
    {"--insert-sd", option::insert_sd, true, true},
    {"--error-rate", option::error_rate, true, true},
    {"--paired", option::paired, false, true},
    {"--mate", option::mate, true, true},
    {"--shard", option::shard, true, true},
};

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
    "  --shard I/N         write the I-th of N parts of reads or alignments, which concatenated\n"
    "                      are the whole\n"
    "\n"
    "Exit status:\n"
    "  0   the output was written in full\n"
    "  64  usage error\n"
    "  69  unknown format keyword\n"
    "  71  the clock cannot be read (vcf and sam without a seed)\n"
    "  74  write error on standard output; the output is incomplete\n"
    "  78  SOURCE_DATE_EPOCH is set but not a whole number of seconds\n"
    "\n"
    "See mockseqs(1) for the formats, the counts, the genome family and reproducible data.\n";

// The option named by word (before any "="), or null. "--" alone, and any
// other word that starts with one dash, is no option: it stands where the
// format keyword does.
const option_entry* find_option(std::string_view word) {
    word = word.substr(0, word.find('='));
    for (const option_entry& entry : OPTIONS)
        if (word == entry.name) return &entry;
    return nullptr;
}

bool looks_like_option(std::string_view word) { return word == "-h" || (word.size() > 2 && word.starts_with("--")); }

// Writes text from the command line or the environment with bytes outside
// printable ASCII as \xNN, so that the message stays on one line and no
// control byte reaches the terminal.
void put_escaped(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= ' ' && c <= '~') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", c);
        }
    }
}

// Writes a value, escaped, between quotes.
void put_quoted(std::string_view text) {
    std::fputc('\'', stderr);
    put_escaped(text);
    std::fputc('\'', stderr);
}

// Writes "mockseqs: NAME: WHAT" and the value where there is one.
void complain(char** argv, std::string_view name, const char* what, const char* value = nullptr) {
    std::fprintf(stderr, "%s: ", argv[0]);
    put_escaped(name);
    std::fprintf(stderr, ": %s", what);
    if (value != nullptr) {
        std::fputs(": ", stderr);
        put_quoted(value);
    }
    std::fputc('\n', stderr);
}

// An option error: its line, then the usage.
int option_error(char** argv, std::string_view name, const char* what, const char* value = nullptr) {
    complain(argv, name, what, value);
    return show_usage(argv);
}

// An error of an option of the genome family: its line, then the usage with
// the genome keywords.
int genome_option_error(char** argv, std::string_view name, const char* what, const char* value = nullptr) {
    complain(argv, name, what, value);
    return show_genome_usage(argv);
}

// Only vcf and sam read the clock, or what stands for it.
bool reads_clock(format keyword) { return keyword == format::vcf || keyword == format::sam; }

// Read names must be valid SAM QNAMEs.
bool valid_name_prefix(std::string_view text) {
    if (text.empty() || text.size() > name_text::CAPACITY) return false;
    for (char c : text)
        if (c < '!' || c > '~' || c == '@') return false;
    return true;
}

// SOURCE_DATE_EPOCH, where set and not empty, must be decimal digits; its
// value is taken modulo 2^32, digit by digit, however long it is.
bool read_source_date_epoch(const char* text, std::uint32_t& seconds) {
    seconds = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        seconds = seconds * 10 + static_cast<std::uint32_t>(*c - '0');
    }
    return true;
}

// A decimal number as "0.001" or "1e-3" write it: digits with at most one
// point, at least one digit, then an exponent; no sign, no blank, no
// hexadecimal form, no "inf" or "nan", nothing left over. Within [0, most].
bool parse_decimal(const char* text, double most, double& value) {
    const char* c = text;
    int digits = 0;
    while (*c >= '0' && *c <= '9') ++c, ++digits;
    if (*c == '.') ++c;
    while (*c >= '0' && *c <= '9') ++c, ++digits;
    if (digits == 0) return false;
    if (*c == 'e' || *c == 'E') {
        ++c;
        if (*c == '+' || *c == '-') ++c;
        if (*c < '0' || *c > '9') return false;
        while (*c >= '0' && *c <= '9') ++c;
    }
    if (*c != '\0') return false;
    value = std::strtod(text, nullptr);
    return value >= 0 && value <= most;
}

// "I/N", two whole numbers of decimal digits with 1 <= I <= N.
bool parse_shard(const char* text, std::uint64_t& shard, std::uint64_t& shards) {
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr || slash == text || slash[1] == '\0') return false;
    for (const char* c = text; *c != '\0'; ++c)
        if (c != slash && (*c < '0' || *c > '9')) return false;
    const std::string first(text, slash);
    if (!parse_count(first.c_str(), shard) || !parse_count(slash + 1, shards)) return false;
    // Saturated values are too large to be meant.
    if (shards == UINT64_MAX) return false;
    return shard >= 1 && shard <= shards;
}

// Reads the options into request and returns the index of the first word
// after them, or writes the message and sets status.
int parse_options(int argc, char** argv, request& request, int& status) {
    bool given[sizeof OPTIONS / sizeof OPTIONS[0]] = {};
    int i = 1;
    for (; i < argc && looks_like_option(argv[i]); ++i) {
        std::string_view word = argv[i];
        const option_entry* entry = find_option(word);
        std::string_view name = word.substr(0, word.find('='));
        if (entry == nullptr) return status = option_error(argv, name, "unknown option"), i;
        if (entry->of_genome && request.genome_option.empty()) request.genome_option = entry->name;
        bool& seen = given[entry - OPTIONS];
        if (seen) return status = option_error(argv, name, "given twice"), i;
        seen = true;

        const char* value = nullptr;
        if (name.size() < word.size()) {
            if (!entry->takes_value) return status = option_error(argv, name, "takes no value"), i;
            value = argv[i] + name.size() + 1;
        } else if (entry->takes_value) {
            if (i + 1 == argc) return status = option_error(argv, name, "needs a value"), i;
            value = argv[++i];
        }

        std::uint64_t number;
        switch (entry->kind) {
            case option::seed:
                if (*value == '\0' || !parse_count(value, number))
                    return status = option_error(argv, name, "not a whole number", value), i;
                request.seed_given = true;
                request.seed = static_cast<std::uint32_t>(number);
                break;
            case option::name_prefix:
                if (!valid_name_prefix(value))
                    return status = option_error(argv, name, "not 1 to 200 characters from ! to ~ except @", value), i;
                request.name_prefix = make_name(value);
                break;
            case option::strict:
                request.strict = true;
                break;
            case option::genome_seed:
                if (*value == '\0' || !parse_count(value, number))
                    return status = genome_option_error(argv, name, "not a whole number", value), i;
                request.genome_seed_given = true;
                request.genome_seed = static_cast<std::uint32_t>(number);
                break;
            case option::variant_rate:
                if (!parse_decimal(value, 0.05, request.variant_rate))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 0.05", value), i;
                break;
            case option::indel_fraction:
                if (!parse_decimal(value, 1, request.indel_fraction))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 1", value), i;
                break;
            case option::sample:
                if (*value == '\0' || !parse_count(value, number) || number > UINT32_MAX)
                    return status = genome_option_error(argv, name, "not a whole number below 2^32", value), i;
                request.sample = static_cast<std::uint32_t>(number);
                break;
            case option::insert_size:
            case option::insert_sd:
                if (*value == '\0' || !parse_count(value, number))
                    return status = genome_option_error(argv, name, "not a whole number", value), i;
                (entry->kind == option::insert_size ? request.insert_size : request.insert_sd) = number;
                break;
            case option::error_rate:
                if (!parse_decimal(value, 0.2, request.error_rate))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 0.2", value), i;
                break;
            case option::paired:
                request.paired = true;
                break;
            case option::shard:
                if (!parse_shard(value, request.shard, request.shards))
                    return status = genome_option_error(argv, name, "not I/N with 1 <= I <= N", value), i;
                break;
            case option::mate:
                if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0)
                    return status = genome_option_error(argv, name, "not 1 or 2", value), i;
                request.mate = value[0] == '1' ? 1 : 2;
                break;
            case option::help:
            case option::version:
                if (argc != 2) return status = option_error(argv, name, "takes no other arguments"), i;
                request.action = entry->kind == option::help ? request::show_help : request::show_version;
                break;
        }
    }
    return i;
}

// The usage with its options, on standard output.
void put_help(output& out, std::string_view program) {
    const std::string_view forms[] = {"fasta|fastq reads length\n", "vcf chromosomes lines_per_chromosome samples\n",
                                      "sam chromosomes lines_per_chromosome length\n",
                                      "reference chromosomes length\n", "variants chromosomes length samples\n",
                                      "reads chromosomes length reads read_length\n",
                                      "alignments chromosomes length reads read_length\n"};
    const char* lead = "Usage: ";
    for (std::string_view form : forms) {
        put_text(out, lead);
        put_text(out, program);
        put_text(out, " [OPTION]... ");
        put_text(out, form);
        lead = "       ";
    }
    put_text(out, "\n");
    put_text(out, HELP);
}

// The command line as given, one space between arguments.
std::string command_line_text(int argc, char** argv) {
    std::string text = argv[0];
    for (int i = 1; i < argc; ++i) (text += ' ') += argv[i];
    return text;
}

constexpr std::uint64_t MAX_FRAGMENTS_PER_LETTER = 64;

// What reads cannot be made: returns the usage status with a line naming
// it, or -1.
int check_reads(char** argv, const request& request, const char* read_length_text) {
    const std::uint64_t chromosomes = static_cast<std::uint32_t>(request.counts[0]), length = request.counts[1];
    const std::uint64_t reads = request.counts[2], read_length = request.counts[3];
    const bool paired = request.paired || request.mate != 0;
    if (request.paired && request.mate != 0) return genome_option_error(argv, "--mate", "not with --paired");
    if (read_length == 0 || read_length > quality_model::MAX_READ_LENGTH)
        return genome_option_error(argv, "read_length", "not 1 to 100000", read_length_text);
    if (paired && request.insert_size < read_length)
        return genome_option_error(argv, "--insert-size", "below the read length");
    if (reads == 0) return -1;
    if (chromosomes == 0) return genome_option_error(argv, "chromosomes", "no genome to draw reads from");
    if (length > UINT64_MAX / chromosomes) return genome_option_error(argv, "length", "the genome is longer than 2^64 - 1 letters");
    if (length < (paired ? request.insert_size : read_length))
        return genome_option_error(argv, "length", paired ? "the chromosomes are shorter than the insert size"
                                                           : "the chromosomes are shorter than the reads");
    // Sorting holds the reads of a fragment's length of the genome at a time.
    if (request.keyword == format::alignments && reads / MAX_FRAGMENTS_PER_LETTER > chromosomes * length)
        return genome_option_error(argv, "reads", "more than 64 fragments per letter of the genome to sort");
    return -1;
}

// The command line as given, but for --shard, so that the program line of
// every shard's whole is the same.
std::string command_line_without_shard(int argc, char** argv) {
    std::string text = argv[0];
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word.starts_with("--shard=")) continue;
        if (word == "--shard") {
            ++i;
            continue;
        }
        (text += ' ') += word;
    }
    return text;
}

// The genome of a genome keyword's counts and options.
genome make_request_genome(const request& request) {
    std::uint32_t seed = request.genome_seed_given ? request.genome_seed : request.seed_given ? request.seed : 1;
    return make_genome(seed, static_cast<std::uint32_t>(request.counts[0]), request.counts[1], request.variant_rate,
                       request.indel_fraction);
}

// Writes the records; for vcf and sam request.seed is the seed, from the clock
// where none was given.
void dispatch(const request& request, int argc, char** argv, output& out) {
    random_source random;
    const std::uint32_t seed = request.seed;  // for vcf and sam
    const std::uint64_t* counts = request.counts;
    switch (request.keyword) {
        case format::vcf:
            emit_vcf(out, random, static_cast<std::uint32_t>(counts[0]), counts[1], static_cast<std::uint32_t>(counts[2]),
                     seed, request.strict);
            break;
        case format::sam: {
            const std::string command_line = request.strict ? command_line_text(argc, argv) : std::string();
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
            emit_reference(out, make_request_genome(request));
            break;
        case format::variants:
            emit_variants(out, make_request_genome(request), static_cast<std::uint32_t>(counts[2]));
            break;
        case format::reads:
        case format::alignments: {
            const genome g = make_request_genome(request);
            const bool paired = request.paired || request.mate != 0;
            const read_plan plan = make_read_plan(g, request.seed_given ? request.seed : 1, counts[2], counts[3], paired,
                                                  request.sample, request.insert_size, request.insert_sd);
            static quality_model qualities;
            make_quality_model(qualities, request.error_rate, counts[3]);
            if (request.keyword == format::reads) {
                // A shard is a range of the records.
                emit_reads(out, plan, qualities, request.name_prefix, request.mate != 0 ? request.mate : paired ? 3 : 1,
                           scale(request.shard - 1, counts[2], request.shards),
                           scale(request.shard, counts[2], request.shards));
                break;
            }
            // A shard is a range of the genome; the header stands in the first.
            if (request.shard == 1)
                emit_alignments_header(out, g, request.sample, request.name_prefix, command_line_without_shard(argc, argv));
            emit_alignments(out, plan, qualities, request.name_prefix, request.shard, request.shards);
            break;
        }
    }
}

}  // namespace

int parse_request(int argc, char** argv, request& request) {
    int status = -1;
    int first = parse_options(argc, argv, request, status);
    if (status >= 0 || request.action != request::write_records) return status;

    // A lone keyword, even an unknown one, gets the usage text.
    if (argc - first < 2) return show_usage(argv);
    const char* keyword = argv[first];
    const keyword_entry* entry = nullptr;
    for (const keyword_entry& candidate : KEYWORDS)
        if (std::strcmp(keyword, candidate.keyword) == 0) entry = &candidate;
    if (entry == nullptr) {
        std::fprintf(stderr, "%s: ", argv[0]);
        put_escaped(keyword);
        std::fputs(": Unsupported format.\n", stderr);
        return EX_UNAVAILABLE;
    }
    request.keyword = entry->kind;

    // After the keyword a known option is misplaced, and any other word that
    // looks like one is named as unknown: no count begins with "--". "--" and
    // a digit stays what it has always been, a count that is not a whole number.
    for (int i = first + 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (!looks_like_option(word)) continue;
        const option_entry* misplaced = find_option(word);
        if (misplaced != nullptr) return option_error(argv, misplaced->name, "options go before the format keyword");
        if (word[2] < '0' || word[2] > '9') return option_error(argv, word.substr(0, word.find('=')), "unknown option");
    }
    if (of_genome(entry->kind)) {
        if (argc - first - 1 != entry->counts) return show_genome_usage(argv);
        for (int i = 0; i < entry->counts; ++i)
            if (!parse_count(argv[first + 1 + i], request.counts[i])) return show_genome_usage(argv);
        return entry->kind == format::reads || entry->kind == format::alignments ? check_reads(argv, request, argv[first + 4])
                                                                                 : -1;
    }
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
        return EX_OK;
    } catch (const write_error& error) {
        std::fprintf(stderr, "%s: write error: %s\n", argv[0], describe(error));
        return EX_IOERR;
    } catch (const clock_error& error) {
        std::fprintf(stderr, "%s: cannot read the clock: %s\n", argv[0], std::strerror(error.error_number));
        return EX_OSERR;
    }
}
