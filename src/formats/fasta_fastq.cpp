// The FASTA and FASTQ writer.
#include "content/sequence.hpp"
#include "formats/formats.hpp"

namespace {

// ">%s%lu\n", "@%s%lu\n" and "+%s%lu\n" with the prefix and the read number
void put_name_line(output& out, char lead, const name_text& prefix, const decimal_counter& read_number) {
    // Reserves an upper bound, since the number's digit count varies; the output grows just by
    // what is written, once out.next is set to p.
    char* p = reserve(out, 1 + prefix.size + fixed_text::CAPACITY + decimal_counter::DIGITS + 1);
    *p++ = lead;
    p = put(p, prefix);
    p = put(p, read_number);
    *p++ = '\n';
    out.next = p;
}

}  // namespace

void emit_fasta_fastq(output& out, random_source& random, std::uint64_t reads, std::uint64_t length,
                      bool quality_mode, const name_text& prefix) {
    decimal_counter read_number(0);
    // Depends on the length alone, so one shape serves every read.
    const quality_shape qualities = make_quality_shape(length);
    for (std::uint64_t i = 0; i < reads; ++i, advance(read_number, 1)) {
        put_name_line(out, quality_mode ? '@' : '>', prefix, read_number);
        // Bases are drawn before qualities from the same random source, so swapping the two calls
        // would change the output for a given seed.
        emit_bases(out, random, length);
        put_char(out, '\n');
        if (quality_mode) {
            // The counter advances only at the end of the pass, so this line repeats the number of
            // the '@' line.
            put_name_line(out, '+', prefix, read_number);
            emit_qualities(out, random, qualities);
            put_char(out, '\n');
        }
    }
}
