// The genome family: the genome's letters and sites, and the keywords that
// write them, end to end.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "genome/genome.hpp"
#include "genome/haplotype.hpp"
#include "genome/kept_tiles.hpp"
#include "genome/sites.hpp"
#include "program.hpp"
#include "reference/reference_file.hpp"
#include "support.hpp"

namespace {

// The slow reference for the block writers: it asks letter_at for each position separately and
// turns the code into a character through GENOME_ALPHABET. position + n must stay below 2^64 to
// avoid wrapping to the start.
std::string letters_one_by_one(const chromosome_letters& key, std::uint64_t position, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += GENOME_ALPHABET[letter_at(key, position + i)];
    return text;
}

// Letters written many at a time are the letters asked for one by one, from
// any position, across blocks, past 2^32 and near 2^64.
TEST(GenomeLetters, ManyAtATimeAreTheLettersOneByOne) {
    // The genome has length 0 and its letters are still read far beyond that, since a letter
    // follows from the key and the position, not from the chromosome's length.
    const genome g = make_genome(1, 2, 0, 0, 0);
    const chromosome_letters key = letters_key(g, 2);
    // The last start plus the largest size is 18446744073709551000, still below 2^64, so no
    // position wraps.
    const std::uint64_t starts[] = {0, 1, 31, 32, 33, 63, 64, 1000, 4294967295, 4294967296, 18446744073709550000u};
    const std::size_t sizes[] = {0, 1, 2, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 1000};
    for (std::uint64_t start : starts) {
        for (std::size_t n : sizes) {
            // The 64 spare characters give put_letters room to write past n. Only the first n are
            // compared, so what lands in the spare room does not matter.
            std::string text(n + 64, '?');
            put_letters(text.data(), key, start, n);
            EXPECT_EQ(text.substr(0, n), letters_one_by_one(key, start, n)) << start << " " << n;
        }
    }
}

TEST(GenomeLetters, EqualSharesAndEveryPlaceItsOwn) {
    const genome g = make_genome(7, 3, 0, 0, 0);
    const chromosome_letters key = letters_key(g, 1);
    constexpr std::size_t N = 1 << 22;
    std::string text(N, '?');
    // The count is in blocks of 32 letters: 2^22 / 32 = 131072 blocks fill the text exactly, with
    // no spare room behind it.
    put_letter_blocks(text.data(), key.key, 0, N / 32);
    std::array<std::size_t, 256> counts{};
    std::array<std::size_t, 16> pairs{};
    auto index = [](char c) { return std::string_view(GENOME_ALPHABET).find(c); };
    for (std::size_t i = 0; i < N; ++i) {
        ++counts[static_cast<unsigned char>(text[i])];
        // Neighbouring letters form one of 16 pairs, numbered 4 times the first index plus the
        // second: indexes 1 then 2 count in slot 6. Equal single shares would not reveal letters
        // that depend on the one before.
        if (i > 0) ++pairs[4 * index(text[i - 1]) + index(text[i])];
    }
    // The tolerance is one percent of the expected 1048576; for the pairs below it is two percent
    // of 262144.
    for (char c : std::string_view(GENOME_ALPHABET)) EXPECT_NEAR(counts[static_cast<unsigned char>(c)], N / 4, N / 400) << c;
    // The four counts add up to N only if no '?' from the initial fill is left and no other
    // character was written.
    EXPECT_EQ(counts['A'] + counts['C'] + counts['G'] + counts['T'], N);
    for (std::size_t pair : pairs) EXPECT_NEAR(pair, N / 16, N / 800);

    // Letters past 2^32, on another chromosome and of another seed are no copy.
    auto same_share = [&](const std::string& other) {
        // Counts the places where the other text has the same letter as the start of chromosome 1.
        // Unrelated texts over four equally frequent letters agree in about a quarter of places,
        // while a copy would give 1.
        std::size_t same = 0;
        for (std::size_t i = 0; i < other.size(); ++i) same += other[i] == text[i];
        return static_cast<double>(same) / static_cast<double>(other.size());
    };
    EXPECT_NEAR(same_share(letters_one_by_one(key, std::uint64_t{1} << 32, 100000)), 0.25, 0.01);
    EXPECT_NEAR(same_share(letters_one_by_one(letters_key(g, 2), 0, 100000)), 0.25, 0.01);
    EXPECT_NEAR(same_share(letters_one_by_one(letters_key(make_genome(8, 3, 0, 0, 0), 1), 0, 100000)), 0.25, 0.01);
}

// Collects what a walk yields, in order of position. With a bounded walk the last sites may start
// at or after to, because the walk finishes the tile it is in; callers that need an exact bound
// filter by position.
std::vector<site> all_sites(const genome& g, std::uint64_t chromosome, std::uint64_t from = 0,
                            std::uint64_t to = UINT64_MAX) {
    std::vector<site> sites;
    site_walk walk = walk_sites(g, chromosome, from, to);
    // next_site fills s and returns false when the walk is over, so s is only stored after a
    // successful step.
    for (site s; next_site(walk, s);) sites.push_back(s);
    return sites;
}

// One setting of the site model: rate is the expected number of sites per letter, and
// indel_fraction the share of those sites that are insertions or deletions.
struct model_case {
    double rate;
    double indel_fraction;
};
// The settings include the highest rate the command line takes, 0.05, and both ends of the indel
// share, so loops over them also meet genomes with only substitutions and with only indels.
constexpr model_case MODELS[] = {{0.001, 0.1}, {0.001, 0}, {0.01, 0.5}, {0.05, 1}, {0.05, 0.3}, {0.0005, 1}};

// Every site is in normalized form against the genome's letters, sites never
// overlap and leave a letter free between them, none lies within 10 letters
// of either end, and the density, indel share and Ts/Tv are the model's.
TEST(GenomeSites, NormalizedApartAndAtTheModelsRates) {
    constexpr std::uint64_t LENGTH = 3000000;
    for (const model_case& m : MODELS) {
        const genome g = make_genome(11, 1, LENGTH, m.rate, m.indel_fraction);
        const chromosome_letters key = letters_key(g, 1);
        const std::vector<site> sites = all_sites(g, 1);
        std::size_t indels = 0, deletions = 0, transitions = 0, transversions = 0;
        // Indexed by indel length, so slot 0 stays empty and MAX_INDEL has a slot of its own.
        std::array<std::size_t, site::MAX_INDEL + 1> lengths{};
        // The lowest position the next site may have. It starts at the margin and moves past each
        // site, which checks order, overlap and spacing with one comparison.
        std::uint64_t next_free = END_MARGIN;
        for (const site& s : sites) {
            SCOPED_TRACE(std::to_string(m.rate) + " " + std::to_string(m.indel_fraction) + " at " +
                         std::to_string(s.position));
            ASSERT_GE(s.position, next_free);
            // The last letter is at LENGTH - 1, so a site's last letter must have at least
            // END_MARGIN letters behind it. The end is checked and not the start, since a deletion
            // reaches beyond its position.
            ASSERT_LE(site_end(s), LENGTH - 1 - END_MARGIN);
            // site_end is the last letter the site covers, so a site ending at 100 leaves 101 free
            // and the next may start at 102.
            next_free = site_end(s) + 2;
            EXPECT_EQ(s.ref, letter_at(key, s.position));
            EXPECT_GE(s.frequency, 1);
            EXPECT_LE(s.frequency, 999);
            switch (s.kind) {
                case site_kind::snv:
                    // Must hold before the next statement: equal codes XOR to 0 and would be
                    // counted as a transversion.
                    ASSERT_NE(s.alt, s.ref);
                    // A and G, C and T are the transitions.
                    ((s.ref ^ s.alt) == 2 ? transitions : transversions) += 1;
                    break;
                case site_kind::deletion:
                    ++deletions;
                    // A deletion is counted here and again among the indels, so deletions / indels
                    // below is its share of them.
                    [[fallthrough]];
                case site_kind::insertion:
                    ++indels;
                    ASSERT_GE(s.length, 1);
                    ASSERT_LE(s.length, site::MAX_INDEL);
                    ++lengths[s.length];
                    // Left-aligned: the last inserted or deleted letter is not the anchor's.
                    if (s.kind == site_kind::deletion) {
                        // The deleted letters follow the anchor, the last at position + length. If
                        // it equalled the anchor, the same change could be written one place to
                        // the left: in GACA, deleting CA after the A or AC after the G both leave
                        // GA.
                        EXPECT_NE(letter_at(key, s.position + s.length), s.ref);
                    } else {
                        EXPECT_NE(s.inserted[s.length - 1], s.ref);
                    }
                    break;
            }
        }
        // For a rate of 0.001 this is 3000 sites, with 150 allowed either way.
        const double expected = m.rate * LENGTH;
        EXPECT_NEAR(static_cast<double>(sites.size()), expected, 0.05 * expected) << m.rate << " " << m.indel_fraction;
        // The constant 3 keeps the tolerance above zero where the indel share is 0 and the
        // relative part vanishes.
        EXPECT_NEAR(static_cast<double>(indels), expected * m.indel_fraction, 0.1 * expected * m.indel_fraction + 3);
        if (indels > 1000) {
            EXPECT_NEAR(static_cast<double>(deletions) / static_cast<double>(indels), 0.5, 0.05);
        }
        // Shorter indels are more frequent, where there are enough to tell.
        if (indels > 20000) {
            // Strictly decreasing counts need large samples: of the settings, only those expecting
            // about 150000 and 45000 indels get here.
            for (int k = 1; k < site::MAX_INDEL; ++k) EXPECT_GT(lengths[k], lengths[k + 1]) << k;
        }
        if (transversions > 1000) {
            // A ratio of 2 means that two in three substitutions are transitions, though only one
            // of the three other letters is a transition.
            EXPECT_NEAR(static_cast<double>(transitions) / static_cast<double>(transversions), 2, 0.2);
        }
    }
}

// The sites that end at a place or after it are those of the whole walk.
TEST(GenomeSites, AWalkFromAnyPlaceFindsTheSitesOfTheWholeWalk) {
    for (const model_case& m : MODELS) {
        const genome g = make_genome(3, 2, 200000, m.rate, m.indel_fraction);
        const std::vector<site> whole = all_sites(g, 2);
        // A site can end at 199989 at the latest, 10 letters before the last one at 199999. From
        // 199990 the walk must find nothing, and neither may a start beyond the chromosome.
        for (std::uint64_t from : {0u, 9u, 10u, 1023u, 1024u, 1025u, 5000u, 77777u, 199989u, 199990u, 250000u}) {
            std::vector<site> expected;
            for (const site& s : whole)
                if (site_end(s) >= from) expected.push_back(s);
            const std::vector<site> found = all_sites(g, 2, from);
            // Equal sizes are required before the loop, which indexes both lists with one counter.
            ASSERT_EQ(found.size(), expected.size()) << from;
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].position, expected[i].position);
                EXPECT_EQ(found[i].kind, expected[i].kind);
                EXPECT_EQ(found[i].frequency, expected[i].frequency);
            }
            // A walk up to a place finds those that start before it, and
            // ends within the tile of the place before it.
            for (std::uint64_t to : {from + 1, from + 700, from + 1024, from + 5000}) {
                // The bounded walk must give a prefix of the expected sites: at least those
                // starting before to, plus at most the rest of the last tile.
                const std::vector<site> bounded = all_sites(g, 2, from, to);
                std::size_t before = 0;
                while (before < expected.size() && expected[before].position < to) ++before;
                ASSERT_GE(bounded.size(), before) << from << " " << to;
                ASSERT_LE(bounded.size(), expected.size()) << from << " " << to;
                for (std::size_t i = 0; i < bounded.size(); ++i) {
                    EXPECT_EQ(bounded[i].position, expected[i].position);
                    // to is at least from + 1, so to - 1 does not wrap when from is 0.
                    EXPECT_LE(bounded[i].position / TILE, (to - 1) / TILE);
                }
            }
        }
    }
    // The last tile of a chromosome of 2^64 - 1 letters ends at 2^64: the
    // walk ends there.
    const genome longest = make_genome(3, 1, UINT64_MAX, 0.05, 1);
    const std::vector<site> last = all_sites(longest, 1, UINT64_MAX - 3000);
    // Also guards last.back(), which must not be called on an empty vector. About 150 sites are
    // expected in the last 3000 letters.
    ASSERT_FALSE(last.empty());
    EXPECT_LE(site_end(last.back()), UINT64_MAX - 1 - END_MARGIN);
}

