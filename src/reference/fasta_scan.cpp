// The one pass over a FASTA's bytes: its lines checked, its sequences and
// their stretches of known letters found.
#include "reference/fasta_scan.hpp"

#include <sysexits.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "reference/letter_bytes.hpp"
#include "reference/names.hpp"

namespace {

// What the next byte belongs to. The state outlives a call of scan_bytes, so a piece may end in
// the middle of a name or a line. LINE_START must stay 0, the value a fresh fasta_scan begins
// with.
enum : int { LINE_START, NAME_START, NAME, HEADER_REST, LETTERS };

// The bytes that end a name: isspace in the C locale.
bool white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Names the break for a message, with the backslashes written out: 62 bytes for 60 letters gives
// "\r\n" as text, 61 gives "\n".
std::string line_ending(std::uint64_t width, std::uint64_t letters) {
    return width - letters == 2 ? "\\r\\n" : width - letters == 1 ? "\\n" : "no line break";
}

// Needs a sequence to be there: the callers run after end_header has added one, or check first.
reference_sequence& current(fasta_scan& scan) { return scan.file->sequences.back(); }

// The sequences get their names only in finish_scan, so until then the latest name is cut out of
// the joined names. With name_ends {4, 9} it is the bytes from 4 up to 9.
std::string sequence_of(const fasta_scan& scan) {
    const std::string& names = scan.file->names;
    const std::size_t start = scan.name_ends.size() > 1 ? scan.name_ends[scan.name_ends.size() - 2] : 0;
    return "sequence " + shown_name(std::string_view(names).substr(start, names.size() - start));
}

bool failure(fasta_scan& scan, const std::string& what) {
    return reference_failure(*scan.error, EX_DATAERR, scan.shown, what);
}

// end is the position just past the last known letter. Where no stretch is open this adds nothing,
// so callers need not check.
bool close_stretch(fasta_scan& scan, std::uint64_t end) {
    if (scan.stretch_open) scan.file->known.push_back({scan.stretch_start, end});
    scan.stretch_open = false;
    return true;
}

// Where the known stretches begin and end among the letters [p, p + n),
// which stand at position from on: sixteen letters at a time while none
// begins or ends there.
void find_stretches(fasta_scan& scan, const unsigned char* p, std::size_t n, std::uint64_t from) {
    bool open = scan.stretch_open;
    std::uint64_t start = scan.stretch_start;
    for (std::size_t i = 0; i < n;) {
        // Sixteen letters are skipped only where all are of the kind the current state expects:
        // known inside a stretch, unknown outside. Otherwise up to sixteen are looked at one by
        // one, and then the quick test is tried again.
        if (i + 16 <= n && letter_kinds(p + i, 16) == (open ? SOME_KNOWN : SOME_UNKNOWN)) {
            i += 16;
            continue;
        }
        for (const std::size_t stop = std::min(n, i + 16); i < stop; ++i) {
            // Only a change of kind matters. With from 100, no stretch open and the letters
            // NNACGTN, a stretch opens at 102 and is stored as {102, 106} at the last N.
            if (known_letter(p[i]) == open) continue;
            if (open) scan.file->known.push_back({start, from + i});
            start = from + i;
            open = !open;
        }
    }
    scan.stretch_open = open;
    scan.stretch_start = start;
}

// The letters [p, p + n) of the current line, all of them letters.
void take_letters(fasta_scan& scan, const unsigned char* p, std::size_t n, unsigned kinds) {
    // s.length is still the position of the first of these letters, so the stretches must be
    // settled before it grows. A stretch left open runs on into the next line, so line breaks do
    // not split it.
    reference_sequence& s = current(scan);
    if (kinds == SOME_KNOWN) {
        if (!scan.stretch_open) scan.stretch_open = true, scan.stretch_start = s.length;
    } else if (kinds == SOME_UNKNOWN) {
        close_stretch(scan, s.length);
    } else {
        find_stretches(scan, p, n, s.length);
    }
    s.length += n;
    scan.line_letters += n;
}

// A line of letters has ended; width counts its bytes with its line break.
bool end_letters_line(fasta_scan& scan, std::uint64_t width) {
    reference_sequence& s = current(scan);
    // The first line of letters sets the layout. A line in the state LETTERS has at least one
    // letter, so 0 can stand for no line yet.
    if (s.line_bases == 0) {
        s.line_bases = scan.line_letters;
        s.line_width = width;
    } else if (scan.line_letters > s.line_bases) {
        return failure(scan, sequence_of(scan) + ": line " + std::to_string(scan.line) + " is " +
                                 std::to_string(scan.line_letters) + " letters long where its lines are " +
                                 std::to_string(s.line_bases));
    } else if (scan.line_letters < s.line_bases || width != s.line_width) {
        scan.closing_line = scan.line;
        scan.closing_letters = scan.line_letters;
        scan.closing_width = width;
    }
    return true;
}

// A line of letters begins where only a '>' line or blank lines may.
bool letters_after_closing(fasta_scan& scan) {
    const reference_sequence& s = current(scan);
    std::string what = sequence_of(scan) + ": line " + std::to_string(scan.closing_line);
    // Only a blank line is noted with 0 letters. In the last case the line was as long as the
    // others, so its line break must be what differs.
    if (scan.closing_letters == 0) {
        what += " is blank";
    } else if (scan.closing_letters < s.line_bases) {
        what += " is " + std::to_string(scan.closing_letters) + " letters long where its lines are " +
                std::to_string(s.line_bases);
    } else {
        what += " ends in " + line_ending(scan.closing_width, scan.closing_letters) + " where its lines end in " +
                line_ending(s.line_width, s.line_bases);
    }
    return failure(scan, what + ", but more of its letters follow");
}

void end_sequence(fasta_scan& scan) {
    // The first '>' line has no sequence before it to end.
    if (scan.file->sequences.empty()) return;
    reference_sequence& s = current(scan);
    // The open stretch must be stored before the count is taken, or the sequence would lose its
    // last one. Its stretches are then those in known from first_stretch on.
    close_stretch(scan, s.length);
    s.stretches = scan.file->known.size() - s.first_stretch;
}

bool end_name(fasta_scan& scan) {
    const std::string& names = scan.file->names;
    // Names stand one after another without separators, so this one begins where the previous one
    // ended. Its end is recorded only after both checks pass.
    const std::size_t start = scan.name_ends.empty() ? 0 : scan.name_ends.back();
    const std::string_view name = std::string_view(names).substr(start);
    const std::string where = "line " + std::to_string(scan.line) + ": ";
    if (name.empty()) return failure(scan, where + "a '>' line without a name");
    if (!sam_reference_name(name))
        return failure(scan, where + "the name " + shown_name(name) + " is not one that SAM and VCF can carry");
    scan.name_ends.push_back(names.size());
    return true;
}

// The '>' line has ended; the sequence's letters begin at the next byte.
void end_header(fasta_scan& scan) {
    reference_sequence s;
    // scan.at must already be past the line break.
    s.offset = scan.at;
    // end_sequence has stored the previous sequence's last stretch by now, so the next one added
    // belongs to this sequence.
    s.first_stretch = scan.file->known.size();
    scan.file->sequences.push_back(s);
    // The new sequence has its own layout, and nothing has closed it yet.
    scan.closing_line = 0;
    scan.state = LINE_START;
}

// To be called once scan.at has moved past the line break, since that is where the next line
// starts.
void next_line(fasta_scan& scan) {
    ++scan.line;
    scan.line_start = scan.at;
    scan.line_letters = 0;
    scan.carriage_return = false;
}

std::string byte_text(unsigned char c) {
    static constexpr char HEX[] = "0123456789abcdef";
    // One hex digit for each half of the byte: a tab, 9, becomes \x09, which can be read in a
    // message where the byte itself could not.
    return std::string("\\x") + HEX[c >> 4] + HEX[c & 15];
}

bool no_letter(fasta_scan& scan, unsigned char c) {
    return failure(scan, "line " + std::to_string(scan.line) + " holds the byte " + byte_text(c) + ", which is no letter");
}

// The letters of the current line in [p, stop); stop is the line's '\n' or
// the end of what is at hand. A '\r' is part of the line break where a '\n'
// follows it.
bool scan_letters(fasta_scan& scan, const unsigned char* p, const unsigned char* stop) {
    // An earlier piece ended in '\r' and the line goes on with something other than '\n', so the
    // '\r' was no part of a line break.
    if (scan.carriage_return && p < stop) return no_letter(scan, '\r');
    unsigned kinds = letter_kinds(p, static_cast<std::size_t>(stop - p));
    const unsigned char* end = stop;
    if (kinds & SOME_NO_LETTER) {
        // Some byte before stop is no letter, so the loop needs no bound of its own. The
        // subtraction wraps below 0x21, so one comparison takes just 0x21 to 0x7e as letters.
        end = p;
        while (static_cast<unsigned char>(*end - 0x21) <= 0x5d) ++end;
        if (*end != '\r' || end + 1 != stop) return no_letter(scan, *end);
        scan.carriage_return = true;
        // The '\r' was counted among the unknown letters too. Asking again without it lets a line
        // of known letters alone take the short way in take_letters.
        kinds = letter_kinds(p, static_cast<std::size_t>(end - p));
    }
    // Nothing is left to take where the piece began at the '\n' or at the '\r' before it.
    if (end > p) take_letters(scan, p, static_cast<std::size_t>(end - p), kinds);
    return true;
}

// Whole lines of the current sequence's layout from p on, one after another,
// as long as they come; where the next line is another, returns where it
// begins.
const unsigned char* whole_lines(fasta_scan& scan, const unsigned char* p, const unsigned char* end) {
    // The fast way for lines that match the layout exactly, so end_letters_line has nothing to
    // check for them. A line is counted only after all its tests pass; one that fails is left
    // untouched for scan_letters, which finds and reports what is wrong.
    const reference_sequence& s = current(scan);
    const std::uint64_t bases = s.line_bases, width = s.line_width;
    // The whole line must be at hand before p[width - 1] is read. With 60 letters and a width of
    // 62, byte 60 must be '\r' and byte 61 '\n'. The first byte is tested because '>' would pass
    // as a letter.
    while (static_cast<std::uint64_t>(end - p) >= width && p[width - 1] == '\n' && (width - bases == 1 || p[bases] == '\r') &&
           *p != '>' && *p != '\n' && *p != '\r') {
        const unsigned kinds = letter_kinds(p, static_cast<std::size_t>(bases));
        if (kinds & SOME_NO_LETTER) break;
        take_letters(scan, p, static_cast<std::size_t>(bases), kinds);
        p += width;
        scan.at += width;
        next_line(scan);
    }
    return p;
}

}  // namespace

