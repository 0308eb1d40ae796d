// The keywords of the genome family on the command line.
#include "cli/genome_commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sysexits.h>
#include <unistd.h>

#include "cli/messages.hpp"
#include "cli/values.hpp"
#include "formats/formats.hpp"
#include "reference/reference_file.hpp"

namespace {

// Sorting holds the reads of a fragment's length of the genome at a time:
// the fragments per letter, the longest fragment and the fragments that
// start within it and a read's length of one another are bounded.
constexpr std::uint64_t MAX_FRAGMENTS_PER_LETTER = 64;
constexpr std::uint64_t MAX_SORTED_FRAGMENT = 1000000;
constexpr std::uint64_t MAX_FRAGMENTS_WITHIN_REACH = 100000;

// Whether a b > c d, also where the compiler has no 128-bit type.
bool product_above(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    const std::uint64_t high = multiply_high(a, b), other = multiply_high(c, d);
    return high != other ? high > other : a * b > c * d;
}

// SAM's QNAME holds 254 characters.
constexpr std::uint64_t MAX_READ_NAME = 254;

std::uint64_t digits(std::uint64_t n) {
    std::uint64_t count = 1;
    for (; n >= 10; n /= 10) ++count;
    return count;
}

// The file of --reference, open for the whole run.
reference_file opened_reference;

// The known letters of a reference file, and its longest known stretch.
std::uint64_t known_letters(const reference_file& file, std::uint64_t& widest) {
    std::uint64_t letters = 0;
    widest = 0;
    for (const known_stretch& k : file.known) {
        letters += k.end - k.start;
        widest = std::max(widest, k.end - k.start);
    }
    return letters;
}

// The longest name the reads may have: the prefix, the largest read number,
// chromosome and positions, and the separators.
std::uint64_t longest_read_name(const request& request, bool paired) {
    std::uint64_t position = digits(request.counts[1]);
    std::uint64_t chromosome = 4 + digits(static_cast<std::uint32_t>(request.counts[0]));  // "_chr" and its number
    if (request.file != nullptr) {
        position = chromosome = 0;
        for (const reference_sequence& s : request.file->sequences) {
            position = std::max(position, digits(s.length));
            chromosome = std::max<std::uint64_t>(chromosome, 1 + s.name.size());
        }
    }
    return request.name_prefix.size + digits(request.counts[2] - 1) + chromosome + 1 + position + (paired ? 1 + position : 0) + 2;
}

// The command line as given, but for --shard, --shard-header, --header-only
// and --threads, so that the program line of every shard's whole, and of its
// header alone, made by any number of threads, is the same.
std::string command_line_of_whole(int argc, char** argv, const request& request) {
    std::string text = argv[0];
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word.starts_with("--shard=") || i == request.shard_header || i == request.header_only) continue;
        if (i >= request.threads_first && i <= request.threads_last && request.threads_last > 0) continue;
        if (word == "--shard") {
            ++i;
            continue;
        }
        (text += ' ') += word;
    }
    return text;
}

// The genome of a genome keyword's counts and options, or of its file.
genome make_request_genome(const request& request) {
    std::uint32_t seed = request.genome_seed_given ? request.genome_seed : request.seed_given ? request.seed : 1;
    const genome g = make_genome(seed, static_cast<std::uint32_t>(request.counts[0]), request.counts[1], request.variant_rate,
                                 request.indel_fraction);
    return request.file != nullptr ? with_reference(g, *request.file) : g;
}

read_plan make_request_plan(const request& request, const genome& g) {
    const bool paired = request.paired || request.mate != 0;
    return make_read_plan(g, request.seed_given ? request.seed : 1, request.counts[2], request.counts[3], paired,
                          request.sample, request.insert_size, request.insert_sd, &request.lib);
}

// The fewest letters a chromosome (or on a file, a stretch of known letters)
// must have for the reads: the insert size with pairs, else a read's; where
// reads may run into their adapter, a letter at least.
std::uint64_t least_stretch(const request& request) {
    const bool paired = request.paired || request.mate != 0;
    const std::uint64_t shortest = shortest_fragment(request.counts[3], &request.lib);
    return paired ? std::max(request.insert_size, shortest) : shortest;
}

