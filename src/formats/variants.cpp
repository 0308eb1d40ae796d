// variants chromosomes length samples: the genome's sites and its samples'
// phased genotypes as VCF.
#include <array>

#include "formats/formats.hpp"
#include "genome/sites.hpp"

namespace {

constexpr char GENOTYPE_TEXT[4][4] = {"0|0", "1|0", "0|1", "1|1"};

// "AF=0.%u" with the frequency in thousandths, without trailing zeros.
char* put_frequency(char* p, std::uint32_t thousandths) {
    p = put(p, "AF=0.");
    char digits[3] = {static_cast<char>('0' + thousandths / 100), static_cast<char>('0' + thousandths / 10 % 10),
                      static_cast<char>('0' + thousandths % 10)};
    int n = 3;
    while (digits[n - 1] == '0') --n;
    return put(p, std::string_view(digits, static_cast<std::size_t>(n)));
}

// Whether any of the samples carries the site.
bool carried(std::uint64_t genotypes, const site& s, std::uint32_t samples) {
    for (std::uint64_t sample = 1; sample <= samples; ++sample)
        if (genotype(genotypes, s, static_cast<std::uint32_t>(sample)) != 0) return true;
    return false;
}

}  // namespace

void emit_variants_header(output& out, const genome& g, std::uint32_t samples) {
    put_text(out, "##fileformat=VCFv4.3\n");
    put_text(out, "##source=mockseqs\n");
    put_text(out, "##FILTER=<ID=PASS,Description=\"All filters passed\">\n");
    // "##contig=<ID=chr%u,length=%lu>\n", without the length where it is 0
    if (g.file != nullptr) {
        emit_file_chromosome_lines(out, *g.file, "##contig=<ID=", ",length=", ">\n", true);
    } else {
        const fixed_text length_field = g.length == 0 ? make_text(">\n") : make_text(",length=", g.length, ">\n");
        emit_chromosome_lines(out, "##contig=<ID=chr", length_field, g.chromosomes);
    }
    put_text(out, "##INFO=<ID=AF,Number=A,Type=Float,Description=\"Allele frequency in the population\">\n");
    if (samples > 0) put_text(out, "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Phased genotype\">\n");
    emit_vcf_columns(out, samples);
}

void emit_variants(output& out, const genome& g, std::uint32_t samples) {
    emit_variants_header(out, g, samples);
    // CHROM to INFO, with room for the stores of whole blocks of letters.
    constexpr std::size_t LEAD_MAX = 256;
    for (std::uint64_t chromosome = 1; chromosome <= g.chromosomes; ++chromosome) {
        const fixed_text chrom_field = make_text("chr", chromosome, "\t");
        const chromosome_letters letters = letters_key(g, chromosome);
        const std::uint64_t genotypes = genotypes_key(g, chromosome);
        site_walk walk = walk_sites(g, chromosome, 0);
        site s;
        while (next_site(walk, s)) {
            // A site that none of the samples carries is left out, but for a
            // sites file, without samples.
            if (samples > 0 && !carried(genotypes, s, samples)) continue;
            // CHROM
            if (g.file != nullptr) {
                put_text(out, file_sequence_name(*g.file, chromosome));
                put_char(out, '\t');
            }
            char* p = reserve(out, LEAD_MAX);
            if (g.file == nullptr) p = put(p, chrom_field);
            p = put_decimal(p, s.position + 1);  // POS
            p = put(p, "\t.\t");  // ID
            *p++ = GENOME_ALPHABET[s.ref];  // REF
            if (s.kind == site_kind::deletion) {
                put_letters(p, letters, s.position + 1, s.length);
                p += s.length;
            }
            *p++ = '\t';
            *p++ = GENOME_ALPHABET[s.kind == site_kind::snv ? s.alt : s.ref];  // ALT
            if (s.kind == site_kind::insertion)
                for (int i = 0; i < s.length; ++i) *p++ = GENOME_ALPHABET[s.inserted[i]];
            p = put(p, "\t.\tPASS\t");  // QUAL, FILTER
            p = put_frequency(p, s.frequency);  // INFO
            if (samples == 0) {
                *p++ = '\n';
                out.next = p;
                continue;
            }
            p = put(p, "\tGT");  // FORMAT
            out.next = p;
            for (std::uint64_t sample = 1; sample <= samples; ++sample) {
                p = reserve(out, 4);
                *p = '\t';
                std::memcpy(p + 1, GENOTYPE_TEXT[genotype(genotypes, s, static_cast<std::uint32_t>(sample))], 3);
                out.next = p + 4;
            }
            put_char(out, '\n');
        }
    }
}
