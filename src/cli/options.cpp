// The options of the command line, read into the request.
#include "cli/options.hpp"

#include <cstring>

#include "cli/messages.hpp"
#include "cli/values.hpp"
#include "genome/genome.hpp"

namespace {

// One value for each effect, not for each spelling: -h and --help share help. The switch in
// parse_options has no default, so a value added here without a case there would be accepted on
// the command line and do nothing.
enum class option {
    seed, name_prefix, strict, help, version, genome_seed, variant_rate, indel_fraction,
    sample, insert_size, insert_sd, error_rate, paired, mate, shard, reference,
    adapters, duplicates, n_rate, quality_bins, indel_error_rate, threads,
    shard_header, header_only, mate2
};
struct option_entry {
    std::string_view name;
    option kind;
    // Where this is true, parse_options has set value to a non-null text before its switch, so the
    // cases read it without a test. Where it is false, a word with "=" is refused.
    bool takes_value;
    // parse_options does not refuse such an option itself; it only records the first one's name in
    // request.genome_option.
    bool of_genome = false;  // taken by the genome keywords only
};
// An entry's position is also its index in the given array of parse_options, which is sized from
// this table, so entries can be added or reordered freely.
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
    {"--reference", option::reference, true, true},
    {"--adapters", option::adapters, true, true},
    {"--duplicates", option::duplicates, true, true},
    {"--n-rate", option::n_rate, true, true},
    {"--quality-bins", option::quality_bins, true, true},
    {"--indel-error-rate", option::indel_error_rate, true, true},
    {"--threads", option::threads, true, true},
    {"--shard-header", option::shard_header, false, true},
    {"--header-only", option::header_only, false},
    {"--mate2", option::mate2, true, true},
};

// The option named by word (before any "="), or null.
const option_entry* find_option(std::string_view word) {
    // Without "=" find returns npos, and substr then keeps the whole word. "--seed=5" is looked up
    // as "--seed"; the match is exact, so shortened names are not found.
    word = word.substr(0, word.find('='));
    for (const option_entry& entry : OPTIONS)
        if (word == entry.name) return &entry;
    return nullptr;
}

// Whether a word is read as an option: "-h", or "--" and more. "--" alone,
// and any other word that starts with one dash, stands where the format
// keyword does.
bool looks_like_option(std::string_view word) { return word == "-h" || (word.size() > 2 && word.starts_with("--")); }

// A chance from 0 to most as a fraction of 2^bits, rounded down; false where
// the text is no such decimal or a chance above 0 that rounds to none.
bool parse_chance(const char* text, double most, int bits, std::uint32_t& chance) {
    // A bits of 32 selects 2^-32 and any other value 2^-24; the callers pass 32 or 24.
    const double unit = bits == 32 ? 0x1p-32 : 0x1p-24;
    double value;
    // The first test turns away a chance above 0 that the cast below would cut to 0, which would
    // switch the effect off without a word.
    if (decimal_below(text, unit) || !parse_decimal(text, most, value)) return false;
    // Dividing by a power of two is exact, and the cast drops the fraction: 0.1 in 24 bits is
    // 1677721.6 and becomes 1677721. With 32 bits most must stay below 1, since 1 would give 2^32,
    // which does not fit; the 0.9 of --duplicates gives 3865470566.
    chance = static_cast<std::uint32_t>(value / unit);
    return true;
}