// Opens the file of --reference: returns its status with the message, or -1.
int open_request_reference(char** argv, request& request) {
    reference_error error;
    close_reference(opened_reference);  // of an earlier run in the same process
    if (!open_reference(request.reference, opened_reference, error)) {
        std::fprintf(stderr, "%s: ", argv[0]);
        put_escaped(error.message);
        std::fputc('\n', stderr);
        return error.status;
    }
    request.file = &opened_reference;
    return -1;
}

// What reads cannot be made of a reference file, as check_reads says.
int check_reads_on_file(char** argv, const request& request) {
    const std::uint64_t reads = request.counts[2], read_length = request.counts[3];
    const bool paired = request.paired || request.mate != 0;
    std::uint64_t widest;
    const std::uint64_t letters = known_letters(*request.file, widest);
    if (widest < least_stretch(request))
        return genome_option_error(argv, "--reference", paired ? "no stretch of known letters is as long as the insert size"
                                                               : "no stretch of known letters is as long as the reads");
    if (longest_read_name(request, paired) > MAX_READ_NAME)
        return genome_option_error(argv, "--name-prefix", "too long for these counts: read names would pass 254 characters, SAM's most");
    const genome g = make_request_genome(request);
    const read_plan plan = make_request_plan(request, g);
    if (request.keyword == format::alignments) {
        if (product_above(reads, 1, MAX_FRAGMENTS_PER_LETTER, letters))
            return genome_option_error(argv, "reads", "more than 64 fragments per letter of the genome to sort");
        if (plan.longest > MAX_SORTED_FRAGMENT)
            return genome_option_error(argv, request.insert_size > MAX_SORTED_FRAGMENT ? "--insert-size" : "--insert-sd",
                                       "fragments of more than 1000000 letters to sort");
        const std::uint64_t places = plan.places;
        if (product_above(reads, std::min(plan.longest + read_length, places), MAX_FRAGMENTS_WITHIN_REACH, places))
            return genome_option_error(argv, "reads",
                                       "more than 100000 fragments start within the longest fragment and a read to sort");
    }
    if (!stretches_hold_reads(plan))
        return genome_option_error(argv, "--reference", "the sample's deletions leave a stretch of known letters shorter than the reads");
    return -1;
}

// What --mate2 asks of the keyword and the other options: returns the usage
// status with a line naming it, or -1.
int check_mate2(char** argv, const request& request) {
    if (request.mate2 == nullptr) return -1;
    if (request.keyword != format::reads) return genome_option_error(argv, "--mate2", "taken by reads only");
    if (request.mate != 0) return genome_option_error(argv, "--mate2", "not with --mate");
    if (!request.paired) return genome_option_error(argv, "--mate2", "needs --paired");
    return -1;
}

// Writes the reads, mate 2 into the file of --mate2 where it is given.
void emit_request_reads(const request& request, output& out, const read_plan& plan, const quality_model& qualities,
                        unsigned mates) {
    const std::uint64_t* counts = request.counts;
    // A shard is a range of the records.
    const std::uint64_t first = scale(request.shard - 1, counts[2], request.shards);
    const std::uint64_t end = scale(request.shard, counts[2], request.shards);
    const std::uint64_t record_bytes = longest_read_name(request, true) + 2 * counts[3] + 8;
    if (request.mate2 == nullptr) {
        if (request.threads > 1)
            emit_reads_in_parts(out, nullptr, plan, qualities, request.name_prefix, mates, first, end, request.threads,
                                (mates == 3 ? 2 : 1) * record_bytes);
        else
            emit_reads(out, plan, qualities, request.name_prefix, mates, first, end);
        return;
    }
    static output second(-1);
    second.fd = request.mate2_descriptor;
    second.next = second.buffer;
    try {
        if (request.threads > 1)
            emit_reads_in_parts(out, &second, plan, qualities, request.name_prefix, mates, first, end, request.threads,
                                record_bytes);
        else
            emit_reads(out, plan, qualities, request.name_prefix, mates, first, end, &second);
        flush(second);
    } catch (const write_error&) {
        give_back_room(second);
        close(second.fd);
        throw;
    }
    // A file system may report a failed write only when the file is closed.
    if (close(second.fd) != 0) throw write_error{errno, second.fd};
}

}  // namespace