// Sites taken from kept tiles are those of a walk that the haplotype
// carries, where the tile is drawn and where it was kept before, of dense
// tiles that are not kept, at the ends of chromosomes, on a file's known
// letters, for samples and genomes that follow one another in one thread.
std::vector<site> taken_sites(const genome& g, std::uint32_t sample, unsigned which, std::uint64_t chromosome,
                              std::uint64_t from, std::uint64_t to) {
    std::vector<site> sites;
    // The callback returns true so that the next site is handed over; the list then holds the
    // whole range for the comparison.
    take_carried_sites(room_for(g, sample), make_haplotype(g, chromosome, sample, which), from, to, [&](const site& s) {
        sites.push_back(s);
        return true;
    });
    return sites;
}

// The reference for taken_sites: it walks the range afresh, without kept tiles, and applies the
// two filters itself, the exact upper bound and whether this haplotype carries the site.
std::vector<site> carried_of_walk(const genome& g, std::uint32_t sample, unsigned which, std::uint64_t chromosome,
                                  std::uint64_t from, std::uint64_t to) {
    std::vector<site> carried;
    // Bit which of the genotype tells whether that haplotype carries the site: genotype 2 is
    // carried by haplotype 1 and not by 0. The test on position drops the sites a walk adds to
    // finish its tile.
    for (const site& s : all_sites(g, chromosome, from, to))
        if (s.position < to && (genotype(genotypes_key(g, chromosome), s, sample) >> which & 1) != 0)
            carried.push_back(s);
    return carried;
}

