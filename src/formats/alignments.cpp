// alignments chromosomes length reads read_length: the reads of `reads`,
// each at its true place, as SAM sorted by coordinate.
//
// Fragments are numbered in the genome's order, group by group (see
// genome/fragments.hpp), so the records are made group by group and held
// until no later group can place one before them: a fragment of a later
// group starts at the group's first place at the earliest, but where
// deletions made it reach left from its chromosome's end, and none of its
// records lies before its start. Ties are broken by the strand (forward
// first), then the read's fragment and mate, as samtools sort keeps them.
#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

#include "formats/formats.hpp"
#include "formats/read_names.hpp"
#include "genome/alignment.hpp"
#include "genome/thread_room.hpp"

namespace {

// A record held until it is written: what places it, and its mate's place
// as an offset from its own, since no fragment spans more than the 1,000,000
// letters the command line allows or what a read's grows to.
struct placed_read {
    std::uint64_t key;             // (chromosome - 1) × length + its position
    std::uint64_t fragment;
    std::uint64_t record;          // the read's number in `reads`
    std::int32_t mate_offset;      // the mate's position less the read's
    std::uint32_t mate_span : 30;  // the mate's reference letters
    std::uint32_t second : 1;      // mate 2
    std::uint32_t reverse : 1;
};

struct later {
    bool operator()(const placed_read& a, const placed_read& b) const {
        if (a.key != b.key) return a.key > b.key;
        if (a.reverse != b.reverse) return a.reverse;
        if (a.fragment != b.fragment) return a.fragment > b.fragment;
        return a.second > b.second;
    }
};

// Where a group's first fragment may start, as a key.
std::uint64_t group_key(const read_plan& plan, std::uint64_t group) {
    if (group * read_plan::GROUP >= plan.fragments) return UINT64_MAX;
    std::uint64_t place = group_place(plan, group);
    const place_of_fragment at = find_place(plan, place);
    return chromosome_key(plan, at.chromosome) + at.position;
}

// The first key that a record of a fragment drawn at key or after it can
// have: key itself, but near a chromosome's end, where deletions may have
// made a fragment reach left (see end_reach), the earlier of a read's length
// before it and the end's reach before the end, kept for one chromosome.
struct end_reaches {
    std::uint64_t chromosome = 0, reach = 0;
};

std::uint64_t earliest_record(const read_plan& plan, std::uint64_t key, end_reaches& ends) {
    if (key == UINT64_MAX) return key;
    // On a file, a fragment reaches left at the end of its stretch of known
    // letters, and then spans what a read's grows to at most.
    if (plan.g->file != nullptr) return key - std::min(key, grown_fragment(plan.read_length));
    const std::uint64_t length = plan.g->length, r = plan.read_length, at = key % length;
    // One that reaches left from the end spans what a read's grows to at most.
    if (length - at >= grown_fragment(r)) return key;
    if (ends.chromosome != key / length + 1) {
        ends.chromosome = key / length + 1;
        ends.reach = end_reach(plan, ends.chromosome);
    }
    const std::uint64_t end_bound = ends.reach >= length ? 0 : length - ends.reach;
    return key - at + std::min(at > r ? at - r : 0, end_bound);
}

// The most records held at once, where no fragment spans more than its
// length and a read's: those of the fragments that start within the longest
// fragment and two reads of one another on a chromosome, and of three groups
// more.
std::uint64_t held_records(const read_plan& plan) {
    const std::uint64_t places = plan.places;
    std::uint64_t spread = std::min(plan.longest + 2 * plan.read_length, plan.starts);
    if (plan.g->file != nullptr)
        spread = std::min(plan.longest + 2 * plan.read_length + grown_fragment(plan.read_length), places);
    // Without reads there may be no genome to place them on.
    if (plan.fragments == 0 || places == 0) return 0;
    const std::uint64_t fragments = scale(spread, plan.fragments, places) + 3 * read_plan::GROUP;
    return (plan.paired ? 2 : 1) * std::min(fragments, plan.fragments);
}

// The fragments lately made, by number, so that a record is mostly written
// from the fragment made when it was placed.
struct fragment_cache {
    static constexpr std::uint64_t SLOTS = 512;
    fragment slots[SLOTS];
    bool filled[SLOTS] = {};

