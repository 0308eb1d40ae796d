// Header lines shared by the writers: those that name every chromosome, and
// the column line of a VCF.
#include "formats/formats.hpp"
#include "reference/reference_file.hpp"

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

void emit_file_chromosome_lines(output& out, const reference_file& file, std::string_view before, std::string_view middle,
                                std::string_view after, bool empty_lines) {
    for (std::uint64_t chromosome = 1; chromosome <= file.sequences.size(); ++chromosome) {
        const std::uint64_t length = file_sequence_length(file, chromosome);
        if (length == 0 && !empty_lines) continue;
        put_text(out, before);
        put_text(out, file_sequence_name(file, chromosome));
        if (length > 0) {
            char* p = reserve(out, middle.size() + 20);
            p = put_decimal(put(p, middle), length);
            out.next = p;
        }
        put_text(out, after);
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