int open_mate2(char** argv, request& request) {
    if (request.mate2 == nullptr) return -1;
    int descriptor = open(request.mate2, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Where standard output or error is closed, the file would take its
    // number and its bytes.
    if (descriptor >= 0 && descriptor <= STDERR_FILENO) {
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error_number = errno;
        close(descriptor);
        errno = error_number;
        descriptor = moved;
    }
    if (descriptor < 0) {
        const int error_number = errno;
        std::fprintf(stderr, "%s: ", argv[0]);
        put_escaped(request.mate2);
        std::fprintf(stderr, ": cannot create: %s\n", std::strerror(error_number));
        return EX_CANTCREAT;
    }
    enlarge_pipe(descriptor);
    request.mate2_descriptor = descriptor;
    return -1;
}

int read_genome_counts(int argc, char** argv, int first, int counts, request& request) {
    const bool of_reads = request.keyword == format::reads || request.keyword == format::alignments;
    // With --reference the genome's two counts are the file's.
    int skip = 0;
    if (request.reference != nullptr) {
        if (request.keyword == format::reference)
            return genome_option_error(argv, "--reference", "not with reference: the file is the reference");
        skip = 2;
    }
    if (int status = check_mate2(argv, request); status >= 0) return status;
    if (argc - first - 1 != counts - skip) return request.reference != nullptr ? show_reference_usage(argv) : show_genome_usage(argv);
    for (int i = skip; i < counts; ++i) {
        const char* count = argv[first + 1 + i - skip];
        if (parse_count(count, request.counts[i])) continue;
        // The reads of reads and alignments may be given as a depth.
        if (!of_reads || i != 2 || !parse_depth(count, request.reads_depth))
            return request.reference != nullptr ? show_reference_usage(argv) : show_genome_usage(argv);
        request.depth_given = true;
    }
    if (request.reference != nullptr)
        if (int status = open_request_reference(argv, request); status >= 0) return status;
    if (!of_reads) return -1;
    if (int status = resolve_depth(argv, request); status >= 0) return status;
    if (int status = check_reads(argv, request, argv[argc - 1]); status >= 0) return status;
    if (edits_reads(request.lib)) prepare_edits(request.lib, request.counts[3]);
    return -1;
}

int resolve_depth(char** argv, request& request) {
    if (!request.depth_given) return -1;
    const std::uint64_t chromosomes = static_cast<std::uint32_t>(request.counts[0]), length = request.counts[1];
    const std::uint64_t read_length = request.counts[3];
    const bool paired = request.paired || request.mate != 0;
    // A read length out of range is check_reads' to name.
    if (read_length == 0 || read_length > quality_model::MAX_READ_LENGTH) return -1;
    if (chromosomes != 0 && length > UINT64_MAX / chromosomes)
        return genome_option_error(argv, "length", "the genome is longer than 2^64 - 1 letters");
    std::uint64_t widest = 0, letters = chromosomes * length;
    if (request.file != nullptr) letters = known_letters(*request.file, widest);
    if (!reads_for_depth(request.reads_depth, letters, read_length * (paired ? 2 : 1), request.counts[2]))
        return genome_option_error(argv, "reads", "the depth is more than 2^64 - 1 reads");
    return -1;
}

// What reads cannot be made: returns the usage status with a line naming
// it, or -1.
int check_reads(char** argv, const request& request, const char* read_length_text) {
    const std::uint64_t chromosomes = static_cast<std::uint32_t>(request.counts[0]), length = request.counts[1];
    const std::uint64_t reads = request.counts[2], read_length = request.counts[3];
    const bool paired = request.paired || request.mate != 0;
    if (request.paired && request.mate != 0) return genome_option_error(argv, "--mate", "not with --paired");
    if (read_length == 0 || read_length > quality_model::MAX_READ_LENGTH)
        return genome_option_error(argv, "read_length", "not 1 to 100000", read_length_text);
    if (paired && request.insert_size < read_length && !request.lib.adapters)
        return genome_option_error(argv, "--insert-size", "below the read length");
    if (reads == 0) return -1;
    if (request.file != nullptr) return check_reads_on_file(argv, request);
    if (chromosomes == 0) return genome_option_error(argv, "chromosomes", "no genome to draw reads from");
    if (length > UINT64_MAX / chromosomes) return genome_option_error(argv, "length", "the genome is longer than 2^64 - 1 letters");
    if (length < least_stretch(request))
        return genome_option_error(argv, "length", paired ? "the chromosomes are shorter than the insert size"
                                                           : "the chromosomes are shorter than the reads");
    if (longest_read_name(request, paired) > MAX_READ_NAME)
        return genome_option_error(argv, "--name-prefix", "too long for these counts: read names would pass 254 characters, SAM's most");
    if (request.keyword == format::alignments) {
        if (product_above(reads, 1, MAX_FRAGMENTS_PER_LETTER, chromosomes * length))
            return genome_option_error(argv, "reads", "more than 64 fragments per letter of the genome to sort");
        const std::uint64_t longest =
            longest_fragment(length, shortest_fragment(read_length, &request.lib), request.insert_size, request.insert_sd);
        if (longest > MAX_SORTED_FRAGMENT)
            return genome_option_error(argv, request.insert_size > MAX_SORTED_FRAGMENT ? "--insert-size" : "--insert-sd",
                                       "fragments of more than 1000000 letters to sort");
        // Fragments start on each chromosome's first length - longest + 1 places.
        const std::uint64_t starts = length - longest + 1;
        if (product_above(reads, std::min(longest + read_length, starts), MAX_FRAGMENTS_WITHIN_REACH, chromosomes * starts))
            return genome_option_error(argv, "reads",
                                       "more than 100000 fragments start within the longest fragment and a read to sort");
    }
    const genome g = make_request_genome(request);
    if (!haplotypes_hold_reads(make_request_plan(request, g)))
        return genome_option_error(argv, "length", "the sample's deletions leave a chromosome shorter than the reads");
    return -1;
}

int check_reference_reads(char** argv, const request& request) {
    reference_error error;
    if (request.file == nullptr || !reference_failed(*request.file, error)) return -1;
    std::fprintf(stderr, "%s: ", argv[0]);
    put_escaped(error.message);
    std::fputc('\n', stderr);
    return error.status;
}

void dispatch_genome(const request& request, int argc, char** argv, output& out) {
    const std::uint64_t* counts = request.counts;
    switch (request.keyword) {
        case format::reference:
            emit_reference(out, make_request_genome(request));
            break;
        case format::variants:
            if (request.header_only) {
                emit_variants_header(out, make_request_genome(request), static_cast<std::uint32_t>(counts[2]));
                break;
            }
            emit_variants(out, make_request_genome(request), static_cast<std::uint32_t>(counts[2]));
            break;
        case format::reads:
        case format::alignments: {
            const genome g = make_request_genome(request);
            const bool paired = request.paired || request.mate != 0;
            const read_plan plan = make_request_plan(request, g);
            static quality_model qualities;
            make_quality_model(qualities, request.error_rate, counts[3]);
            if (request.keyword == format::reads) {
                emit_request_reads(request, out, plan, qualities, request.mate != 0 ? request.mate : paired ? 3 : 1);
                break;
            }
            // A shard is a range of the genome; the header stands in the first,
            // or with --shard-header in every one.
            if (request.shard == 1 || request.shard_header || request.header_only)
                emit_alignments_header(out, g, request.sample, request.name_prefix, command_line_of_whole(argc, argv, request));
            if (request.header_only) break;
            if (request.threads > 1)
                emit_alignments_in_parts(out, plan, qualities, request.name_prefix, request.shard, request.shards,
                                         request.threads, longest_read_name(request, paired) + 2 * counts[3] + 200);
            else
                emit_alignments(out, plan, qualities, request.name_prefix, request.shard, request.shards);
            break;
        }
        default:
            break;
    }
}