    fragment& slot(std::uint64_t n) { return slots[n % SLOTS]; }
    const fragment& get(const read_plan& plan, std::uint64_t n) {
        fragment& f = slot(n);
        if (!filled[n % SLOTS] || f.number != n) {
            make_fragment(plan, n, f);
            filled[n % SLOTS] = true;
        }
        return f;
    }
};

struct record_buffers {
    read_edits edits;
    char letters[quality_model::MAX_READ_LENGTH + 64];
    char qualities[quality_model::MAX_READ_LENGTH + 64];
    char text[4 * quality_model::MAX_READ_LENGTH + 256];  // CIGAR and MD
    read_alignment alignment;
    fragment_cache fragments;
};

void emit_record(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                 const placed_read& read, record_buffers& b) {
    const fragment& f = b.fragments.get(plan, read.fragment);
    const int which = read.second ? 2 : 1;
    const mate m = place_mate(plan, f, which);
    const std::uint64_t n = plan.read_length;
    const library& lib = *plan.lib;
    const bool edited = edits_reads(lib);
    if (edited) find_edits(lib, edits_key(plan, f.number, which), n, b.edits);
    const read_edits* e = edited ? &b.edits : nullptr;
    put_mate_letters(b.letters, plan, f, m, e);
    sequence_read(model, sequencing_key(plan, f.number, which), b.letters, b.qualities);
    // SEQ and QUAL stand on the forward strand.
    if (read.reverse) {
        reverse_complement(b.letters, n);
        std::reverse(b.qualities, b.qualities + n);
    }
    if (edited) call_n(b.edits, b.letters, b.qualities, n, read.reverse);
    if (lib.bins != 0) bin_qualities(lib, b.qualities, n);
    align_mate(plan, f, m, b.alignment, e);
    const std::uint64_t position = b.alignment.position, end = b.alignment.end;
    const std::uint64_t mate_position = position + static_cast<std::uint64_t>(std::int64_t{read.mate_offset});
    const std::uint64_t mate_end = mate_position + read.mate_span;

    // QNAME: the name the read has in `reads`
    const std::uint64_t first = which == 1 ? position : mate_position;
    const std::uint64_t second = which == 1 ? mate_position : position;
    char* p = reserve(out, READ_NAME_MAX + 200);
    p = put_read_name(p, prefix, read.record, *plan.g, f.origin.chromosome, first + 1, second + 1, plan.paired, f.reverse);
    *p++ = '\t';
    unsigned flag = read.reverse ? 16 : 0;
    // Pairs are forward-reverse: the mate lies on the other strand.
    if (plan.paired) flag |= 1 | 2 | (read.reverse ? 0 : 32) | (which == 1 ? 64 : 128);
    // A copy of an earlier fragment is a duplicate, the earlier one not.
    if (f.copy) flag |= 1024;
    p = put_decimal(p, flag);  // FLAG
    if (plan.g->file != nullptr) {  // RNAME
        *p++ = '\t';
        out.next = p;
        put_text(out, file_sequence_name(*plan.g->file, f.origin.chromosome));
        p = reserve(out, 64);
    } else {
        p = put_decimal(put(p, "\tchr"), f.origin.chromosome);
    }
    p = put_decimal(put(p, "\t"), position + 1);  // POS
    p = put(p, "\t60\t");  // MAPQ
    out.next = p;
    char* text_end = put_cigar(b.text, b.alignment);
    put_text(out, std::string_view(b.text, static_cast<std::size_t>(text_end - b.text)));  // CIGAR
    p = reserve(out, 80);
    if (plan.paired) {
        // TLEN: from the leftmost letter of the two to the rightmost, plus for
        // the mate that starts first (mate 1 where both start together).
        const std::uint64_t left = std::min(position, mate_position);
        const std::uint64_t right = std::max(end, mate_end);
        const bool leftmost = position < mate_position || (position == mate_position && which == 1);
        p = put_decimal(put(p, "\t=\t"), mate_position + 1);  // RNEXT, PNEXT
        p = put(p, leftmost ? "\t" : "\t-");
        p = put_decimal(p, right - left);  // TLEN
        *p++ = '\t';
    } else {
        p = put(p, "\t*\t0\t0\t");  // RNEXT, PNEXT, TLEN
    }
    out.next = p;
    put_text(out, std::string_view(b.letters, n));  // SEQ
    put_char(out, '\t');
    put_text(out, std::string_view(b.qualities, n));  // QUAL
    std::uint64_t distance;
    text_end = put_md(b.text, b.alignment, f.origin.letters, b.letters, distance);
    p = reserve(out, 32);
    p = put_decimal(put(p, "\tNM:i:"), distance);  // NM
    p = put(p, "\tMD:Z:");
    out.next = p;
    put_text(out, std::string_view(b.text, static_cast<std::size_t>(text_end - b.text)));  // MD
    p = reserve(out, 8 + prefix.size + fixed_text::CAPACITY);
    p = put(put(p, "\tRG:Z:"), prefix);  // RG
    *p++ = '\n';
    out.next = p;
}

}  // namespace

