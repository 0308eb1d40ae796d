// reads chromosomes length reads read_length: FASTQ reads, single or in
// pairs, drawn from a sample's genome, named with where they lie.
#include <algorithm>
#include <cstring>

#include "formats/formats.hpp"
#include "formats/read_names.hpp"
#include "genome/fragments.hpp"
#include "genome/thread_room.hpp"

namespace {

struct reads_room {
    char letters[2][quality_model::MAX_READ_LENGTH + 64];
    read_edits edits[2];
    fragment f;
};

}  // namespace

void emit_reads(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                unsigned mates, std::uint64_t first_record, std::uint64_t end_record, output* mate2) {
    const std::uint64_t n = plan.read_length;
    const library& lib = *plan.lib;
    const bool edited = edits_reads(lib);
    reads_room& room = thread_room<reads_room>();
    fragment& f = room.f;
    auto& letters = room.letters;
    auto& edits = room.edits;
    // The records are made in blocks; the fragments of the next block have
    // their first draws made while this one is made, and what each is made
    // of is asked for a block ahead, one fragment a record.
    constexpr int AHEAD = FRAGMENTS_AT_ONCE;
    fragment_start coming[2][AHEAD];
    const auto start_block = [&](std::uint64_t first, fragment_start* block) {
        std::uint64_t numbers[AHEAD];
        const int count = static_cast<int>(std::min<std::uint64_t>(AHEAD, end_record - first));
        fragments_of_records(plan, first, count, numbers);
        for (int k = 0; k < count; ++k) block[k] = start_fragment(plan, numbers[k]);
    };
    if (first_record < end_record) {
        start_block(first_record, coming[0]);
        for (std::uint64_t k = 0; k < AHEAD && first_record + k < end_record; ++k) prefetch_fragment(plan, coming[0][k], mates, f.sites.tiles);
    }
    decimal_counter number(first_record);
    for (std::uint64_t record = first_record; record < end_record; ++record, advance(number, 1)) {
        const std::uint64_t in_block = (record - first_record) % AHEAD, block = (record - first_record) / AHEAD % 2;
        if (in_block == 0 && record + AHEAD < end_record) start_block(record + AHEAD, coming[1 - block]);
        if (record + AHEAD < end_record) prefetch_fragment(plan, coming[1 - block][in_block], mates, f.sites.tiles);
        make_fragment(plan, coming[block][in_block], f);
        // Both positions stand in the name; the letters are made of the mates written.
        std::uint64_t positions[2] = {};
        for (int which = 1; which <= (plan.paired ? 2 : 1); ++which) {
            const mate m = place_mate(plan, f, which);
            const bool written = (mates >> (which - 1) & 1) != 0;
            read_edits* e = edited ? &edits[which - 1] : nullptr;
            if (edited) find_edits(lib, edits_key(plan, f.number, which), n, *e);
            positions[which - 1] = written ? put_mate_letters(letters[which - 1], plan, f, m, e) : mate_position(plan, f, m, e);
        }
        char name[READ_NAME_MAX + 32];
        const std::size_t name_size = static_cast<std::size_t>(
            put_read_name(name, prefix, number, *plan.g, f.origin.chromosome, positions[0], positions[1], plan.paired, f.reverse) -
            name);

        for (int which = 1; which <= 2; ++which) {
            if ((mates >> (which - 1) & 1) == 0) continue;
            output& to = which == 2 && mate2 != nullptr ? *mate2 : out;
            char* p = reserve(to, 1 + name_size + 1 + n + 3 + n + 1 + 64);
            *p++ = '@';
            p = put_in_32s(p, name, name_size);
            *p++ = '\n';
            char* read = p;
            p = put_in_32s(p, letters[which - 1], n);
            p = put(p, "\n+\n");
            sequence_read(model, sequencing_key(plan, f.number, which), read, p);
            if (edited) call_n(edits[which - 1], read, p, n, false);
            if (lib.bins != 0) bin_qualities(lib, p, n);
            p += n;
            *p++ = '\n';
            to.next = p;
        }
    }
}
