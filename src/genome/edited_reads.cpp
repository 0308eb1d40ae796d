// Reads with sequencing errors that skip a letter or read an extra one:
// their letters and their alignment.
//
// A read is a run of steps in the order it is read: take the next letter of
// the mate's stretch, read an extra letter, or skip a letter of the stretch.
// The read takes as many letters of the stretch as its steps ask for, the
// first of them from the read's end of it, and where the stretch is the
// whole fragment and the library has adapters it may run out of them into
// the adapter. A skip that would leave too few letters for the rest of the
// read (or none at all, where the read may run out) is not made.
#include <algorithm>
#include <cstring>

#include "genome/alignment.hpp"
#include "genome/thread_room.hpp"

namespace {

constexpr std::uint64_t NOT_ON_REFERENCE = ~std::uint64_t{0};

// The window [skip, skip + count) of a haplotype's letters: its letters, and
// its pieces, each a run of letters from the window's offset `at` that stand
// at the reference positions from x on, or inserted ones (NOT_ON_REFERENCE).
struct piece {
    std::uint64_t at, x, n;
};
struct piece_writer {
    char* letters;
    piece* pieces;
    int& count;
    const haplotype& h;
    std::uint64_t skip, length;
    std::uint64_t seen = 0;

    bool in_window(std::uint64_t n, std::uint64_t& offset, std::uint64_t& part) const {
        return window_part(seen, n, skip, length, offset, part);
    }
    void note(std::uint64_t at, std::uint64_t x, std::uint64_t n) {
        if (count < MOST_PIECES) pieces[count++] = {at, x, n};
    }
    void match(std::uint64_t x, std::uint64_t n) {
        std::uint64_t offset, part;
        if (in_window(n, offset, part)) {
            put_letters(letters + (seen + offset - skip), h.letters, x + offset, part);
            note(seen + offset - skip, x + offset, part);
        }
        seen += n;
    }
    void snv(std::uint64_t x, unsigned letter) {
        std::uint64_t offset, part;
        if (in_window(1, offset, part)) {
            letters[seen - skip] = GENOME_ALPHABET[letter];
            note(seen - skip, x, 1);
        }
        ++seen;
    }
    void insertion(const site& s) {
        std::uint64_t offset, part;
        if (in_window(s.length, offset, part)) {
            for (std::uint64_t i = 0; i < part; ++i) letters[seen + offset + i - skip] = GENOME_ALPHABET[s.inserted[offset + i]];
            note(seen + offset - skip, NOT_ON_REFERENCE, part);
        }
        seen += s.length;
    }
    void deletion(std::uint64_t, std::uint64_t) {}
    static constexpr int MOST_PIECES = 2 * quality_model::MAX_READ_LENGTH + 2;
};

// A read's steps, in the order it is read: a run of letters taken, an extra
// letter, or a letter skipped.
enum step_kind : char { TAKE, EXTRA, SKIP };
struct step {
    step_kind kind;
    char letter;      // an extra one's
    std::uint64_t n;  // letters taken
};

struct edited_buffers {
    step steps[2 * quality_model::MAX_READ_LENGTH + 1];
    piece pieces[piece_writer::MOST_PIECES];
    char letters[2 * quality_model::MAX_READ_LENGTH + 64];
};

void add(read_alignment& a, char kind, std::uint64_t length, std::uint64_t reference) {
    if (a.count > 0 && a.operations[a.count - 1].kind == kind) {
        a.operations[a.count - 1].length += length;
        return;
    }
    if (a.count < read_alignment::MAX_OPERATIONS) a.operations[a.count++] = {kind, length, reference};
}

// Clips n letters read past the fragment: at the alignment's end for a read
// from the fragment's start, else at its start.
void clip_adapter(read_alignment& a, std::uint64_t n, bool at_end) {
    if (n == 0) return;
    if (at_end) return add(a, 'S', n, 0);
    if (a.count > 0 && a.operations[0].kind == 'S') {
        a.operations[0].length += n;
        return;
    }
    if (a.count == read_alignment::MAX_OPERATIONS) --a.count;
    std::memmove(a.operations + 1, a.operations, sizeof a.operations[0] * static_cast<std::size_t>(a.count));
    a.operations[0] = {'S', n, 0};
    ++a.count;
}

}  // namespace