void emit_alignments_header(output& out, const genome& g, std::uint32_t sample, const name_text& prefix,
                            std::string_view command_line) {
    put_text(out, "@HD\tVN:1.6\tSO:coordinate\n");
    if (g.file != nullptr) {
        // SAM has no reference of length 0: an empty sequence has no line.
        emit_file_chromosome_lines(out, *g.file, "@SQ\tSN:", "\tLN:", "\n", false);
    } else {
        emit_chromosome_lines(out, "@SQ\tSN:chr", make_text("\tLN:", g.length, "\n"), g.chromosomes);
    }
    const std::string_view name(prefix.bytes, prefix.size);
    put_text(out, "@RG\tID:");
    put_text(out, name);
    put_text(out, "\tSM:sample");
    char number[24];
    put_text(out, std::string_view(number, static_cast<std::size_t>(put_decimal(number, sample) - number)));
    put_text(out, "\tPL:ILLUMINA\n");
    put_text(out, "@PG\tID:mockseqs\tPN:mockseqs\tVN:" MOCKSEQS_VERSION "\tCL:");
    for (char c : command_line) put_char(out, c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
    put_char(out, '\n');
}

std::uint64_t alignment_groups(const read_plan& plan) { return (plan.fragments + read_plan::GROUP - 1) / read_plan::GROUP; }

void emit_alignments(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                     std::uint64_t shard, std::uint64_t shards) {
    const std::uint64_t groups = alignment_groups(plan);
    emit_alignment_groups(out, plan, model, prefix, scale(shard - 1, groups, shards), scale(shard, groups, shards), shard == 1,
                          shard == shards);
}

void emit_alignment_groups(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                           std::uint64_t first_group, std::uint64_t last_group, bool from_start, bool to_end) {
    record_buffers& buffers = thread_room<record_buffers>();
    std::fill(std::begin(buffers.fragments.filled), std::end(buffers.fragments.filled), false);
    const std::uint64_t groups = alignment_groups(plan);
    // These groups write the records whose keys lie in [low, high).
    const std::uint64_t low = from_start ? 0 : group_key(plan, first_group);
    const std::uint64_t high = to_end ? UINT64_MAX : group_key(plan, last_group);
    if (low >= high) return;
    // Records that reach into it come from the groups before it whose
    // fragments may start within a fragment's span of it, and a group's
    // fragments start at the next group's first place at the latest.
    const std::uint64_t reach = widest_fragment(plan);
    std::uint64_t group = first_group;
    while (group > 0 && (low < reach || group_key(plan, group) > low - reach)) --group;

    std::vector<placed_read> storage;
    storage.reserve(held_records(plan));
    std::priority_queue<placed_read, std::vector<placed_read>, later> held(later{}, std::move(storage));
    struct placing_room {
        read_alignment alignment[2];
        read_edits edits;
    };
    placing_room& placing = thread_room<placing_room>();
    read_alignment* alignment = placing.alignment;
    read_edits& edits = placing.edits;
    const bool edited = edits_reads(*plan.lib);
    end_reaches ends;
    for (; group < groups; ++group) {
        if (earliest_record(plan, group_key(plan, group), ends) >= high) break;
        const std::uint64_t last = std::min((group + 1) * read_plan::GROUP, plan.fragments);
        for (std::uint64_t n = group * read_plan::GROUP; n < last; ++n) {
            const fragment& f = buffers.fragments.get(plan, n);
            const int mates = plan.paired ? 2 : 1;
            bool reverse[2];
            for (int which = 1; which <= mates; ++which) {
                const mate m = place_mate(plan, f, which);
                if (edited) find_edits(*plan.lib, edits_key(plan, n, which), plan.read_length, edits);
                align_mate(plan, f, m, alignment[which - 1], edited ? &edits : nullptr);
                reverse[which - 1] = !m.from_start;
            }
            const std::uint64_t first_key = chromosome_key(plan, f.origin.chromosome);
            const std::uint64_t record = record_of_fragment(plan, n);
            for (int which = 1; which <= mates; ++which) {
                const read_alignment& own = alignment[which - 1];
                const read_alignment& other = alignment[mates - which];
                const std::uint64_t key = first_key + own.position;
                if (key < low || key >= high) continue;
                held.push(placed_read{key, n, record, static_cast<std::int32_t>(other.position - own.position),
                                      static_cast<std::uint32_t>(other.end - other.position), which == 2 ? 1u : 0u,
                                      reverse[which - 1] ? 1u : 0u});
            }
        }
        // No later group places a record before this.
        const std::uint64_t settled = earliest_record(plan, group_key(plan, group + 1), ends);
        while (!held.empty() && held.top().key < settled) {
            emit_record(out, plan, model, prefix, held.top(), buffers);
            held.pop();
        }
    }
    while (!held.empty()) {
        emit_record(out, plan, model, prefix, held.top(), buffers);
        held.pop();
    }
}
