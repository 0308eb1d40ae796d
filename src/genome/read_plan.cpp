// The plan of reads: how long fragments are, where they may start (over the
// chromosomes, or over a reference file's stretches of known letters) and
// where each group's places begin.
#include <algorithm>

#include "genome/fragments.hpp"
#include "reference/reference_file.hpp"

namespace {

// The places of a file's known stretches, for fragments of up to longest
// letters, or of the longest stretch where none is that long.
void plan_on_file(read_plan& plan, const reference_file& file, std::uint64_t longest) {
    std::uint64_t widest = 0;
    for (const known_stretch& k : file.known) widest = std::max(widest, k.end - k.start);
    plan.longest = std::min(widest, longest);
    plan.places_before.assign(1, 0);
    for (const known_stretch& k : file.known) {
        const std::uint64_t length = k.end - k.start;
        plan.places_before.push_back(plan.places_before.back() + (length >= plan.longest ? length - plan.longest + 1 : 0));
    }
    plan.chromosome_keys.assign(1, 0);
    for (const reference_sequence& s : file.sequences) plan.chromosome_keys.push_back(plan.chromosome_keys.back() + s.length);
}

}  // namespace

place_of_fragment find_place(const read_plan& plan, std::uint64_t place) {
    const genome& g = *plan.g;
    if (g.file == nullptr) {
        const std::uint64_t chromosome = quotient(place, plan.by_starts);
        return {chromosome + 1, place - chromosome * plan.starts, 0, g.length};
    }
    // The stretch whose places hold it, and the sequence whose stretches hold that.
    const auto& before = plan.places_before;
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(before.begin(), before.end(), place) - before.begin()) - 1;
    const known_stretch& stretch = g.file->known[k];
    const auto& sequences = g.file->sequences;
    const auto holder = std::upper_bound(sequences.begin(), sequences.end(), k,
                                         [](std::size_t n, const reference_sequence& s) { return n < s.first_stretch; });
    const auto chromosome = static_cast<std::uint64_t>(holder - sequences.begin());
    return {chromosome, stretch.start + (place - before[k]), stretch.start, stretch.end};
}

std::uint64_t chromosome_key(const read_plan& plan, std::uint64_t chromosome) {
    if (plan.g->file == nullptr) return (chromosome - 1) * plan.g->length;
    return plan.chromosome_keys[chromosome - 1];
}

read_plan make_read_plan(const genome& g, std::uint32_t seed, std::uint64_t fragments, std::uint64_t read_length,
                         bool paired, std::uint32_t sample, std::uint64_t insert_mean, std::uint64_t insert_sd,
                         const library* lib) {
    read_plan plan;
    plan.g = &g;
    static const library nothing_added;
    plan.lib = lib != nullptr ? lib : &nothing_added;
    plan.shortest = shortest_fragment(read_length, lib);
    plan.fragments = fragments;
    plan.read_length = read_length;
    plan.paired = paired;
    plan.sample = sample;
    plan.insert_mean = insert_mean;
    plan.insert_sd = insert_sd;
    if (g.file == nullptr) {
        plan.longest = longest_fragment(g.length, plan.shortest, insert_mean, insert_sd);
        plan.starts = g.length - plan.longest + 1;
    } else {
        plan_on_file(plan, *g.file, longest_fragment(UINT64_MAX, plan.shortest, insert_mean, insert_sd));
    }
    plan.key = mix(mix(seed ^ 0x7265616473));
    plan.order_bits = 1;
    while (plan.order_bits < 32 && (std::uint64_t{1} << (2 * plan.order_bits)) < fragments) ++plan.order_bits;
    plan.places = g.file == nullptr ? g.chromosomes * plan.starts : plan.places_before.back();
    make_key_bases(plan);
    make_order_rounds(plan);
    plan.by_starts = make_divisor(plan.starts);
    plan.by_fragments = make_divisor(fragments);
    return plan;
}

std::uint64_t longest_fragment(std::uint64_t length, std::uint64_t shortest, std::uint64_t insert_mean,
                               std::uint64_t insert_sd) {
    // Fragments reach 4 standard deviations past the mean at most.
    std::uint64_t reach = insert_sd > (UINT64_MAX - insert_mean) / 4 ? UINT64_MAX : insert_mean + 4 * insert_sd;
    return std::min(length, std::max({shortest, reach, std::uint64_t{1}}));
}

std::uint64_t grown_fragment(std::uint64_t read_length) {
    // Any 12 letters of the reference keep 2 at least, as a deletion takes 10
    // at most and two sites have a free letter and the later one's anchor
    // between them: so 12 ceil(r / 2) letters hold a read. A fragment grows
    // while it has fewer letters than a read, by a read's length at most.
    return 12 * ((read_length + 1) / 2) + read_length - 1;
}

std::uint64_t widest_fragment(const read_plan& plan) { return std::max(plan.longest, grown_fragment(plan.read_length)); }

std::uint64_t end_reach(const read_plan& plan, std::uint64_t chromosome) {
    // A fragment reaches left only once it ends at the chromosome's end: the
    // step that gets there moves its start by a read's length at most, and
    // every later one starts from a stretch at the end with fewer letters
    // than a read, on one of the sample's haplotypes, and adds a read's
    // length at most. Such a stretch is shorter than the one found here.
    const std::uint64_t length = plan.g->length, r = plan.read_length;
    std::uint64_t widest = 0;
    for (unsigned which = 0; which < 2; ++which) {
        const haplotype h = make_haplotype(*plan.g, chromosome, plan.sample, which);
        std::uint64_t from = length - std::min(r, length);
        for (std::uint64_t letters; (letters = count_letters(h, from, length)) < r && from > 0;)
            from -= std::min(r - letters, from);
        widest = std::max(widest, length - from);
    }
    return widest + r;
}


