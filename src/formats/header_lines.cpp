// Header lines that name every chromosome, shared by the VCF and SAM writers.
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
