// Haplotypes: the reference with a sample's variants.
#include "genome/haplotype.hpp"

#include "genome/kept_tiles.hpp"

namespace {

// Tallies haplotype letters as a walk's visitor: a deletion adds none, so 10 matched letters, a
// 2-letter insertion and a 3-letter deletion make 12.
struct letter_counter {
    std::uint64_t letters = 0;
    void match(std::uint64_t, std::uint64_t n) { letters += n; }
    void snv(std::uint64_t, unsigned) { ++letters; }
    void insertion(const site& s) { letters += s.length; }
    void deletion(std::uint64_t, std::uint64_t) {}
};

}  // namespace

haplotype make_haplotype(const genome& g, std::uint64_t chromosome, std::uint32_t sample, unsigned which) {
    haplotype h;
    // Only the address is kept, so g must outlive the haplotype.
    h.g = &g;
    h.chromosome = chromosome;
    h.letters = letters_key(g, chromosome);
    h.genotypes = genotypes_key(g, chromosome);
    h.sample = sample;
    h.which = which;
    return h;
}

std::uint64_t count_letters(const haplotype& h, std::uint64_t from, std::uint64_t to) {
    letter_counter counter;
    walk_haplotype(h, from, to, counter);
    return counter.letters;
}

std::uint64_t count_letters(const haplotype& h, const carried_sites& carried, std::uint64_t from, std::uint64_t to) {
    letter_counter counter;
    walk_haplotype(h, carried, from, to, counter);
    return counter.letters;
}

void gather_sites(const haplotype& h, std::uint64_t from, std::uint64_t to, carried_sites& carried, int which) {
    carried.stretches = which + 1;
    carried_sites::stretch& kept = carried.kept[which];
    kept.from = from;
    kept.to = to;
    // Both stretches share sites[]: after 5 sites in stretch 0, stretch 1 starts at 5 and has room
    // for 27. Stretch 0 must therefore be gathered first.
    kept.first = which == 0 ? 0 : carried.kept[0].first + carried.kept[0].count;
    kept.count = 0;
    kept.complete = true;
    // The reference carries no sites, so the empty stretch is already complete.
    if (h.sample == 0) return;
    carried.tiles = room_for(carried.tiles, *h.g, h.sample);
    take_carried_sites(carried.tiles, h, from, to, [&](const site& s) {
        // Tested before storing, so 32 sites in all still fit; one more marks this stretch
        // incomplete, and walks then pass it over.
        if (kept.first + kept.count == carried_sites::CAPACITY) {
            kept.complete = false;
            return false;
        }
        carried.sites[kept.first + kept.count++] = s;
        return true;
    });
}