// "truseq", or the adapters of mate 1 and mate 2 as "R1SEQ,R2SEQ": 1 to 64
// letters A, C, G or T each, in either case.
bool parse_adapters(std::string_view text, library& lib) {
    // The kit's name is swapped for its two sequences of 33 letters, which then pass the same
    // checks as typed ones. The comparison heeds case, so "TruSeq" is taken as sequences and fails
    // for want of a comma.
    if (text == "truseq") text = "AGATCGGAAGAGCACACGTCTGAACTCCAGTCA,AGATCGGAAGAGCGTCGTGTAGGGAAAGAGTGT";
    // The split is at the first comma; a second one stays in mate 2's part and is refused there as
    // a letter.
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    const std::string_view adapters[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int which = 0; which < 2; ++which) {
        const std::string_view a = adapters[which];
        // The length is checked before any letter is stored, so the loop below writes at most
        // MOST_ADAPTER of them.
        if (a.empty() || a.size() > library::MOST_ADAPTER) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const char upper = static_cast<char>(a[i] >= 'a' && a[i] <= 'z' ? a[i] - 'a' + 'A' : a[i]);
            if (upper != 'A' && upper != 'C' && upper != 'G' && upper != 'T') return false;
            // Letters are stored as they are checked, so a refusal may leave part of an adapter
            // behind; lib.adapters is set only once both have passed.
            lib.adapter[which][i] = upper;
        }
        lib.adapter_length[which] = static_cast<std::uint32_t>(a.size());
    }
    lib.adapters = true;
    return true;
}

}  // namespace

