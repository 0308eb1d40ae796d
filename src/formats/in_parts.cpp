// Reads and alignments made by several threads: the records in parts of
// about half a thread's window each, written in their order, so that the
// bytes are those one thread writes.
#include <algorithm>

#include "formats/formats.hpp"
#include "output/parts.hpp"

namespace {

// The records of about half a thread's window, of record_bytes each.
std::uint64_t records_per_part(std::uint64_t record_bytes) { return std::max<std::uint64_t>(1, PART_ROOM / 2 / record_bytes); }

}  // namespace

void emit_reads_in_parts(output& out, output* mate2, const read_plan& plan, const quality_model& model,
                         const name_text& prefix, unsigned mates, std::uint64_t first_record, std::uint64_t end_record,
                         unsigned threads, std::uint64_t record_bytes) {
    const std::uint64_t per_part = records_per_part(record_bytes);
    const std::uint64_t parts = (end_record - first_record + per_part - 1) / per_part;
    write_in_parts(out, mate2, threads, parts, [&](output& window, output* mate2_window, std::uint64_t part) {
        const std::uint64_t first = first_record + part * per_part;
        emit_reads(window, plan, model, prefix, mates, first, std::min(end_record, first + per_part), mate2_window);
    });
}

void emit_alignments_in_parts(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                              std::uint64_t shard, std::uint64_t shards, unsigned threads, std::uint64_t record_bytes) {
    const std::uint64_t groups = alignment_groups(plan);
    const std::uint64_t first_group = scale(shard - 1, groups, shards), last_group = scale(shard, groups, shards);
    // A group holds GROUP fragments, and each makes a record of each mate.
    const std::uint64_t per_group = read_plan::GROUP * (plan.paired ? 2 : 1);
    const std::uint64_t groups_per_part = std::max<std::uint64_t>(1, records_per_part(record_bytes) / per_group);
    const std::uint64_t parts = std::max<std::uint64_t>(1, (last_group - first_group + groups_per_part - 1) / groups_per_part);
    write_in_parts(out, nullptr, threads, parts, [&](output& window, output*, std::uint64_t part) {
        const std::uint64_t span = last_group - first_group;
        emit_alignment_groups(window, plan, model, prefix, first_group + scale(part, span, parts),
                              first_group + scale(part + 1, span, parts), shard == 1 && part == 0,
                              shard == shards && part == parts - 1);
    });
}
