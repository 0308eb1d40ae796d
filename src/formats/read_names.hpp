// The name of a read of the genome family, which carries its truth: the
// same in `reads` and in `alignments`.
#pragma once

#include <cstdint>
#include <cstring>

#include "genome/genome.hpp"
#include "output/number_text.hpp"

// Room for a name: the prefix, the read number, the chromosome and two
// positions, and the strand.
inline constexpr std::size_t READ_NAME_MAX = name_text::CAPACITY + fixed_text::CAPACITY + 4 * 21 + 8;

// Writes "%s%lu_chr%lu_%lu_%lu_%c" with the prefix, the read number, the
// chromosome, the 1-based positions of mate 1 and mate 2 (of the read alone,
// without the second, for single reads) and the strand of the read or mate 1;
// READ_NAME_MAX bytes may be stored, 8 past the end at most.
// The read number is a number, or a counter where reads come in order.
inline char* put_read_number(char* p, std::uint64_t record) { return put_decimal_stored_whole(p, record); }
inline char* put_read_number(char* p, const decimal_counter& record) { return put(p, record); }

template <typename Number>
char* put_read_name(char* p, const name_text& prefix, const Number& record, const genome& g, std::uint64_t chromosome,
                    std::uint64_t first, std::uint64_t second, bool paired, bool reverse) {
    p = put(p, prefix);
    p = put_read_number(p, record);
    if (g.file != nullptr) {
        const std::string_view name = file_sequence_name(*g.file, chromosome);
        *p++ = '_';
        std::memcpy(p, name.data(), name.size());
        p += name.size();
    } else {
        p = put(p, "_chr");
        p = chromosome < 100 ? put_small(p, static_cast<std::uint32_t>(chromosome)) : put_decimal_stored_whole(p, chromosome);
    }
    p = put_decimal_stored_whole(put(p, "_"), first);
    if (paired) p = put_decimal_stored_whole(put(p, "_"), second);
    return put(p, reverse ? "_-" : "_+");
}