int parse_options(int argc, char** argv, request& request, int& status) {
    bool given[sizeof OPTIONS / sizeof OPTIONS[0]] = {};
    int i = 1;
    // The loop ends at the first word that is no option: with "--seed 5 fasta 10 100" it stops at
    // index 3, the keyword, and returns 3.
    for (; i < argc && looks_like_option(argv[i]); ++i) {
        std::string_view word = argv[i];
        const option_entry* entry = find_option(word);
        std::string_view name = word.substr(0, word.find('='));
        // The comma operator sets status and then returns i. On success status is left untouched,
        // so the caller must give it a starting value that no error has.
        if (entry == nullptr) return status = option_error(argv, name, "unknown option"), i;
        // Only the first genome option is kept, under its table name, without any "=value".
        if (entry->of_genome && request.genome_option.empty()) request.genome_option = entry->name;
        bool& seen = given[entry - OPTIONS];
        if (seen) return status = option_error(argv, name, "given twice"), i;
        seen = true;

        const char* value = nullptr;
        // A name shorter than the word means there was an "=". In "--seed=5" the name has 6
        // characters, so the value starts at 7; "--seed=" gives an empty text, not null, which the
        // cases must handle.
        if (name.size() < word.size()) {
            if (!entry->takes_value) return status = option_error(argv, name, "takes no value"), i;
            value = argv[i] + name.size() + 1;
        } else if (entry->takes_value) {
            // The next word is the value whatever it looks like, so "--name-prefix --strict" takes
            // "--strict" as the prefix. The increment leaves i on the value, and the loop's own
            // then steps past it.
            if (i + 1 == argc) return status = option_error(argv, name, "needs a value"), i;
            value = argv[++i];
        }

        std::uint64_t number;
        switch (entry->kind) {
            case option::seed:
                if (*value == '\0' || !parse_count(value, number))
                    return status = option_error(argv, name, "not a whole number", value), i;
                request.seed_given = true;
                // The low 32 bits are kept, so 4294967297 gives the seed 1.
                request.seed = static_cast<std::uint32_t>(number);
                break;
            case option::name_prefix:
                // The check against the capacity comes before make_name; the message spells the
                // limit out as 200, so the two must change together.
                if (!valid_name_prefix(value, name_text::CAPACITY))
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
                // This comes first because a rate such as 0.0000000001 lies within 0 to 0.05 and
                // would otherwise pass the range check.
                if (decimal_below(value, SMALLEST_VARIANT_RATE))
                    return status = genome_option_error(argv, name, "above 0 but below 2^-31 (about 4.66e-10), the smallest rate drawn",
                                                        value), i;
                if (!parse_decimal(value, 0.05, request.variant_rate))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 0.05", value), i;
                break;
            case option::indel_fraction:
                if (!parse_decimal(value, 1, request.indel_fraction))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 1", value), i;
                break;
            case option::sample:
                // Larger numbers are refused rather than cut, since 2^32 would become 0 and select
                // the reference in place of a sample.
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
            case option::reference:
                if (*value == '\0') return status = genome_option_error(argv, name, "needs a file"), i;
                request.reference = value;
                break;
            case option::adapters:
                if (!parse_adapters(value, request.lib))
                    return status = genome_option_error(argv, name, "not truseq or R1SEQ,R2SEQ of 1 to 64 letters A, C, G or T each",
                                                        value), i;
                break;
            case option::duplicates:
                // This chance is in units of 2^-32, where the other two are in units of 2^-24:
                // 0.25 is stored as 1073741824.
                if (!parse_chance(value, 0.9, 32, request.lib.copies))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 0.9, 0 or at least 2^-32", value), i;
                break;
            case option::n_rate:
                if (!parse_chance(value, 0.1, 24, request.lib.n_calls))
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 0.1, 0 or at least 2^-24", value), i;
                break;
            case option::indel_error_rate: {
                // Half of them skip a letter, half read an extra one.
                std::uint32_t both;
                // A single unit cannot be halved, so the smallest chance above 0 is two units,
                // 2^-23.
                if (!parse_chance(value, 0.01, 24, both) || both == 1)
                    return status = genome_option_error(argv, name, "not a decimal number from 0 to 0.01, 0 or at least 2^-23", value), i;
                // An odd unit goes to the extra letters, so that the two always add up to the
                // whole: 0.001 is 16777 units, 8389 extra and 8388 skipped.
                request.lib.extra_letters = both - both / 2;
                request.lib.skipped_letters = both / 2;
                break;
            }
            case option::quality_bins:
                // The whole text is compared, so "04" and "8x" are refused and the first character
                // alone gives the number below.
                if (std::strcmp(value, "4") != 0 && std::strcmp(value, "8") != 0)
                    return status = genome_option_error(argv, name, "not 4 or 8", value), i;
                request.lib.bins = value[0] - '0';
                break;
            case option::threads:
                if (*value == '\0' || !parse_count(value, number) || number < 1 || number > 256)
                    return status = genome_option_error(argv, name, "not a whole number from 1 to 256", value), i;
                request.threads = static_cast<unsigned>(number);
                // These are the first and last words the option takes up in argv. "--threads=4" at
                // index 1 gives 1 and 1; "--threads 4" gives 1 and 2, as i has already moved on to
                // the value.
                request.threads_first = name.size() < word.size() ? i : i - 1;
                request.threads_last = i;
                break;
            case option::mate:
                if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0)
                    return status = genome_option_error(argv, name, "not 1 or 2", value), i;
                request.mate = value[0] == '1' ? 1 : 2;
                break;
            case option::shard_header:
                // The word's index is stored, not a flag; the loop starts at 1, so it is never 0.
                request.shard_header = i;
                break;
            case option::header_only:
                request.header_only = i;
                break;
            case option::mate2:
                if (*value == '\0') return status = genome_option_error(argv, name, "needs a file"), i;
                request.mate2 = value;
                break;
            case option::help:
            case option::version:
                // An argc of 2 means that the option is the only word after the program's name, so
                // "--seed 1 --help" is an error.
                if (argc != 2) return status = option_error(argv, name, "takes no other arguments"), i;
                request.action = entry->kind == option::help ? request::show_help : request::show_version;
                break;
        }
    }
    // This equals argc where no keyword follows, so the caller must compare the two before reading
    // the word.
    return i;
}

int check_words_after(int argc, char** argv, int first) {
    for (int i = first; i < argc; ++i) {
        std::string_view word = argv[i];
        if (!looks_like_option(word)) continue;
        const option_entry* misplaced = find_option(word);
        // The name comes from the table, so a misplaced "--seed=5" is reported as "--seed".
        if (misplaced != nullptr) return option_error(argv, misplaced->name, "options go before the format keyword");
        // Reading word[2] is in bounds: looks_like_option lets through only "-h", which
        // find_option knows and the line above returns for, and words longer than two characters.
        // "--5" passes on to be judged as a count.
        if (word[2] < '0' || word[2] > '9') return option_error(argv, word.substr(0, word.find('=')), "unknown option");
    }
    return -1;
}