// Scanning appends to file, and the first name is taken from the start of file.names, so file
// should come in empty. file and error are kept by pointer and must outlive the scan.
void start_scan(fasta_scan& scan, reference_file& file, reference_error& error, const std::string& shown) {
    scan = fasta_scan{};
    scan.file = &file;
    scan.error = &error;
    scan.shown = shown;
}

// Each turn of the loop handles what the state expects and moves p and scan.at together; a state
// may also change without using a byte, which the next state then sees. After a false return the
// scan stopped partway and cannot go on.
bool scan_bytes(fasta_scan& scan, const unsigned char* p, std::size_t n) {
    const unsigned char* const end = p + n;
    while (p < end) {
        switch (scan.state) {
        case LINE_START: {
            const unsigned char c = *p;
            // A '\r' at the start of a line can only be the beginning of a blank line's "\r\n".
            if (scan.carriage_return && c != '\n') return no_letter(scan, '\r');
            if (c == '>') {
                end_sequence(scan);
                // Kept for the message about two sequences of one name, which comes only at the
                // end of the file.
                scan.header_lines.push_back(scan.line);
                scan.state = NAME_START;
                ++p, ++scan.at;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++p, ++scan.at;
                if (c == '\r') {
                    scan.carriage_return = true;
                    continue;
                }
                // A blank line: the sequence, if any, has no more letters.
                if (!scan.file->sequences.empty() && scan.closing_line == 0) {
                    scan.closing_line = scan.line;
                    scan.closing_letters = 0;
                }
                next_line(scan);
                continue;
            }
            if (scan.file->sequences.empty())
                return failure(scan, "no FASTA: line " + std::to_string(scan.line) + " does not begin with '>'");
            if (scan.closing_line != 0) return letters_after_closing(scan);
            // The byte is not used up: LETTERS reads it again as the line's first letter.
            scan.state = LETTERS;
            continue;
        }
        case NAME_START:
            while (p < end && *p != '\n' && white(*p)) ++p, ++scan.at;
            // White space between '>' and the name is skipped, but not the '\n': a '>' line with
            // nothing else reaches NAME with an empty name, which end_name refuses.
            if (p < end) scan.state = NAME;
            continue;
        case NAME: {
            const unsigned char* q = p;
            while (q < end && !white(*q)) ++q;
            // A name cut by the end of a piece is put together here over several calls; only a
            // white byte, or the end of the file, ends it. That byte is left for HEADER_REST,
            // which must see it if it is the '\n'.
            scan.file->names.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
            scan.at += static_cast<std::uint64_t>(q - p);
            p = q;
            if (p < end) {
                if (!end_name(scan)) return false;
                scan.state = HEADER_REST;
            }
            continue;
        }
        case HEADER_REST: {
            const auto* newline = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const unsigned char* q = newline ? newline + 1 : end;
            scan.at += static_cast<std::uint64_t>(q - p);
            p = q;
            if (newline) {
                next_line(scan);
                end_header(scan);
            }
            continue;
        }
        case LETTERS: {
            // The fast way needs a known layout and the start of a line.
            if (scan.line_letters == 0 && current(scan).line_bases != 0 && !scan.carriage_return) {
                const unsigned char* q = whole_lines(scan, p, end);
                if (q != p) {
                    p = q;
                    // whole_lines stops at the start of a line, which may be a '>' line, a blank
                    // one or an odd one. Where it took none, the general way below handles this
                    // line.
                    scan.state = LINE_START;
                    continue;
                }
            }
            const auto* newline = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const unsigned char* stop = newline ? newline : end;
            if (!scan_letters(scan, p, stop)) return false;
            scan.at += static_cast<std::uint64_t>(stop - p);
            p = stop;
            if (newline) {
                ++p, ++scan.at;
                // The '\n' is already counted: a line from offset 6 with 60 letters leaves scan.at
                // at 67, a width of 61.
                if (!end_letters_line(scan, scan.at - scan.line_start)) return false;
                next_line(scan);
                scan.state = LINE_START;
            }
            continue;
        }
        }
    }
    return true;
}

