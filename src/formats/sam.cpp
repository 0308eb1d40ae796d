#include <sysexits.h>

#include "content/sequence.hpp"
#include "formats/formats.hpp"

namespace {

// "mockseqs%lu\t%u\tchr%u\t%lu\t%u\t%luM\t*\t0\t0\t" with FLAG 16
constexpr std::size_t ALIGNMENT_LEAD_MAX = 8 + 20 + 4 + 4 + 10 + 1 + 20 + 1 + 2 + 1 + 20 + 8;

void emit_header(output& out, std::uint32_t chromosomes, std::uint64_t reference_length) {
    put_text(out, "@HD\tVN:1.6\tSO:coordinate\n");
    for (std::uint64_t chromosome = 1; chromosome <= chromosomes; ++chromosome) {
        char* p = reserve(out, 10 + 10 + 4 + 20 + 1);
        p = put(p, "@SQ\tSN:chr");
        p = put_decimal(p, chromosome);
        p = put(p, "\tLN:");
        p = put_decimal(p, reference_length);
        *p++ = '\n';
        out.next = p;
    }
}

}  // namespace

int emit_sam(int argc, char** argv, output& out, random_source& random, seed_clock clock) {
    std::uint64_t chromosome_count, lines_per_chromosome, length;
    if (argc != 5 || !parse_count(argv[2], chromosome_count) || !parse_count(argv[3], lines_per_chromosome) ||
        !parse_count(argv[4], length))
        return show_usage(argv);
    const auto chromosomes = static_cast<std::uint32_t>(chromosome_count);

    emit_header(out, chromosomes, lines_per_chromosome * 1000);
    seed_random(random, clock());
    if (lines_per_chromosome == 0) return EX_OK;

    // Chromosome numbers are counted in 64 bits, so that the loop ends after
    // chromosome 2^32 - 1 instead of wrapping to 0. Reads are numbered from 1
    // across all chromosomes.
    std::uint64_t record_serial = 1;
    for (std::uint64_t chromosome = 1; chromosome <= chromosomes; ++chromosome) {
        std::uint64_t position = 0;
        for (std::uint64_t line = 0; line < lines_per_chromosome; ++line) {
            position += draw(random) % 1000;
            std::uint32_t mapq = draw(random) % 40;

            char* p = reserve(out, ALIGNMENT_LEAD_MAX);
            p = put(p, "mockseqs");
            p = put_decimal(p, record_serial);  // QNAME
            p = put(p, "\t16\tchr");            // FLAG
            p = put_decimal(p, chromosome);     // RNAME
            *p++ = '\t';
            // POS 0 means no coordinate: a running position of 0 is written as 1.
            p = put_decimal(p, position == 0 ? 1 : position);  // POS
            *p++ = '\t';
            p = put_decimal(p, mapq);  // MAPQ
            *p++ = '\t';
            p = put_decimal(p, length);  // CIGAR
            p = put(p, "M\t*\t0\t0\t");  // RNEXT, PNEXT, TLEN
            out.next = p;

            // SAM has no empty fields: without letters SEQ and QUAL are "*".
            if (length == 0) {
                put_text(out, "*\t*\n");
            } else {
                emit_bases(out, random, length);  // SEQ
                put_char(out, '\t');
                emit_qualities(out, random, length);  // QUAL
                put_char(out, '\n');
            }
            ++record_serial;
        }
    }
    return EX_OK;
}
