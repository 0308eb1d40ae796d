// The options of the command line and the help.
#include "cli/options.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/messages.hpp"

namespace {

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

// Read names must be valid SAM QNAMEs.
bool valid_name_prefix(std::string_view text) {
    if (text.empty() || text.size() > name_text::CAPACITY) return false;
    for (char c : text)
        if (c < '!' || c > '~' || c == '@') return false;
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

}  // namespace

// "--" alone, and any other word that starts with one dash, is no option: it
// stands where the format keyword does.
const option_entry* find_option(std::string_view word) {
    word = word.substr(0, word.find('='));
    for (const option_entry& entry : OPTIONS)
        if (word == entry.name) return &entry;
    return nullptr;
}

bool looks_like_option(std::string_view word) { return word == "-h" || (word.size() > 2 && word.starts_with("--")); }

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
