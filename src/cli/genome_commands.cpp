// The keywords of the genome family on the command line.
#include "cli/genome_commands.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/messages.hpp"
#include "formats/formats.hpp"

namespace {

// Sorting holds the reads of a fragment's length of the genome at a time:
// the fragments per letter, the longest fragment and the fragments that
// start within it and a read's length of one another are bounded.
constexpr std::uint64_t MAX_FRAGMENTS_PER_LETTER = 64;
constexpr std::uint64_t MAX_SORTED_FRAGMENT = 1000000;
constexpr std::uint64_t MAX_FRAGMENTS_WITHIN_REACH = 100000;

// Whether a b > c d.
bool product_above(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    return static_cast<unsigned __int128>(a) * b > static_cast<unsigned __int128>(c) * d;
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

}  // namespace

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
    if (request.keyword != format::alignments) return -1;
    if (product_above(reads, 1, MAX_FRAGMENTS_PER_LETTER, chromosomes * length))
        return genome_option_error(argv, "reads", "more than 64 fragments per letter of the genome to sort");
    const std::uint64_t longest = longest_fragment(length, read_length, request.insert_size, request.insert_sd);
    if (longest > MAX_SORTED_FRAGMENT)
        return genome_option_error(argv, request.insert_size > MAX_SORTED_FRAGMENT ? "--insert-size" : "--insert-sd",
                                   "fragments of more than 1000000 letters to sort");
    // Fragments start on each chromosome's first length - longest + 1 places.
    const std::uint64_t starts = length - longest + 1;
    if (product_above(reads, std::min(longest + read_length, starts), MAX_FRAGMENTS_WITHIN_REACH, chromosomes * starts))
        return genome_option_error(argv, "reads",
                                   "more than 100000 fragments start within the longest fragment and a read to sort");
    return -1;
}

void dispatch_genome(const request& request, int argc, char** argv, output& out) {
    const std::uint64_t* counts = request.counts;
    switch (request.keyword) {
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
        default:
            break;
    }
}
