// Header lines shared by the writers: those that name every chromosome, and
// the column line of a VCF.
#include "formats/formats.hpp"

void emit_chromosome_lines(output& out, std::string_view before, const fixed_text& after, std::uint32_t chromosomes) {
    // Counted in 64 bits, so that the loop ends after chromosome 2^32 - 1.
    decimal_counter chromosome_number(1);
    for (std::uint64_t chromosome = 1; chromosome <= chromosomes; ++chromosome, advance(chromosome_number, 1)) {
        char* p = reserve(out, before.size() + decimal_counter::DIGITS + fixed_text::CAPACITY);
        p = put(p, before);
        p = put(p, chromosome_number);
        p = put(p, after);
        out.next = p;
    }
}

void emit_vcf_columns(output& out, std::uint32_t samples) {
    put_text(out, "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO");
    // A FORMAT column stands only in front of sample columns.
    if (samples > 0) put_text(out, "\tFORMAT");
    decimal_counter sample_number(1);
    for (std::uint64_t sample = 1; sample <= samples; ++sample, advance(sample_number, 1)) {
        char* p = reserve(out, 7 + decimal_counter::DIGITS);
        p = put(p, "\tsample");
        p = put(p, sample_number);
        out.next = p;
    }
    put_char(out, '\n');
}
