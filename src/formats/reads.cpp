// reads chromosomes length reads read_length: FASTQ reads, single or in
// pairs, drawn from a sample's genome, named with where they lie.
#include <cstring>

#include "formats/formats.hpp"
#include "genome/fragments.hpp"

namespace {

inline constexpr std::uint64_t ERRORS = 0x6572726F7273;

// Room for a name: the prefix, the read number, the chromosome and two
// positions, and the strand.
constexpr std::size_t NAME_MAX = name_text::CAPACITY + fixed_text::CAPACITY + 4 * 21 + 8;

char letters[2][quality_model::MAX_READ_LENGTH + 64];

}  // namespace

void emit_reads(output& out, const read_plan& plan, const quality_model& model, const name_text& prefix,
                unsigned mates, std::uint64_t first_record, std::uint64_t end_record) {
    const std::uint64_t n = plan.read_length;
    const bool pair_name = plan.paired;
    decimal_counter record_number(first_record);
    static fragment f;
    for (std::uint64_t record = first_record; record < end_record; ++record, advance(record_number, 1)) {
        make_fragment(plan, fragment_of_record(plan, record), f);
        // Both positions stand in the name; the letters are made of the mates written.
        std::uint64_t positions[2] = {};
        for (int which = 1; which <= (plan.paired ? 2 : 1); ++which) {
            const mate m = place_mate(plan, f, which);
            const bool written = (mates >> (which - 1) & 1) != 0;
            positions[which - 1] = written ? put_mate_letters(letters[which - 1], plan, f, m) : mate_position(plan, f, m);
        }
        // "%s%lu_chr%lu_%lu_%lu_%c" with the prefix, the read number, the
        // chromosome, the positions of mate 1 and mate 2 (of the read alone
        // without pairs) and the strand of the read or mate 1
        char name[NAME_MAX];
        char* q = put(name, prefix);
        q = put(q, record_number);
        q = put_decimal(put(q, "_chr"), f.origin.chromosome);
        q = put_decimal(put(q, "_"), positions[0]);
        if (pair_name) q = put_decimal(put(q, "_"), positions[1]);
        q = put(q, f.reverse ? "_-" : "_+");
        const std::size_t name_size = static_cast<std::size_t>(q - name);

        for (int which = 1; which <= 2; ++which) {
            if ((mates >> (which - 1) & 1) == 0) continue;
            char* p = reserve(out, 1 + name_size + 1 + n + 3 + n + 1 + 64);
            *p++ = '@';
            p = put(p, std::string_view(name, name_size));
            *p++ = '\n';
            char* read = p;
            std::memcpy(read, letters[which - 1], n);
            p += n;
            p = put(p, "\n+\n");
            sequence_read(model, derive_key(plan.key, ERRORS, 2 * f.number + static_cast<std::uint64_t>(which)), read, p);
            p += n;
            *p++ = '\n';
            out.next = p;
        }
    }
}