// Compares sites field by field. The inserted letters are compared up to MAX_INDEL whatever the
// kind and length, so entries a site does not use must agree too.
void expect_same_sites(const std::vector<site>& found, const std::vector<site>& expected, const std::string& where) {
    ASSERT_EQ(found.size(), expected.size()) << where;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const site &a = found[i], &b = expected[i];
        EXPECT_TRUE(a.position == b.position && a.kind == b.kind && a.length == b.length && a.ref == b.ref &&
                    a.alt == b.alt && a.frequency == b.frequency &&
                    std::equal(a.inserted, a.inserted + site::MAX_INDEL, b.inserted))
            << where << " site " << i;
    }
}

// Compares 300 ranges, each read twice, with a fresh walk. The generator has a fixed seed, so the
// ranges for given arguments are the same in each run, and a failure can be repeated from its
// name.
void expect_kept_as_walked(const genome& g, std::uint64_t chromosomes, std::uint64_t length, const std::string& name) {
    std::mt19937_64 draw(7);
    for (int k = 0; k < 300; ++k) {
        const std::uint64_t chromosome = 1 + draw() % chromosomes;
        // The first four starts are fixed, alternating between the last letter and 0; later ones
        // may lie up to 49 places past the length. The first two ranges have no upper bound, so k
        // = 1 covers a whole chromosome.
        const std::uint64_t from = k < 4 ? std::uint64_t{k % 2 ? 0u : length - 1} : draw() % (length + 50);
        const std::uint64_t to = k < 2 ? UINT64_MAX : from + 1 + draw() % 3000;
        const std::string where = name + " " + std::to_string(chromosome) + ":" + std::to_string(from) + "-" +
                                  std::to_string(to);
        // Twice: the tiles are drawn and kept, then read from where they are;
        // the sample changes now and then.
        const std::uint32_t sample = 1 + static_cast<std::uint32_t>(k / 50 % 3);
        const unsigned which = static_cast<unsigned>(k % 2);
        for (int pass = 0; pass < 2; ++pass)
            expect_same_sites(taken_sites(g, sample, which, chromosome, from, to),
                              carried_of_walk(g, sample, which, chromosome, from, to),
                              where + " sample " + std::to_string(sample) + "." + std::to_string(which));
    }
}

