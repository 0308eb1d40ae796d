// reference chromosomes length: the genome's letters as FASTA.
#include <algorithm>

#include "formats/formats.hpp"
#include "genome/genome.hpp"

namespace {

constexpr std::size_t LINE = 60;
// Letters are made a chunk at a time, whole blocks of 32 that fill whole
// lines, and copied line by line into the output.
constexpr std::size_t CHUNK_LINES = 64;
constexpr std::size_t CHUNK = CHUNK_LINES * LINE;
static_assert(CHUNK % 32 == 0);

}  // namespace

void emit_reference(output& out, const genome& g) {
    // Room for whole blocks past the chunk's letters and one line's stores past the last line.
    alignas(64) char letters[CHUNK + 64];
    // Chromosome numbers are counted in 64 bits, so that the loop ends after
    // chromosome 2^32 - 1.
    for (std::uint64_t chromosome = 1; chromosome <= g.chromosomes; ++chromosome) {
        const fixed_text name_line = make_text(">chr", chromosome, "\n");
        put(reserve(out, fixed_text::CAPACITY), name_line);
        out.next += name_line.size;
        const std::uint64_t key = letters_key(g, chromosome).key;
        for (std::uint64_t start = 0; start < g.length; start += CHUNK) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, g.length - start));
            put_letter_blocks(letters, key, start / 32, (n + 31) / 32);
            char* p = reserve(out, CHUNK + CHUNK_LINES + LINE);
            // Every line is copied whole; the last one, shorter where the
            // length is no multiple of 60, is then cut.
            for (std::size_t at = 0; at < n; at += LINE) {
                std::memcpy(p, letters + at, LINE);
                const std::size_t line = std::min(LINE, n - at);
                p += line;
                *p++ = '\n';
            }
            out.next = p;
        }
    }
}
