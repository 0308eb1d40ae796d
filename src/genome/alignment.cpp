// The true alignment of a read: its CIGAR, MD and NM.
#include "genome/alignment.hpp"
#include "genome/sequencing.hpp"
#include "genome/thread_room.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Notes the pieces of the window [skip, skip + count) of a haplotype's
// letters as CIGAR operations. Deletions are noted only between letters of
// the window, and inserted letters before the first or after the last
// letter on the reference become soft clips.
struct operation_writer {
    read_alignment& a;
    std::uint64_t skip;
    std::uint64_t count;
    std::uint64_t seen = 0;
    bool on_reference = false;  // a letter of the window on the reference was seen
    std::uint64_t pending_deletion = 0, pending_at = 0;

    void add(char kind, std::uint64_t length, std::uint64_t reference) {
        if (length == 0) return;
        if (a.count > 0 && a.operations[a.count - 1].kind == kind) {
            a.operations[a.count - 1].length += length;
            return;
        }
        if (a.count < read_alignment::MAX_OPERATIONS) a.operations[a.count++] = {kind, length, reference};
    }
    // The part of n letters from here that falls in the window.
    bool in_window(std::uint64_t n, std::uint64_t& offset, std::uint64_t& length) const {
        return window_part(seen, n, skip, count, offset, length);
    }
    void reference_letters(std::uint64_t x, std::uint64_t n) {
        std::uint64_t offset, length;
        if (in_window(n, offset, length)) {
            if (pending_deletion > 0 && on_reference) add('D', pending_deletion, pending_at);
            pending_deletion = 0;
            if (!on_reference) a.position = x + offset;
            on_reference = true;
            add('M', length, x + offset);
            a.end = x + offset + length;
        }
        seen += n;
    }
    void match(std::uint64_t x, std::uint64_t n) { reference_letters(x, n); }
    void snv(std::uint64_t x, unsigned) { reference_letters(x, 1); }
    void insertion(const site& s) {
        std::uint64_t offset, length;
        if (in_window(s.length, offset, length)) add(on_reference ? 'I' : 'S', length, 0);
        seen += s.length;
    }
    void deletion(std::uint64_t x, std::uint64_t n) {
        // Kept until a letter of the window follows it.
        if (on_reference && seen < skip + count) {
            pending_deletion = n;
            pending_at = x;
        }
    }
};

}  // namespace

void align_mate(const read_plan& plan, const fragment& f, const mate& m, read_alignment& alignment,
                const read_edits* edits) {
    if (edits != nullptr && edits->indels > 0) {
        take_edited_mate(nullptr, plan, f, m, *edits, &alignment);
        return;
    }
    alignment.count = 0;
    alignment.position = alignment.end = 0;
    operation_writer writer{alignment, m.skip, plan.read_length};
    walk_haplotype(f.origin, f.sites, m.from, m.to, writer);
    // Inserted letters after the last letter on the reference are clipped.
    if (alignment.count > 0 && alignment.operations[alignment.count - 1].kind == 'I')
        alignment.operations[alignment.count - 1].kind = 'S';
    // So are the letters read past a fragment shorter than the read.
    const std::uint64_t read = std::min(plan.read_length, writer.seen - m.skip);
    clip_read_adapter(alignment, plan.read_length - read, m.from_start);
}

char* put_cigar(char* p, const read_alignment& alignment) {
    for (int i = 0; i < alignment.count; ++i) {
        p = std::to_chars(p, p + 20, alignment.operations[i].length).ptr;
        *p++ = alignment.operations[i].kind;
    }
    return p;
}

char* put_md(char* p, const read_alignment& alignment, const chromosome_letters& letters_key, const char* seq,
             std::uint64_t& distance) {
    // MD: the number of matching letters, then each reference letter where the
    // read differs, or ^ and the deleted letters; it starts and ends with a number.
    struct md_room {
        char reference[quality_model::MAX_READ_LENGTH + 64];
    };
    char* reference = thread_room<md_room>().reference;
    std::uint64_t matching = 0, at = 0;
    distance = 0;
    for (int i = 0; i < alignment.count; ++i) {
        const read_alignment::operation& op = alignment.operations[i];
        switch (op.kind) {
            case 'S':
                at += op.length;
                break;
            case 'I':
                at += op.length;
                distance += op.length;
                break;
            case 'D':
                p = std::to_chars(p, p + 20, matching).ptr;
                matching = 0;
                *p++ = '^';
                put_letters(p, letters_key, op.reference, op.length);
                p += op.length;
                distance += op.length;
                break;
            case 'M': {
                put_letters(reference, letters_key, op.reference, op.length);
                // Eight letters at a time, up to the first that differs.
                std::uint64_t k = 0;
                while (k < op.length) {
                    if (op.length - k >= 8) {
                        std::uint64_t read_word, reference_word;
                        std::memcpy(&read_word, seq + at + k, 8);
                        std::memcpy(&reference_word, reference + k, 8);
                        if (read_word == reference_word) {
                            matching += 8;
                            k += 8;
                            continue;
                        }
                    }
                    if (seq[at + k] == reference[k]) {
                        ++matching;
                    } else {
                        p = std::to_chars(p, p + 20, matching).ptr;
                        matching = 0;
                        *p++ = reference[k];
                        ++distance;
                    }
                    ++k;
                }
                at += op.length;
                break;
            }
        }
    }
    return std::to_chars(p, p + 20, matching).ptr;
}