TEST(GenomeSites, KeptTilesGiveTheSitesOfTheWalk) {
    for (const model_case& m : MODELS) {
        const std::string name = std::to_string(m.rate) + "/" + std::to_string(m.indel_fraction);
        expect_kept_as_walked(make_genome(3, 3, 200000, m.rate, m.indel_fraction), 3, 200000, name);
        // At 1500 letters the margins and the chromosome's end are close to any range, and many
        // ranges reach beyond the end.
        expect_kept_as_walked(make_genome(4, 5, 1500, m.rate, m.indel_fraction), 5, 1500, name + " short");
    }
    // Genomes one after another in one thread, the first again at the end:
    // what is kept of one is not taken for another's.
    const genome first = make_genome(5, 2, 50000, 0.01, 0.5);
    // The following genomes have the same chromosomes and lengths and differ from this one in only
    // the rate or only the seed, so tiles told apart by place alone would give the wrong sites.
    expect_kept_as_walked(first, 2, 50000, "first");
    expect_kept_as_walked(make_genome(5, 2, 50000, 0.02, 0.5), 2, 50000, "another rate");
    expect_kept_as_walked(make_genome(6, 2, 50000, 0.01, 0.5), 2, 50000, "another seed");
    expect_kept_as_walked(first, 2, 50000, "first again");

    // A file's sequences, with runs of N and lowercase letters, and a genome too
    // large to keep, walked as before.
    scratch dir;
    std::mt19937 letters(11);
    std::string fasta;
    for (int c = 0; c < 3; ++c) {
        fasta += ">s" + std::to_string(c) + "\n";
        std::string text;
        // The sequences have 30000, 37000 and 44000 letters, so both replacements below fall
        // inside each of them.
        for (int i = 0; i < 30000 + 7000 * c; ++i) text += "ACGTacgt"[letters() % 8];
        text.replace(3000, 500, std::string(500, 'N'));
        // R is a FASTA ambiguity code, not a base. Here it stands between two N, a short stretch
        // unlike the long run before it.
        text.replace(20000, 3, "NRN");
        for (std::size_t i = 0; i < text.size(); i += 60) fasta += text.substr(i, 60) + "\n";
    }
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before it is opened for reading.
    std::ofstream(dir / "g.fa") << fasta;
    reference_file file;
    reference_error error;
    ASSERT_TRUE(open_reference((dir / "g.fa").c_str(), file, error)) << error.message;
    // The one chromosome of one letter is a placeholder: the check asks for chromosomes 1 to 3,
    // which come from the file.
    const genome on_file = with_reference(make_genome(9, 1, 1, 0.02, 0.4), file);
    // The length passed is that of the shortest sequence, so starts are drawn up to 30049 in the
    // longer ones too.
    expect_kept_as_walked(on_file, 3, 30000, "file");
    expect_kept_as_walked(make_genome(9, 4, 100000000, 0.001, 0.2), 4, 100000000, "large");
}

