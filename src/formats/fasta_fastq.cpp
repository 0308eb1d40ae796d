#include <sysexits.h>

#include "content/sequence.hpp"
#include "formats/formats.hpp"

namespace {

// ">mockseqs%lu\n", "@mockseqs%lu\n" and "+mockseqs%lu\n"
constexpr std::string_view READ_NAME_PREFIX = "mockseqs";
constexpr std::size_t NAME_LINE_MAX = 2 + READ_NAME_PREFIX.size() + 20 + 1;

void put_name_line(output& out, char lead, std::uint64_t read_number) {
    char* p = reserve(out, NAME_LINE_MAX);
    *p++ = lead;
    p = put(p, READ_NAME_PREFIX);
    p = put_decimal(p, read_number);
    *p++ = '\n';
    out.next = p;
}

}  // namespace

int emit_fasta_fastq(int argc, char** argv, output& out, random_source& random, bool quality_mode) {
    std::uint64_t reads, length;
    if (argc != 4 || !parse_count(argv[2], reads) || !parse_count(argv[3], length)) return show_usage(argv);

    for (std::uint64_t i = 0; i < reads; ++i) {
        put_name_line(out, quality_mode ? '@' : '>', i);
        emit_bases(out, random, length);
        put_char(out, '\n');
        if (quality_mode) {
            put_name_line(out, '+', i);
            emit_qualities(out, random, length);
            put_char(out, '\n');
        }
    }
    return EX_OK;
}
