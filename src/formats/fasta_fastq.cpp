#include <sysexits.h>

#include "content/sequence.hpp"
#include "formats/formats.hpp"

namespace {

// ">mockseqs%lu\n", "@mockseqs%lu\n" and "+mockseqs%lu\n"
constexpr std::string_view READ_NAME_PREFIX = "mockseqs";
constexpr std::size_t NAME_LINE_MAX = 2 + READ_NAME_PREFIX.size() + 20 + 1;

void put_name_line(output& out, char lead, const decimal_counter& read_number) {
    char* p = reserve(out, NAME_LINE_MAX);
    *p++ = lead;
    p = put(p, READ_NAME_PREFIX);
    p = put(p, read_number);
    *p++ = '\n';
    out.next = p;
}

}  // namespace

int emit_fasta_fastq(int argc, char** argv, output& out, random_source& random, bool quality_mode) {
    std::uint64_t reads, length;
    if (argc != 4 || !parse_count(argv[2], reads) || !parse_count(argv[3], length)) return show_usage(argv);

    decimal_counter read_number(0);
    for (std::uint64_t i = 0; i < reads; ++i, advance(read_number, 1)) {
        put_name_line(out, quality_mode ? '@' : '>', read_number);
        emit_bases(out, random, length);
        put_char(out, '\n');
        if (quality_mode) {
            put_name_line(out, '+', read_number);
            emit_qualities(out, random, length);
            put_char(out, '\n');
        }
    }
    return EX_OK;
}