// Sites gathered again into room kept from an earlier genome, after the
// thread's room was made again for a genome too large to keep: the sites
// are walked, and no tile of the earlier genome is taken.
TEST(GenomeSites, GatheringAfterARoomTooLargeToKeepWalks) {
    const genome small = make_genome(5, 2, 50000, 0.01, 0.5);
    carried_sites stale, other;
    gather_sites(make_haplotype(small, 1, 1, 0), 1000, 3000, stale);
    // The test depends on this: stale must refer to kept tiles of the small genome for the later
    // gathering to have something to drop.
    ASSERT_NE(stale.tiles, nullptr);
    const genome large = make_genome(9, 4, 100000000, 0.01, 0.2);
    // Gathering for the large genome makes the thread's room again, while stale still holds what
    // it got from the small one.
    gather_sites(make_haplotype(large, 2, 1, 0), 5000, 9000, other);
    EXPECT_EQ(other.tiles, nullptr);
    for (const unsigned which : {0u, 1u}) {
        gather_sites(make_haplotype(large, 2, 1, which), 5000, 9000, stale);
        // Walked sites lie in one run at the start of sites, and its length is in the first entry
        // of kept.
        const std::vector<site> gathered(stale.sites, stale.sites + stale.kept[0].count);
        std::vector<site> walked;
        for (const site& s : all_sites(large, 2, 5000, 9000))
            if (s.position < 9000 && (genotype(genotypes_key(large, 2), s, 1) >> which & 1) != 0) walked.push_back(s);
        // Two empty lists would compare equal and prove nothing; about 40 sites are expected in
        // 4000 letters, before asking who carries them.
        ASSERT_FALSE(walked.empty());
        expect_same_sites(gathered, walked, "haplotype " + std::to_string(which));
    }
}

TEST(GenomeSites, ShortChromosomesAndNoRate) {
    // The shortest chromosome with room for a site between its margins has
    // 21 letters; a rate of 0 gives none.
    EXPECT_TRUE(all_sites(make_genome(1, 1, 20, 0.05, 0), 1).empty());
    // With 21 letters only position 10 has 10 letters on both sides. One genome rarely has a site
    // there, so 200 seeds are tried, about 10 sites being expected at a rate of 0.05.
    std::size_t found = 0;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        for (const site& s : all_sites(make_genome(seed, 1, 21, 0.05, 0), 1)) {
            EXPECT_EQ(s.position, 10u);
            ++found;
        }
    }
    EXPECT_GT(found, 0u);
    EXPECT_TRUE(all_sites(make_genome(1, 1, 1000000, 0, 0.5), 1).empty());
    // About 0.001 sites are expected, so the very long gaps of a tiny rate must not wrap round
    // into short ones.
    EXPECT_LT(all_sites(make_genome(1, 1, 1000000, 1e-9, 0.5), 1).size(), 3u);
}

