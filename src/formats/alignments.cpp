// alignments chromosomes length reads read_length: the reads of `reads`,
// each at its true place, as SAM sorted by coordinate.
//
// Fragments are numbered in the genome's order, group by group (see
// genome/fragments.hpp), so the records are made group by group and held
// until no later group can place one before them: a fragment of a later
// group starts at the group's first place at the earliest, less a read's
// length where deletions made it reach to the left, and none of its records
// lies before its start. Ties are broken by the strand (forward first), then
// the read's fragment and mate, as samtools sort keeps them.
#include <algorithm>
#include <cstring>
#include <queue>
#include <vector>

#include "formats/formats.hpp"
#include "formats/read_names.hpp"
#include "genome/alignment.hpp"

namespace {

struct placed_read {
    std::uint64_t key;         // (chromosome - 1) × length + its position
    bool reverse;
    std::uint64_t fragment;
    std::uint64_t record;      // the read's number in `reads`
    int which;                 // 1 or 2
    std::uint64_t position, end;              // on the reference, from 0: [position, end)
    std::uint64_t mate_position, mate_end;
    bool mate_reverse;
};

struct later {
    bool operator()(const placed_read& a, const placed_read& b) const {
        if (a.key != b.key) return a.key > b.key;
        if (a.reverse != b.reverse) return a.reverse;
        if (a.fragment != b.fragment) return a.fragment > b.fragment;
        return a.which > b.which;
    }
};

// Where a group's first fragment may start, as a key.
std::uint64_t group_key(const read_plan& plan, std::uint64_t group) {
    if (group * read_plan::GROUP >= plan.fragments) return UINT64_MAX;
    std::uint64_t place = group_place(plan, group);
    const place_of_fragment at = find_place(plan, place);
    return chromosome_key(plan, at.chromosome) + at.position;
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
    char letters[quality_model::MAX_READ_LENGTH + 64];
    char qualities[quality_model::MAX_READ_LENGTH + 64];
    char text[4 * quality_model::MAX_READ_LENGTH + 256];  // CIGAR and MD
    read_alignment alignment;
    fragment_cache fragments;
};

void emit_record(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                 const placed_read& read, record_buffers& b) {
    const fragment& f = b.fragments.get(plan, read.fragment);
    const mate m = place_mate(plan, f, read.which);
    const std::uint64_t n = plan.read_length;
    put_mate_letters(b.letters, plan, f, m);
    sequence_read(model, sequencing_key(plan, f.number, read.which), b.letters, b.qualities);
    // SEQ and QUAL stand on the forward strand.
    if (read.reverse) {
        reverse_complement(b.letters, n);
        std::reverse(b.qualities, b.qualities + n);
    }
    align_mate(plan, f, m, b.alignment);

    // QNAME: the name the read has in `reads`
    const std::uint64_t first = read.which == 1 ? read.position : read.mate_position;
    const std::uint64_t second = read.which == 1 ? read.mate_position : read.position;
    char* p = reserve(out, READ_NAME_MAX + 200);
    p = put_read_name(p, prefix, read.record, *plan.g, f.origin.chromosome, first + 1, second + 1, plan.paired, f.reverse);
    *p++ = '\t';
    unsigned flag = read.reverse ? 16 : 0;
    if (plan.paired) flag |= 1 | 2 | (read.mate_reverse ? 32 : 0) | (read.which == 1 ? 64 : 128);
    p = put_decimal(p, flag);  // FLAG
    if (plan.g->file != nullptr) {  // RNAME
        *p++ = '\t';
        out.next = p;
        put_text(out, file_sequence_name(*plan.g->file, f.origin.chromosome));
        p = reserve(out, 64);
    } else {
        p = put_decimal(put(p, "\tchr"), f.origin.chromosome);
    }
    p = put_decimal(put(p, "\t"), read.position + 1);  // POS
    p = put(p, "\t60\t");  // MAPQ
    out.next = p;
    char* text_end = put_cigar(b.text, b.alignment);
    put_text(out, std::string_view(b.text, static_cast<std::size_t>(text_end - b.text)));  // CIGAR
    p = reserve(out, 80);
    if (plan.paired) {
        // TLEN: from the leftmost letter of the two to the rightmost, plus for
        // the mate that starts first (mate 1 where both start together).
        const std::uint64_t left = std::min(read.position, read.mate_position);
        const std::uint64_t right = std::max(read.end, read.mate_end);
        const bool leftmost = read.position < read.mate_position || (read.position == read.mate_position && read.which == 1);
        p = put_decimal(put(p, "\t=\t"), read.mate_position + 1);  // RNEXT, PNEXT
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

void emit_alignments(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                     std::uint64_t shard, std::uint64_t shards) {
    static record_buffers buffers;
    std::fill(std::begin(buffers.fragments.filled), std::end(buffers.fragments.filled), false);
    const std::uint64_t groups = (plan.fragments + read_plan::GROUP - 1) / read_plan::GROUP;
    // This shard writes the records whose keys lie in [low, high): those of
    // its share of the groups.
    const std::uint64_t first_group = scale(shard - 1, groups, shards), last_group = scale(shard, groups, shards);
    const std::uint64_t low = shard == 1 ? 0 : group_key(plan, first_group);
    const std::uint64_t high = shard == shards ? UINT64_MAX : group_key(plan, last_group);
    if (low >= high) return;
    // Records that reach into it come from groups a fragment's length and a
    // read's before it at most.
    const std::uint64_t reach = plan.longest + plan.read_length + 1;
    std::uint64_t group = first_group;
    while (group > 0 && group_key(plan, group) > (low > reach ? low - reach : 0)) --group;

    std::priority_queue<placed_read, std::vector<placed_read>, later> held;
    static read_alignment alignment[2];
    for (; group < groups; ++group) {
        const std::uint64_t start = group_key(plan, group);
        if (start != UINT64_MAX && start >= high && start - high > plan.read_length) break;
        const std::uint64_t last = std::min((group + 1) * read_plan::GROUP, plan.fragments);
        for (std::uint64_t n = group * read_plan::GROUP; n < last; ++n) {
            const fragment& f = buffers.fragments.get(plan, n);
            const int mates = plan.paired ? 2 : 1;
            bool reverse[2];
            for (int which = 1; which <= mates; ++which) {
                const mate m = place_mate(plan, f, which);
                align_mate(plan, f, m, alignment[which - 1]);
                reverse[which - 1] = !m.from_start;
            }
            const std::uint64_t first_key = chromosome_key(plan, f.origin.chromosome);
            const std::uint64_t record = record_of_fragment(plan, n);
            for (int which = 1; which <= mates; ++which) {
                const read_alignment& own = alignment[which - 1];
                const read_alignment& other = alignment[mates - which];
                placed_read read{first_key + own.position, reverse[which - 1], n, record, which, own.position,
                                 own.end, other.position, other.end, reverse[mates - which]};
                if (read.key >= low && read.key < high) held.push(read);
            }
        }
        // No later group places a record before its first place, less a read's length.
        const std::uint64_t next = group_key(plan, group + 1);
        const std::uint64_t settled = next == UINT64_MAX ? UINT64_MAX : next > plan.read_length ? next - plan.read_length : 0;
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
