// The SAM writer: its header, for strict readers too, and its records.
#include <algorithm>
#include <string_view>

#include "content/sequence.hpp"
#include "formats/formats.hpp"

namespace {

// Writes text with its tabs and line ends as spaces, so that it stays one field.
void put_field_text(output& out, std::string_view text) {
    for (char c : text) put_char(out, c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

// The read group and the program, for readers that ask for them.
void emit_strict_lines(output& out, const name_text& prefix, std::string_view command_line) {
    const std::string_view name(prefix.bytes, prefix.size);
    put_text(out, "@RG\tID:");
    put_text(out, name);
    put_text(out, "\tSM:");
    put_text(out, name);
    put_text(out, "\tPL:ILLUMINA\n");
    put_text(out, "@PG\tID:mockseqs\tPN:mockseqs\tVN:" MOCKSEQS_VERSION "\tCL:");
    put_field_text(out, command_line);
    put_char(out, '\n');
}

}  // namespace

// No position is beyond 999 per line, so a read ends at
// 999 × lines_per_chromosome + length - 1 at most.
bool reference_length(std::uint64_t lines_per_chromosome, std::uint64_t length, bool strict, std::uint64_t& reference) {
    bool wraps = __builtin_mul_overflow(lines_per_chromosome, std::uint64_t{1000}, &reference);
    if (!strict) return !wraps;
    if (lines_per_chromosome > 0 && length > 0) {
        std::uint64_t end;
        wraps |= __builtin_mul_overflow(lines_per_chromosome, std::uint64_t{999}, &end);
        wraps |= __builtin_add_overflow(end, length - 1, &end);
        reference = std::max(reference, end);
    }
    reference = std::max<std::uint64_t>(reference, 1);
    return !wraps;
}

void emit_sam_header(output& out, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome, std::uint64_t length,
                     const name_text& prefix, const char* command_line) {
    std::uint64_t reference;
    reference_length(lines_per_chromosome, length, command_line != nullptr, reference);
    put_text(out, "@HD\tVN:1.6\tSO:coordinate\n");
    // "@SQ\tSN:chr%u\tLN:%lu\n"
    const fixed_text length_field = make_text("\tLN:", reference, "\n");
    emit_chromosome_lines(out, "@SQ\tSN:chr", length_field, chromosomes);
    if (command_line != nullptr) emit_strict_lines(out, prefix, command_line);
}

void emit_sam(output& out, random_source& random, std::uint32_t chromosomes, std::uint64_t lines_per_chromosome,
              std::uint64_t length, std::uint32_t seed, const name_text& prefix, const char* command_line) {
    const bool strict = command_line != nullptr;
    emit_sam_header(out, chromosomes, lines_per_chromosome, length, prefix, command_line);
    seed_random(random, seed);
    if (lines_per_chromosome == 0) return;

    // "%s%lu\t%u\tchr%u\t%lu\t%u\t%luM\t%s\t%u\t%u\t" with the prefix, FLAG 16, RNEXT "*", PNEXT 0 and TLEN 0
    const fixed_text cigar_to_tlen = make_text("", length, "M\t*\t0\t0\t");
    const quality_shape qualities = make_quality_shape(length);
    const std::size_t lead_max = prefix.size + decimal_counter::DIGITS + 3 * fixed_text::CAPACITY + 20 + 4 + 3;
    // "\tRG:Z:%s" with the read group, the prefix
    char tag_bytes[6 + name_text::CAPACITY];
    const std::string_view read_group_tag(tag_bytes, static_cast<std::size_t>(
        put(put(tag_bytes, "\tRG:Z:"), std::string_view(prefix.bytes, prefix.size)) - tag_bytes));

    // Chromosome numbers are counted in 64 bits, so that the loop ends after
    // chromosome 2^32 - 1 instead of wrapping to 0. Reads are numbered from 1
    // across all chromosomes.
    decimal_counter record_serial(1);
    for (std::uint64_t chromosome = 1; chromosome <= chromosomes; ++chromosome) {
        const fixed_text flag_to_rname = make_text("\t16\tchr", chromosome, "\t");
        decimal_counter position(0);
        for (std::uint64_t line = 0; line < lines_per_chromosome; ++line, advance(record_serial, 1)) {
            std::uint32_t step = draw(random) % 1000;
            advance(position, step);
            std::uint32_t mapq = draw(random) % 40;

            char* p = reserve(out, lead_max);
            p = put(p, prefix);
            p = put(p, record_serial);  // QNAME
            p = put(p, flag_to_rname);  // FLAG, RNAME
            // POS 0 means no coordinate: a running position of 0 is written as 1.
            p = position.value == 0 ? put(p, "1") : put(p, position);  // POS
            *p++ = '\t';
            p = put_small(p, mapq);  // MAPQ
            *p++ = '\t';
            p = put(p, cigar_to_tlen);  // CIGAR, RNEXT, PNEXT, TLEN

            // SAM has no empty fields: without letters SEQ and QUAL are "*".
            if (length == 0) {
                out.next = put(p, "*\t*");
            } else {
                out.next = p;
                emit_bases(out, random, length);  // SEQ
                put_char(out, '\t');
                emit_qualities(out, random, qualities);  // QUAL
            }
            if (strict) put_text(out, read_group_tag);  // RG
            put_char(out, '\n');
        }
    }
}