// Each haplotype of each sample carries a site with its frequency.
TEST(GenomeSites, HaplotypesCarryTheirSitesAtTheirFrequency) {
    const genome g = make_genome(5, 1, 2000000, 0.001, 0.1);
    const std::uint64_t key = genotypes_key(g, 1);
    std::size_t checked = 0;
    for (const site& s : all_sites(g, 1)) {
        // Takes the first 20 sites of middling frequency. Near 0 or 1 the tolerance below would
        // cover almost any outcome.
        if (s.frequency < 50 || s.frequency > 950 || checked == 20) continue;
        ++checked;
        std::size_t carried[2] = {}, both = 0;
        constexpr std::uint32_t SAMPLES = 20000;
        for (std::uint32_t sample = 1; sample <= SAMPLES; ++sample) {
            unsigned gt = genotype(key, s, sample);
            // The low bit is haplotype 0 and the high bit haplotype 1: genotype 2 adds 0 here and
            // 1 on the next line, and 3 adds to both and to the joint count.
            carried[0] += gt & 1;
            carried[1] += gt >> 1;
            both += gt == 3;
        }
        // Frequencies are stored in thousandths, so 250 means 0.25.
        const double frequency = s.frequency / 1000.0;
        for (std::size_t c : carried) EXPECT_NEAR(c / double{SAMPLES}, frequency, 0.015) << s.frequency;
        // The two haplotypes draw independently, so both carry the site with the product of the
        // chances: 0.0625 for a frequency of 0.25.
        EXPECT_NEAR(both / double{SAMPLES}, frequency * frequency, 0.015) << s.frequency;
    }
    // Fails if too few sites qualified, which would otherwise leave the checks above partly or
    // wholly unrun.
    EXPECT_EQ(checked, 20u);
}

const std::string USAGE =
    "Usage: mockseqs fasta|fastq reads length\n"
    "       mockseqs vcf chromosomes lines_per_chromosome samples\n"
    "       mockseqs sam chromosomes lines_per_chromosome length\n";

TEST(GenomeKeywords, ErrorsNameThemselvesAndAddTheGenomeUsage) {
    const struct {
        std::vector<std::string> arguments;
        // Empty where the arguments themselves are wrong in number or form: then the usage is all
        // that is printed.
        std::string first_line;  // of standard error, before the usage
        // Genome keywords and misplaced genome options get the genome usage; an option given twice
        // or after the keyword gets the general one.
        const std::string& usage;
    } cases[] = {
        {{"reference"}, "", GENOME_USAGE},
        {{"reads"}, "", GENOME_USAGE},
        {{"alignments", "1"}, "", GENOME_USAGE},
        {{"reference", "1"}, "", GENOME_USAGE},
        {{"reference", "1", "2", "3"}, "", GENOME_USAGE},
        {{"variants", "1", "2"}, "", GENOME_USAGE},
        {{"variants", "1", "2", "x"}, "", GENOME_USAGE},
        {{"reference", "1x", "2"}, "", GENOME_USAGE},
        {{"--genome-seed", "", "reference", "1", "1"}, "mockseqs: --genome-seed: not a whole number: ''\n", GENOME_USAGE},
        {{"--genome-seed", "7x", "reference", "1", "1"}, "mockseqs: --genome-seed: not a whole number: '7x'\n", GENOME_USAGE},
        {{"--genome-seed=1", "--genome-seed=2", "reference", "1", "1"}, "mockseqs: --genome-seed: given twice\n", USAGE},
        {{"--genome-seed", "3", "fasta", "1", "1"},
         "mockseqs: --genome-seed: taken by the genome keywords only (reference, variants, reads, alignments)\n", GENOME_USAGE},
        {{"--variant-rate", "0.01", "vcf", "1", "1", "1"},
         "mockseqs: --variant-rate: taken by the genome keywords only (reference, variants, reads, alignments)\n", GENOME_USAGE},
        {{"reference", "1", "1", "--variant-rate", "0.01"},
         "mockseqs: --variant-rate: options go before the format keyword\n", USAGE},
    };
    for (const auto& c : cases) {
        program_run run = run_program(c.arguments);
        std::string name;
        for (const std::string& a : c.arguments) name += a + " ";
        EXPECT_EQ(run.status, 64) << name;
        EXPECT_EQ(run.err, c.first_line + c.usage) << name;
        EXPECT_EQ(run.out, "") << name;
    }
}