bool finish_scan(fasta_scan& scan) {
    // The last line may end without a line break; its width counts one, as
    // samtools faidx counts it.
    if ((scan.state == NAME_START || scan.state == NAME) && !end_name(scan)) return false;
    // A '>' line that the file's end cuts short still makes a sequence, one without letters.
    if (scan.state == NAME_START || scan.state == NAME || scan.state == HEADER_REST) end_header(scan);
    if (scan.state == LETTERS && !end_letters_line(scan, scan.at + 1 - scan.line_start)) return false;
    end_sequence(scan);
    reference_file& file = *scan.file;
    if (file.sequences.empty()) return failure(scan, "no FASTA: it holds no sequence");
    std::unordered_map<std::string_view, std::size_t> seen;
    std::uint64_t letters = 0;
    for (std::size_t i = 0; i < file.sequences.size(); ++i) {
        const std::size_t start = i == 0 ? 0 : scan.name_ends[i - 1];
        // The names are set only now because appending to file.names could have moved its bytes
        // from under the views. From here on that string must not change. With name_ends {4, 8},
        // the second name is the bytes from 4 up to 8.
        file.sequences[i].name = std::string_view(file.names).substr(start, scan.name_ends[i] - start);
        letters += file.sequences[i].length;
        // emplace keeps the entry already there, so where gives the first sequence of that name
        // and the message can give both lines.
        const auto [where, fresh] = seen.emplace(file.sequences[i].name, i);
        if (!fresh)
            return failure(scan, "two sequences are named " + shown_name(file.sequences[i].name) + " (lines " +
                                     std::to_string(scan.header_lines[where->second]) + " and " +
                                     std::to_string(scan.header_lines[i]) + ")");
    }
    if (letters == 0) return failure(scan, "no FASTA: its sequences hold no letters");
    // file.names is left as it is, since the sequences' names point into it.
    file.sequences.shrink_to_fit();
    file.known.shrink_to_fit();
    return true;
}