void clip_read_adapter(read_alignment& alignment, std::uint64_t letters, bool at_end) { clip_adapter(alignment, letters, at_end); }

std::uint64_t take_edited_mate(char* p, const read_plan& plan, const fragment& f, const mate& m, const read_edits& edits,
                               read_alignment* alignment) {
    edited_buffers& b = thread_room<edited_buffers>();
    const std::uint64_t n = plan.read_length, available = mate_letters(f, m);
    const bool may_run_out = plan.lib->adapters && mate_reads_whole(f, m);
    // The steps, from the edits that add or skip a letter.
    std::uint64_t taken = 0, i = 0;
    int steps = 0;
    const auto take = [&](std::uint64_t wanted) {
        const std::uint64_t run = std::min(wanted, available - taken);
        if (run > 0) b.steps[steps++] = {TAKE, 0, run};
        taken += run;
        i += run;
    };
    for (int e = 0; e < edits.count; ++e) {
        const read_edits::edit& edit = edits.edits[e];
        if (edit.kind == 'N') continue;
        take(edit.position - i);
        if (taken == available) break;  // out of letters
        if (edit.kind == 'I') {
            b.steps[steps++] = {EXTRA, edit.letter, 0};
            ++i;
        } else if (available - taken - 1 >= (may_run_out ? 1 : n - i)) {
            b.steps[steps++] = {SKIP, 0, 1};
            ++taken;
        }
    }
    if (i < n) take(n - i);
    const std::uint64_t read = i;  // letters read before the adapter
    // The letters taken, in the reference's order: the first of the stretch,
    // or its last.
    int pieces = 0;
    piece_writer writer{b.letters, b.pieces, pieces, f.origin, m.from_start ? 0 : available - taken, taken};
    walk_haplotype(f.origin, f.sites, m.from, m.to, writer);

    if (p != nullptr) {
        // Backward, the letters of the stretch are read on the other strand.
        if (!m.from_start) reverse_complement(b.letters, taken);
        std::uint64_t next = 0, out = 0;
        for (int s = 0; s < steps; ++s) {
            const step& st = b.steps[s];
            if (st.kind == EXTRA) p[out++] = st.letter;
            if (st.kind == TAKE) std::memcpy(p + out, b.letters + next, st.n);
            if (st.kind == TAKE) out += st.n;
            if (st.kind != EXTRA) next += st.n;
        }
        if (read < n) put_adapter(p + read, *plan.lib, m.which, n - read);
    }

    // The steps again in the reference's order, against the pieces.
    std::uint64_t position = NOT_ON_REFERENCE, end = 0, next = 0;
    int k = 0;  // the piece that holds letter next
    if (alignment != nullptr) alignment->count = 0;
    for (int t = 0; t < steps; ++t) {
        const step& st = b.steps[m.from_start ? t : steps - 1 - t];
        if (st.kind == EXTRA) {
            if (alignment != nullptr) add(*alignment, position == NOT_ON_REFERENCE ? 'S' : 'I', 1, 0);
            continue;
        }
        for (std::uint64_t left = st.n; left > 0;) {
            while (next >= b.pieces[k].at + b.pieces[k].n) ++k;
            const piece& pc = b.pieces[k];
            const std::uint64_t part = std::min(left, pc.at + pc.n - next);
            if (st.kind == TAKE && pc.x == NOT_ON_REFERENCE) {
                if (alignment != nullptr) add(*alignment, position == NOT_ON_REFERENCE ? 'S' : 'I', part, 0);
            } else if (st.kind == TAKE) {
                const std::uint64_t x = pc.x + (next - pc.at);
                if (alignment != nullptr) {
                    if (position != NOT_ON_REFERENCE && x != end) add(*alignment, 'D', x - end, end);
                    add(*alignment, 'M', part, x);
                }
                if (position == NOT_ON_REFERENCE) position = x;
                end = x + part;
            }
            next += part;
            left -= part;
        }
    }
    if (alignment != nullptr) {
        read_alignment& a = *alignment;
        if (a.count > 0 && a.operations[a.count - 1].kind == 'I') a.operations[a.count - 1].kind = 'S';
        clip_adapter(a, n - read, m.from_start);
        a.position = position;
        a.end = end;
    }
    return position + 1;
}