TEST(GenomeKeywords, DecimalOptionsTakeOnlyPlainDecimalsInTheirRange) {
    // Most are refused for their form, such as signs, spaces, hexadecimal or a missing digit; 0.06
    // and 1e-1 are well formed but above 0.05.
    const std::vector<std::string> refused = {"",     "-0.01", "+0.01", " 0.01", "0.01 ", "inf",  "nan", "0x1p-7",
                                              "1e",   "e-3",   ".",     "0.0.1", "1,5",   "0.06", "1e-1", "5e-2x"};
    for (const std::string& value : refused) {
        program_run run = run_program({"--variant-rate", value, "reference", "1", "1"});
        EXPECT_EQ(run.status, 64) << value;
        EXPECT_EQ(run.err, "mockseqs: --variant-rate: not a decimal number from 0 to 0.05: '" + value + "'\n" +
                               GENOME_USAGE);
        EXPECT_EQ(run.out, "");
    }
    for (std::string value : {"1.5", "-1", "2", "1e1"}) {
        program_run run = run_program({"--indel-fraction", value, "variants", "1", "1", "1"});
        EXPECT_EQ(run.status, 64) << value;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
                  "mockseqs: --indel-fraction: not a decimal number from 0 to 1: '" + value + "'");
    }
    const std::vector<std::vector<std::string>> accepted = {
        {"--variant-rate", "0", "--indel-fraction", "1"}, {"--variant-rate", "0.05", "--indel-fraction", "0"},
        {"--variant-rate", "1e-3"},  {"--variant-rate", "5E-2"}, {"--variant-rate", ".001"},
        {"--variant-rate", "0.001"}, {"--variant-rate=0.00100", "--indel-fraction=1."}};
    for (auto arguments : accepted) {
        arguments.insert(arguments.end(), {"variants", "1", "100000", "2"});
        program_run run = run_program(arguments);
        EXPECT_EQ(run.status, 0) << arguments[1];
        EXPECT_EQ(run.err, "") << arguments[1];
    }
    // A rate above 0 below the gaps' smallest, or one that only underflow
    // makes 0, is refused with the smallest; 0 however written is taken.
    for (std::string value : {"1e-12", "4e-10", "4.6e-10", "1e-300", "1e-320", "1e-400", "0.0001e-400"}) {
        program_run run = run_program({"--variant-rate", value, "variants", "1", "100000", "0"});
        EXPECT_EQ(run.status, 64) << value;
        EXPECT_EQ(run.err, "mockseqs: --variant-rate: above 0 but below 2^-31 (about 4.66e-10), the smallest rate drawn: '" +
                               value + "'\n" + GENOME_USAGE);
        EXPECT_EQ(run.out, "");
    }
    for (std::string value : {"0e-400", "0.000", "4.66e-10", "4.7e-10"})
        EXPECT_EQ(run_program({"--variant-rate", value, "variants", "1", "100000", "0"}).status, 0) << value;
    for (std::string option : {"--indel-fraction", "--error-rate"}) {
        program_run run = run_program({option, "1e-400", "reads", "1", "1000", "1", "100"});
        EXPECT_EQ(run.status, 64) << option;
        // The search starts at index 10, just after "mockseqs: ", and so finds the colon that ends
        // the option's name.
        EXPECT_EQ(run.err.substr(0, run.err.find(':', 10)), "mockseqs: " + option);
    }
    // 1e-3 and 0.001 are one number.
    EXPECT_EQ(run_program({"--variant-rate", "1e-3", "variants", "2", "100000", "2"}).out,
              run_program({"variants", "2", "100000", "2"}).out);
}

// One seed makes one dataset: --genome-seed, else --seed, else 1. Options the
// genome keywords take but do not use change nothing, nor does the clock.
TEST(GenomeKeywords, TheGenomeSeedAndTheOptionsThatChangeNothing) {
    const std::string plain = run_program({"variants", "2", "200000", "3"}).out;
    EXPECT_EQ(run_program({"--genome-seed", "1", "variants", "2", "200000", "3"}).out, plain);
    EXPECT_EQ(run_program({"--seed", "1", "variants", "2", "200000", "3"}).out, plain);
    EXPECT_EQ(run_program({"--strict", "--name-prefix", "r", "variants", "2", "200000", "3"}).out, plain);
    EXPECT_EQ(run_program({"--sample", "2", "--paired", "--insert-size", "500", "--insert-sd", "9", "--error-rate", "0.1",
                           "variants", "2", "200000", "3"})
                  .out,
              plain);
    EXPECT_EQ(run_program({"variants", "2", "200000", "3"}, {.environment = {"SOURCE_DATE_EPOCH=x"}}).out, plain);
    const std::string seeded = run_program({"--seed", "9", "variants", "2", "200000", "3"}).out;
    // Without this, a seed that had no effect would pass the equalities that follow.
    EXPECT_NE(seeded, plain);
    EXPECT_EQ(run_program({"--genome-seed", "9", "variants", "2", "200000", "3"}).out, seeded);
    // With both options given, --genome-seed decides and the 4 is ignored.
    EXPECT_EQ(run_program({"--genome-seed", "9", "--seed", "4", "variants", "2", "200000", "3"}).out, seeded);
    // Seeds are taken modulo 2^32.
    EXPECT_EQ(run_program({"--genome-seed", "4294967305", "variants", "2", "200000", "3"}).out, seeded);
    EXPECT_EQ(run_program({"--seed", "9", "reference", "2", "5000"}).out,
              run_program({"--genome-seed", "9", "reference", "2", "5000"}).out);
    EXPECT_NE(run_program({"--seed", "9", "reference", "2", "5000"}).out, run_program({"reference", "2", "5000"}).out);
}

TEST(GenomeKeywords, TheReferenceIsTheGenomesLetters) {
    const genome g = make_genome(1, 2, 130, 0.001, 0.1);
    // 130 letters make lines of 60, 60 and 10, and the next chromosome starts again with a full
    // line.
    const std::string expected = ">chr1\n" + letters_one_by_one(letters_key(g, 1), 0, 60) + "\n" +
                                 letters_one_by_one(letters_key(g, 1), 60, 60) + "\n" +
                                 letters_one_by_one(letters_key(g, 1), 120, 10) + "\n>chr2\n" +
                                 letters_one_by_one(letters_key(g, 2), 0, 60) + "\n" +
                                 letters_one_by_one(letters_key(g, 2), 60, 60) + "\n" +
                                 letters_one_by_one(letters_key(g, 2), 120, 10) + "\n";
    EXPECT_EQ(run_program({"reference", "2", "130"}).out, expected);
    EXPECT_EQ(run_program({"reference", "0", "130"}).out, "");
    EXPECT_EQ(run_program({"reference", "2", "0"}).out, ">chr1\n>chr2\n");
    EXPECT_EQ(run_program({"reference", "1", "120"}).out.size(), 6 + 122u);
    // A chunk of 64 lines and the lines on either side of it.
    for (std::uint64_t length : {3839u, 3840u, 3841u, 7681u}) {
        program_run run = run_program({"reference", "1", std::to_string(length)});
        std::string letters;
        for (const std::string& line : lines_of(run.out.substr(6))) {
            EXPECT_LE(line.size(), 60u);
            letters += line;
        }
        EXPECT_EQ(letters, letters_one_by_one(letters_key(g, 1), 0, length)) << length;
    }
}

// A chromosome count of 2^32 + 1 is 1, as for the other keywords; lengths are 64-bit.
TEST(GenomeKeywords, CountsAtTheirEdges) {
    EXPECT_EQ(run_program({"reference", "4294967297", "70"}).out, run_program({"reference", "1", "70"}).out);
    // A chromosome of this length could not be written out in full, so the reader closes the pipe
    // after 200 bytes, and the contig line must be among them.
    program_run run = run_program({"variants", "1", "18446744073709551615", "0"},
                                  {.where = standard_output::pipe_read_then_closed, .pipe_bytes = 200});
    EXPECT_NE(run.out.find("##contig=<ID=chr1,length=18446744073709551615>\n"), std::string::npos);
    // A length of 0 is left out of the contig line, not written as length=0.
    EXPECT_EQ(run_program({"variants", "3", "0", "2"}).out.find("##contig=<ID=chr3>\n") != std::string::npos, true);
}

// The bytes of small genomes, fixed: every platform writes the same.
TEST(Golden, GenomeFamily) {
    program_run reference = run_program({"reference", "2", "130"});
    expect_golden(reference.out, "reference_2_130.fa");
    // At this rate about 40 sites fall on each chromosome of 2000 letters, half of them indels, so
    // a small file holds both kinds.
    program_run variants = run_program({"--variant-rate", "0.02", "--indel-fraction", "0.5", "variants", "2", "2000", "3"});
    expect_golden(variants.out, "variants_2_2000_3_dense.vcf");
}

}  // namespace
