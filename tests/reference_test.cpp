// The reader of the user's FASTA: one genome written at every line width and
// line ending, with and without its .fai, soft-masked or not, reads as the
// same names, lengths, known stretches and letters; real genomes read as
// samtools reads them, plain and compressed with BGZF; bad files get their
// status and message.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference/reference_file.hpp"

namespace {

namespace fs = std::filesystem;

// A scratch directory that lives as long as the object: the destructor removes it with all it
// holds, so paths made from it are dead once the test's local is gone. A copy would remove the
// same directory a second time and take it from its other holder, so hand it on by reference, as
// real_genomes does.
struct temp_dir {
    fs::path path;
    temp_dir() {
        std::string pattern = (fs::temp_directory_path() / "mockseqs-reference-XXXXXX").string();
        // mkdtemp writes the letters it chose over the six X in place, so it needs a writable
        // buffer; path is then the directory that was really created.
        path = mkdtemp(pattern.data());
    }
    ~temp_dir() { fs::remove_all(path); }
    // Gives a string, not a path, so that it joins with + and has c_str(). Since / binds tighter
    // than +, "cmd > " + dir / "x" + ".gz" takes the path first and needs no parentheses.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Binary mode keeps "\r\n" and "\n" as given. The stream is a temporary, closed at the end of the
// statement, so the bytes are in the file before a reader opens it. A file already at the path is
// replaced.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct model_sequence {
    std::string name, letters;
};

// Letters from alphabet, drawn by the test's own generator.
std::string drawn(std::mt19937& draw, std::size_t n, const std::string& alphabet) {
    // The remainder of the raw generator's output, not a standard distribution, whose results
    // differ between libraries: the same state of draw gives the same letters with each of them.
    // draw is taken by reference, so a second call goes on where the first stopped.
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += alphabet[draw() % alphabet.size()];
    return text;
}

// N runs at the start, in the middle and at the end, IUPAC letters among
// known ones, lengths on either side of the line widths, a sequence of one
// letter and one that is all N.
std::vector<model_sequence> model_genome() {
    // A fixed seed, so a failure comes back on the next run. The braces below evaluate their
    // elements from left to right; putting a drawn sequence in the middle changes the letters of
    // those after it.
    std::mt19937 draw(20240601);
    const std::string acgt = "ACGT";
    // chr1 is 5 + 317 + 83 + 201 + 4 = 610 letters, with known stretches [5, 322) and [405, 606).
    // In chrM's alphabet 12 of 25 characters are A, C, G or T, so it breaks into many short
    // stretches, and '-' and '*' must count as letters.
    return {
        {"chr1", "NNNNN" + drawn(draw, 317, acgt) + std::string(83, 'N') + drawn(draw, 201, acgt) + "NNNN"},
        {"chrM", drawn(draw, 499, "ACGTACGTACGTRYKMSWBDHVN-*")},
        {"x.1|y:z", "G"},
        {"s59", drawn(draw, 59, acgt)},
        {"s60", drawn(draw, 60, acgt)},
        {"s61", drawn(draw, 61, acgt) + "N"},
        {"unplaced_7", std::string(150, 'N')},
        {"s80", drawn(draw, 80, acgt)},
    };
}

struct layout {
    std::size_t width;  // letters per line; 0: one line per sequence
    bool crlf, masked, fai;
};

// One row of a .fai, its fields in the order of the columns. offset is the byte of the first
// letter, bases the letters in a full line, width its bytes with the line break: 60 and 61 for
// "\n", 60 and 62 for "\r\n". Letter i is at offset + i / bases * width + i % bases.
struct fai_row {
    std::string name;
    std::uint64_t length, offset, bases, width;
};

// A sequence as the reader indexed it, against a row of its .fai.
void expect_indexed_as(const reference_sequence& q, const fai_row& row) {
    // EXPECT, not ASSERT, so that one run shows every field that differs.
    EXPECT_EQ(q.name, row.name);
    EXPECT_EQ(q.length, row.length);
    EXPECT_EQ(q.offset, row.offset);
    EXPECT_EQ(q.line_bases, row.bases);
    EXPECT_EQ(q.line_width, row.width);
}

// Writes the genome as FASTA in layout: lowercase in runs where masked, a
// description after the name, blank lines at the end. Returns its .fai rows,
// from the bytes as they are written.
std::vector<fai_row> write_fasta(const std::string& path, const std::vector<model_sequence>& genome, const layout& l) {
    const std::string newline = l.crlf ? "\r\n" : "\n";
    std::string text;
    std::vector<fai_row> rows;
    for (const model_sequence& s : genome) {
        // The parity of the name's length picks the separator, so both occur in each file: a space
        // after chr1, a tab after s59. The reader must end the name at either.
        text += ">" + s.name + (s.name.size() % 2 ? "\tdescribed here" : " also described") + newline;
        std::string letters = s.letters;
        // Without masking the condition is false at once and the letters stay as they are. With
        // it, runs of 13 take turns, one in three lowercase: 13 to 25, then 52 to 64.
        for (std::size_t i = 0; l.masked && i < letters.size(); ++i)
            if (i / 13 % 3 == 1) letters[i] = static_cast<char>(std::tolower(letters[i]));
        // A sequence shorter than a line is a line of its own length.
        const std::size_t width = l.width == 0 ? letters.size() : std::min(l.width, letters.size());
        // This must stand between the header and the letters: text.size() is then the offset of
        // the first letter. For chr1 with "\n" that is 5 + 15 + 1 = 21, so at width 60 its row is
        // 610, 21, 60, 61.
        rows.push_back({s.name, letters.size(), text.size(), width, width + newline.size()});
        // substr cuts the last line short by itself. width is 0 only for a sequence without
        // letters, and then the loop does not run, so it cannot stand still.
        for (std::size_t i = 0; i < letters.size(); i += width) text += letters.substr(i, width) + newline;
    }
    write_file(path, text + newline + newline);
    if (l.fai) {
        std::string fai;
        for (const fai_row& r : rows)
            fai += r.name + "\t" + std::to_string(r.length) + "\t" + std::to_string(r.offset) + "\t" +
                   std::to_string(r.bases) + "\t" + std::to_string(r.width) + "\n";
        write_file(path + ".fai", fai);
    }
    // Returned whether or not a .fai was written: a reader that had to index the file itself is
    // held to the same rows.
    return rows;
}

// The expected stretches, worked out from the letters alone: the longest runs of A, C, G and T in
// either case, as half-open ranges counted from the start of the sequence. "NNACGTRT" gives [2, 6)
// and [7, 8); all N gives none.
std::vector<known_stretch> stretches_of(const std::string& letters) {
    std::vector<known_stretch> found;
    for (std::size_t at = letters.find_first_of("ACGTacgt"); at != std::string::npos;) {
        // When the run reaches the end, the search gives npos, the largest size_t, and min turns
        // it into the length. The next search then starts at the end, finds nothing and ends the
        // loop.
        const std::size_t end = std::min(letters.find_first_not_of("ACGTacgt", at), letters.size());
        found.push_back({at, end});
        at = letters.find_first_of("ACGTacgt", end);
    }
    return found;
}

// What the reader must give for letters: capitals, and N for whatever is not A, C, G or T.
// "acRn-T" becomes "ACNNNT". It is also put over the output of samtools, so that both sides speak
// the same five letters.
std::string as_read(const std::string& letters) {
    std::string text;
    for (char c : letters) {
        const char upper = static_cast<char>(std::toupper(c));
        text += std::string("ACGT").find(upper) == std::string::npos ? 'N' : upper;
    }
    return text;
}

// The letters read, which must not reach the bytes past them.
std::string letters_of(const reference_file& file, std::size_t s, std::uint64_t position, std::size_t n) {
    // The 64 bytes past the request are a guard. The reader gives A, C, G, T and N, never '?', so
    // a letter written too far shows, also when n is 0 and nothing may be written at all.
    std::string text(n + 64, '?');
    read_letters(file, s, position, n, text.data());
    // EXPECT, since gtest's ASSERT macros return without a value and so cannot stand in a function
    // that returns one. The letters still go back to the caller to be compared.
    EXPECT_EQ(text.substr(n), std::string(64, '?')) << "past the letters of " << position << " " << n;
    text.resize(n);
    return text;
}

// Every letter one by one, each sequence whole, and windows at random places
// across the line ends.
void expect_letters(const reference_file& file, std::size_t s, const std::string& letters, std::mt19937& draw) {
    // A failed ASSERT below leaves this function only; the calling test is marked as failed and
    // goes on with the next sequence.
    const std::string want = as_read(letters);
    ASSERT_EQ(letters_of(file, s, 0, want.size()), want);
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(letters_of(file, s, i, 1)[0], want[i]) << i;
    for (int k = 0; k < 200; ++k) {
        // n runs from 0 to the whole length and position from 0 to the last place where n letters
        // fit, so empty windows and windows that end on the last letter are among them. For a
        // sequence of one letter, n = 1 leaves only position 0. n is complete before position uses
        // it.
        const std::size_t n = draw() % (want.size() + 1), position = draw() % (want.size() - n + 1);
        ASSERT_EQ(letters_of(file, s, position, n), want.substr(position, n)) << position << " " << n;
    }
}

// Names the layout in a failure's trace, for example "width 60, \r\n, with its .fai". The
// backslashes are doubled so that the line ending is printed as text rather than breaking the
// message.
std::string layout_name(const layout& l) {
    return "width " + std::to_string(l.width) + (l.crlf ? ", \\r\\n" : "") + (l.masked ? ", soft-masked" : "") +
           (l.fai ? ", with its .fai" : "");
}

TEST(ReferenceLayouts, EveryLayoutReadsAsTheSameGenome) {
    const temp_dir dir;
    const std::vector<model_sequence> genome = model_genome();
    std::mt19937 draw(7);
    // Eight widths by two line endings, masked or not, with a .fai or not: 64 files. Width 1 puts
    // a line break after each letter, and 0 leaves none within a sequence.
    for (std::size_t width : {1, 7, 31, 32, 33, 60, 80, 0})
        for (bool crlf : {false, true})
            for (bool masked : {false, true})
                for (bool fai : {false, true}) {
                    const layout l{width, crlf, masked, fai};
                    SCOPED_TRACE(layout_name(l));
                    // A new name for each layout, so that a .fai written for an earlier one does
                    // not lie beside a file that is meant to have none.
                    const std::string path = dir / ("genome" + std::to_string(draw()) + ".fa");
                    const std::vector<fai_row> rows = write_fasta(path, genome, l);
                    reference_file file;
                    reference_error error;
                    ASSERT_TRUE(open_reference(path.c_str(), file, error)) << error.message;
                    ASSERT_EQ(file.sequences.size(), genome.size());
                    for (std::size_t s = 0; s < genome.size(); ++s) {
                        const reference_sequence& q = file.sequences[s];
                        EXPECT_EQ(q.name, genome[s].name);
                        expect_indexed_as(q, rows[s]);
                        const std::vector<known_stretch> want = stretches_of(genome[s].letters);
                        // ASSERT, because the loop below indexes both lists up to want.size().
                        ASSERT_EQ(q.stretches, want.size()) << q.name;
                        for (std::size_t k = 0; k < want.size(); ++k) {
                            // known is one array for all sequences: the stretches of q are the
                            // q.stretches entries from q.first_stretch on. Their start and end
                            // count from the start of the sequence, not of the file or the genome,
                            // as in stretches_of.
                            EXPECT_EQ(file.known[q.first_stretch + k].start, want[k].start) << q.name << " " << k;
                            EXPECT_EQ(file.known[q.first_stretch + k].end, want[k].end) << q.name << " " << k;
                        }
                        expect_letters(file, s, genome[s].letters, draw);
                    }
                }
}

// What samtools faidx accepts around the letters: blank lines before the
// first sequence and after the last, blanks before the name, a last line
// without a line break, a sequence without letters (which its .fai leaves
// out).
TEST(ReferenceLayouts, WhatSamtoolsAcceptsAroundTheLetters) {
    const temp_dir dir;
    // Each case is a file that must open, with the rows the reader must hold afterwards. In the
    // first, four bytes of blank lines and the three of ">a\n" put the first letter at offset 7;
    // its 6 letters stand in lines of 4, which take 5 bytes each.
    struct accepted {
        const char* what;
        // An empty fai means that none is written. Where one is given, it may differ from the rows
        // on purpose: it leaves out a and c, which have no letters, or gives a blank line of
        // "\r\n" a width of 2.
        std::string text, fai;
        // As the reader keeps them. A sequence without letters stays in the list, with zero bases
        // and width. A missing last line break still counts in the width: "ACGTA" at the end of a
        // file has 5 bases and width 6.
        std::vector<fai_row> rows;
    } cases[] = {
        {"blank lines first", "\n\r\n\n>a\nACGT\nAC\n", "", {{"a", 6, 7, 4, 5}}},
        {"blanks before the name", "> \ta x\nACGT\n", "", {{"a", 4, 7, 4, 5}}},
        {"no line break at the end", ">a\nACGT\nACGT", "a\t8\t3\t4\t5\n", {{"a", 8, 3, 4, 5}}},
        {"one line, no line break", ">a\nACGTA", "a\t5\t3\t5\t6\n", {{"a", 5, 3, 5, 6}}},
        {"a carriage return at the end", ">a\r\nACGT\r", "a\t4\t4\t4\t6\n", {{"a", 4, 4, 4, 6}}},
        {"blank lines between", ">a\nACGT\n\n\n>b\nAC\n", "", {{"a", 4, 3, 4, 5}, {"b", 2, 13, 2, 3}}},
        {"no letters", ">a\n>b\nAC\n>c\n", "b\t2\t6\t2\t3\n", {{"a", 0, 3, 0, 0}, {"b", 2, 6, 2, 3}, {"c", 0, 12, 0, 0}}},
        {"a blank line of \\r\\n alone, which samtools indexes", ">a\r\n\r\n>b\r\nAC\r\n", "a\t0\t4\t0\t2\nb\t2\t10\t2\t4\n",
         {{"a", 0, 4, 0, 0}, {"b", 2, 10, 2, 4}}},
        {"a '>' within the letters", ">a\nAC>T\nA\n", "a\t5\t3\t4\t5\n", {{"a", 5, 3, 4, 5}}},
    };
    int number = 0;
    for (const accepted& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / ("case" + std::to_string(++number) + ".fa");
        write_file(path, c.text);
        if (!c.fai.empty()) write_file(path + ".fai", c.fai);
        reference_file file;
        reference_error error;
        ASSERT_TRUE(open_reference(path.c_str(), file, error)) << error.message;
        ASSERT_EQ(file.sequences.size(), c.rows.size());
        for (std::size_t s = 0; s < c.rows.size(); ++s) expect_indexed_as(file.sequences[s], c.rows[s]);
    }
}


// The first bytes of a BGZF file: its empty last block.
const std::string BGZF_END("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28);

// A file that must be refused, the .fai beside it if any, and the error expected. "FILE" in a
// message stands for the path, which is known only once the case is written.
struct refused {
    const char* what;
    std::string text, fai;
    int status;
    std::string message;  // after "DIR/FILE"
};

TEST(ReferenceErrors, BadFilesGetTheirStatusAndMessage) {
    const temp_dir dir;
    // The right advice depends on the build: one that reads BGZF asks for the missing index, one
    // that does not asks for decompression.
    const std::string bgzf_refused = reference_reads_bgzf()
                                         ? ": compressed with BGZF, but FILE.fai is not beside it; run samtools faidx FILE"
                                         : ": compressed with BGZF, which this build does not read; decompress it (bgzip -d)";
    // A bare literal becomes a string only up to its first NUL, so a row that needs bytes after
    // one gives a length. Literals such as "\x01" "b" are split because a hex escape takes in
    // every hex digit that follows: unsplit, the b would become part of the number. Line numbers
    // in the messages count from 1 over the whole file, headers and blank lines included.
    const refused cases[] = {
        {"empty", "", "", 65, ": no FASTA: the file is empty"},
        {"blank lines alone", "\n\n", "", 65, ": no FASTA: it holds no sequence"},
        {"no '>' first", "ACGT\n>a\nACGT\n", "", 65, ": no FASTA: line 1 does not begin with '>'"},
        {"FASTQ", "@r\nACGT\n+\nIIII\n", "", 65, ": no FASTA: line 1 does not begin with '>'"},
        {"letters after blank lines", "\n\nAC\n", "", 65, ": no FASTA: line 3 does not begin with '>'"},
        {"no letters", ">a\n>b\n\n", "", 65, ": no FASTA: its sequences hold no letters"},
        {"a longer line", ">a\nACGT\nACGTA\n", "", 65, ": sequence a: line 3 is 5 letters long where its lines are 4"},
        {"a longer last line", ">a x\nACGT\nACGT\nACGTA", "", 65, ": sequence a: line 4 is 5 letters long where its lines are 4"},
        {"a shorter line within", ">a\nACGT\nAC\nACGT\n", "", 65,
         ": sequence a: line 3 is 2 letters long where its lines are 4, but more of its letters follow"},
        {"a blank line within", ">a\nAC\n>b\nACGT\n\nACGT\n", "", 65,
         ": sequence b: line 5 is blank, but more of its letters follow"},
        {"a blank first line", ">a\n\nACGT\n", "", 65, ": sequence a: line 2 is blank, but more of its letters follow"},
        {"line endings that change", ">a\nACGT\r\nACGT\nAC\n", "", 65,
         ": sequence a: line 3 ends in \\n where its lines end in \\r\\n, but more of its letters follow"},
        {"letters of another width with \\r", ">a\nACGT\r\nACGTA\n", "", 65,
         ": sequence a: line 3 is 5 letters long where its lines are 4"},
        {"a lone carriage return", ">a\nAC\rGT\n", "", 65, ": line 2 holds the byte \\x0d, which is no letter"},
        {"a carriage return alone on a line", ">a\nACGT\n\rAC\n", "", 65, ": line 3 holds the byte \\x0d, which is no letter"},
        {"a space among the letters", ">a\nAC GT\n", "", 65, ": line 2 holds the byte \\x20, which is no letter"},
        {"a tab among the letters", ">a\nACGT\nA\tC\n", "", 65, ": line 3 holds the byte \\x09, which is no letter"},
        {"a NUL byte", std::string(">a\nAC\0T\n", 9), "", 65, ": line 2 holds the byte \\x00, which is no letter"},
        {"a byte above ASCII", ">a\nAC\xc3\xa9T\n", "", 65, ": line 2 holds the byte \\xc3, which is no letter"},
        {"two sequences of one name", ">a\nAC\n>b\nA\n>a x\nG\n", "", 65, ": two sequences are named a (lines 1 and 5)"},
        {"no name", ">\nACGT\n", "", 65, ": line 1: a '>' line without a name"},
        {"a blank name", "> \t\nACGT\n", "", 65, ": line 1: a '>' line without a name"},
        {"a name SAM cannot carry", ">a\nA\n>chr(1)\nACGT\n", "", 65,
         ": line 3: the name chr(1) is not one that SAM and VCF can carry"},
        {"a name that begins with '*'", ">*a\nACGT\n", "", 65, ": line 1: the name *a is not one that SAM and VCF can carry"},
        {"a name that begins with '='", ">=a\nACGT\n", "", 65, ": line 1: the name =a is not one that SAM and VCF can carry"},
        {"a name with a control byte", ">a\x01" "b\x7f\nACGT\n", "", 65,
         ": line 1: the name a\\x01b\\x7f is not one that SAM and VCF can carry"},
        {"gzip", "\x1f\x8b\x08\0\0\0\0\0\0\x03", "", 65, ": compressed with gzip; bgzip it (or decompress it)"},
        {"BGZF", BGZF_END, "", 65, bgzf_refused},
        {"xz", std::string("\xfd" "7zXZ\0\0\x04", 8), "", 65, ": compressed with xz; decompress it (xz -d)"},
        {"bzip2", "BZh91AY&SY", "", 65, ": compressed with bzip2; decompress it (bzip2 -d)"},
        {"zstd", "\x28\xb5\x2f\xfd\x04\0", "", 65, ": compressed with zstd; decompress it (zstd -d)"},
        {"a .fai of another length", ">a\nACGT\nAC\n", "a\t7\t3\t4\t5\n", 65,
         ".fai: disagrees with FILE: the length of a is 7 there and 6 in the file; run samtools faidx FILE to make it anew"},
        {"a .fai of another offset", ">a\nACGT\n", "a\t4\t4\t4\t5\n", 65,
         ".fai: disagrees with FILE: the offset of a is 4 there and 3 in the file; run samtools faidx FILE to make it anew"},
        {"a .fai of other lines", ">a\nACGT\r\n", "a\t4\t3\t4\t5\n", 65,
         ".fai: disagrees with FILE: the bytes per line of a is 5 there and 6 in the file; run samtools faidx FILE to make it anew"},
        {"a .fai of another name", ">a\nACGT\n", "b\t4\t3\t4\t5\n", 65,
         ".fai: disagrees with FILE: row 1 is for b where the file has a; run samtools faidx FILE to make it anew"},
        {"a .fai short of a row", ">a\nAC\n>b\nAC\n", "a\t2\t3\t2\t3\n", 65,
         ".fai: disagrees with FILE: it has no row for b; run samtools faidx FILE to make it anew"},
        {"a .fai with a row too many", ">a\nAC\n", "a\t2\t3\t2\t3\nb\t2\t9\t2\t3\n", 65,
         ".fai: disagrees with FILE: it has more rows than the file has sequences; run samtools faidx FILE to make it anew"},
        {"a .fai of FASTQ", ">a\nAC\n", "a\t2\t3\t2\t3\t9\n", 65,
         ".fai: row 1 is no index row; run samtools faidx FILE to make it anew"},
        {"a .fai that is no index", ">a\nAC\n", "a 2 3 2 3\n", 65, ".fai: row 1 is no index row; run samtools faidx FILE to make it anew"},
    };
    int number = 0;
    for (const refused& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir / ("case" + std::to_string(++number) + ".fa");
        write_file(path, c.text);
        if (!c.fai.empty()) write_file(path + ".fai", c.fai);
        std::string message = c.message;
        // Each pass searches from the start again, so the path itself must not contain "FILE", or
        // the loop would not end. "FILE.fai" becomes the path with ".fai" after it.
        for (std::size_t at; (at = message.find("FILE")) != std::string::npos;) message.replace(at, 4, path);
        reference_file file;
        reference_error error;
        EXPECT_FALSE(open_reference(path.c_str(), file, error));
        EXPECT_EQ(error.status, c.status);
        // A message that begins with ".fai" is about the index: put after the path, it names that
        // file instead of the FASTA.
        EXPECT_EQ(error.message, path + message);
        // A refused file must leave no sequences behind, not even those read before the bad line.
        EXPECT_TRUE(file.sequences.empty());
    }
}

TEST(ReferenceErrors, FilesThatCannotBeReadAtAnyPlace) {
    const temp_dir dir;
    const std::string fifo = dir / "fifo";
    // An ordinary open of a FIFO for reading waits for a writer, and none ever comes here: a
    // reader that opened it so before looking at its kind would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        // Here message is the whole text, since "-" is reported as standard input and not by its
        // path.
        std::string path, message;
    } cases[] = {
        {"-", "standard input: a reference must be a file that can be read at any place; give a file"},
        {fifo, fifo + ": not a file that can be read at any place (a pipe or a device); give a file"},
        {"/dev/null", "/dev/null: not a file that can be read at any place (a pipe or a device); give a file"},
        {dir / "missing.fa", dir / "missing.fa" + ": No such file or directory"},
        {dir.path.string(), dir.path.string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        reference_file file;
        reference_error error;
        EXPECT_FALSE(open_reference(c.path.c_str(), file, error));
        // 66 is for a file that cannot be opened or read as needed; the bad contents in the test
        // above give 65.
        EXPECT_EQ(error.status, 66);
        EXPECT_EQ(error.message, c.message);
    }
}

// Real genomes from Debian's packages, read beside samtools: these need
// samtools, bgzip, xz and gzip and the packages kleborate-examples and
// bowtie2-examples, and are skipped without them, except in CI (CI=true),
// where a missing one is a failure.
const char* const KLEBSIELLA = "/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz";
const char* const LAMBDA = "/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz";

// The names of what is absent, each with a space before it, so that the result can follow "not
// installed:" directly; empty when all is there. A tool counts as present if the shell finds it, a
// file if this process may read it.
std::string missing(std::initializer_list<const char*> tools, std::initializer_list<const char*> files) {
    std::string absent;
    for (const char* tool : tools)
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0) absent += std::string(" ") + tool;
    for (const char* file : files)
        if (access(file, R_OK) != 0) absent += std::string(" ") + file;
    return absent;
}

// A macro, because FAIL and GTEST_SKIP return from the function they stand in, and that must be
// the test itself. The break leaves the do block when nothing is missing. The commas in the
// argument do no harm as long as they are within the parentheses of a call.
#define REQUIRE_INSTALLED(what_is_missing)                                                \
    do {                                                                                  \
        const std::string absent = what_is_missing;                                       \
        if (absent.empty()) break;                                                        \
        const char* ci = std::getenv("CI");                                               \
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "not installed:" << absent; \
        GTEST_SKIP() << "not installed:" << absent;                                       \
    } while (false)

// Standard output of a shell command that must succeed.
std::string output_of(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return text;
    char piece[1 << 16];
    // Reads to the end before pclose, since a command with more to write than the pipe holds would
    // otherwise not finish. append with a length keeps NUL bytes.
    for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, pipe)) > 0;) text.append(piece, n);
    // A command that fails marks the test as failed but does not stop it; the caller gets what was
    // written until then. Commands joined with && pass on the failure of any of them.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return text;
}

std::vector<fai_row> rows_of(const std::string& fai) {
    std::vector<fai_row> rows;
    std::istringstream in(fai);
    // Stops at the end of the text, or at the first row that does not parse, which then shows as
    // too few rows. Splitting at whitespace is enough because the names hold none.
    for (fai_row r; in >> r.name >> r.length >> r.offset >> r.bases >> r.width;) rows.push_back(r);
    return rows;
}

// The genomes, decompressed into dir: Klebsiella pneumoniae HS11286 (seven
// sequences, 5.68 Mb) and the phage lambda.
std::vector<std::string> real_genomes(const temp_dir& dir) {
    // The paths go to the shell unquoted, so the temporary directory's own path must be free of
    // blanks and of characters the shell treats specially.
    output_of("xz -dc " + std::string(KLEBSIELLA) + " > " + dir / "klebsiella.fa");
    output_of("gzip -dc " + std::string(LAMBDA) + " > " + dir / "lambda.fa");
    // The order matters: BgzfWithoutItsIndexesOrAfterItChanged takes the first as Klebsiella and
    // the second as lambda.
    return {dir / "klebsiella.fa", dir / "lambda.fa"};
}

TEST(ReferenceRealGenomes, NamesLayoutAndLettersAreThoseOfSamtools) {
    // Before anything is created, so that a skipped test does no work.
    REQUIRE_INSTALLED(missing({"samtools", "xz", "gzip"}, {KLEBSIELLA, LAMBDA}));
    const temp_dir dir;
    std::mt19937 draw(11);
    for (const std::string& path : real_genomes(dir)) {
        SCOPED_TRACE(path);
        reference_file file;
        reference_error error;
        ASSERT_TRUE(open_reference(path.c_str(), file, error)) << error.message;
        // After the first open, so that the reader had to work out the index alone. The same file
        // is opened once more below, now with this .fai beside it.
        output_of("samtools faidx " + path);
        const std::vector<fai_row> rows = rows_of(output_of("cat " + path + ".fai"));
        ASSERT_EQ(file.sequences.size(), rows.size());
        for (std::size_t s = 0; s < rows.size(); ++s) {
            expect_indexed_as(file.sequences[s], rows[s]);
        }
        // With the .fai that samtools wrote, and windows of up to 1000
        // letters at random places as samtools faidx writes them.
        reference_file indexed;
        ASSERT_TRUE(open_reference(path.c_str(), indexed, error)) << error.message;
        std::string regions;
        std::vector<std::string> want;
        for (int k = 0; k < 300; ++k) {
            const std::size_t s = draw() % rows.size();
            // From 1 to 1000 letters, or fewer where the sequence is shorter. A sequence of length
            // 0 would make this a remainder by zero, so each row must have letters.
            const std::uint64_t n = 1 + draw() % std::min<std::uint64_t>(1000, rows[s].length);
            const std::uint64_t position = draw() % (rows[s].length - n + 1);
            // samtools counts from 1 and includes both ends: position 0 with n = 10 is name:1-10.
            // The quotes keep the shell from acting on characters such as '|' in a name.
            regions += " '" + rows[s].name + ":" + std::to_string(position + 1) + "-" + std::to_string(position + n) + "'";
            want.push_back(letters_of(indexed, s, position, static_cast<std::size_t>(n)));
        }
        std::istringstream fasta(output_of("samtools faidx " + path + regions));
        std::vector<std::string> found;
        for (std::string line; std::getline(fasta, line);) {
            // samtools answers each region, in the order asked, with a '>' line and the letters
            // broken into lines. A new string is begun at each header and the lines after it are
            // joined, so found[k] belongs to want[k].
            if (line[0] == '>') found.emplace_back();
            else found.back() += line;
        }
        ASSERT_EQ(found.size(), want.size());
        // samtools keeps lowercase and IUPAC letters, so its side goes through as_read first.
        for (std::size_t k = 0; k < want.size(); ++k) EXPECT_EQ(want[k], as_read(found[k])) << k;
    }
}

TEST(ReferenceRealGenomes, BgzfReadsAsThePlainFile) {
    REQUIRE_INSTALLED(missing({"samtools", "bgzip", "xz", "gzip"}, {KLEBSIELLA, LAMBDA}));
    if (!reference_reads_bgzf()) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "this build reads no BGZF (htslib)";
        GTEST_SKIP() << "this build reads no BGZF (htslib)";
    }
    const temp_dir dir;
    std::mt19937 draw(13);
    for (const std::string& path : real_genomes(dir)) {
        SCOPED_TRACE(path);
        // bgzip -c leaves the plain file in place to compare with. For a BGZF file samtools faidx
        // writes a .gzi as well as the .fai, and the reader needs both.
        output_of("bgzip -c " + path + " > " + path + ".gz && samtools faidx " + path + ".gz");
        reference_file plain, compressed;
        reference_error error;
        ASSERT_TRUE(open_reference(path.c_str(), plain, error)) << error.message;
        ASSERT_TRUE(open_reference((path + ".gz").c_str(), compressed, error)) << error.message;
        ASSERT_NE(compressed.compressed, nullptr);
        ASSERT_EQ(compressed.sequences.size(), plain.sequences.size());
        EXPECT_EQ(compressed.known.size(), plain.known.size());
        for (std::size_t s = 0; s < plain.sequences.size(); ++s) {
            const reference_sequence &p = plain.sequences[s], &c = compressed.sequences[s];
            EXPECT_EQ(c.name, p.name);
            EXPECT_EQ(c.length, p.length);
            // Offsets in the .fai of a BGZF file count uncompressed bytes, so they equal those of
            // the plain file.
            EXPECT_EQ(c.offset, p.offset);
            EXPECT_EQ(c.stretches, p.stretches);
            // Every letter, in windows of a length that is no multiple of
            // a line's, then at random places.
            for (std::uint64_t at = 0; at < p.length; at += 99991) {
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(99991, p.length - at));
                ASSERT_EQ(letters_of(compressed, s, at, n), letters_of(plain, s, at, n)) << at;
            }
            for (int k = 0; k < 500; ++k) {
                // n goes up to 699, so each sequence must have at least 699 letters: with fewer,
                // p.length - n could fall below zero, which wraps in unsigned arithmetic, and
                // position would lie outside the sequence.
                const std::uint64_t n = draw() % 700, position = draw() % (p.length - n + 1);
                ASSERT_EQ(letters_of(compressed, s, position, n), letters_of(plain, s, position, n)) << position;
            }
        }
        // read_letters returns no status, so a failed read is asked for afterwards; after this
        // many reads there must be none.
        EXPECT_FALSE(reference_failed(compressed, error));
    }
}

TEST(ReferenceRealGenomes, BgzfWithoutItsIndexesOrAfterItChanged) {
    REQUIRE_INSTALLED(missing({"samtools", "bgzip", "xz", "gzip"}, {KLEBSIELLA, LAMBDA}));
    // A plain skip even in CI, since BgzfReadsAsThePlainFile already fails there when the build
    // reads no BGZF.
    if (!reference_reads_bgzf()) GTEST_SKIP() << "this build reads no BGZF (htslib)";
    const temp_dir dir;
    const std::vector<std::string> genomes = real_genomes(dir);
    const std::string klebsiella = genomes[0] + ".gz", lambda = genomes[1] + ".gz";
    output_of("bgzip -c " + genomes[0] + " > " + klebsiella + " && bgzip -c " + genomes[1] + " > " + lambda);
    reference_file file;
    reference_error error;
    // file and error are used again for each open below, so every open must also work on objects
    // that an earlier one has filled.
    EXPECT_FALSE(open_reference(lambda.c_str(), file, error));
    EXPECT_EQ(error.status, 65);
    EXPECT_EQ(error.message, lambda + ": compressed with BGZF, but " + lambda + ".fai is not beside it; run samtools faidx " + lambda);
    // Leaves lambda with its .fai alone, so the next refusal is about the .gzi. Klebsiella keeps
    // both indexes, which are lent to the other files below.
    output_of("samtools faidx " + lambda + " && samtools faidx " + klebsiella + " && rm " + lambda + ".gzi");
    EXPECT_FALSE(open_reference(lambda.c_str(), file, error));
    EXPECT_EQ(error.message, lambda + ": compressed with BGZF, but " + lambda + ".gzi is not beside it; run samtools faidx " + lambda);
    // The .gzi of another file.
    output_of("cp " + klebsiella + ".gzi " + lambda + ".gzi");
    EXPECT_FALSE(open_reference(lambda.c_str(), file, error));
    EXPECT_EQ(error.status, 65);
    EXPECT_EQ(error.message, lambda + ".gzi: disagrees with " + lambda + "; run samtools faidx " + lambda + " to make it anew");
    // Damaged in the middle.
    const std::string damaged = dir / "damaged.fa.gz";
    std::string bytes = read_file(klebsiella);
    // Inverting the bits changes each of the 64 bytes for certain, whatever it was; writing a
    // fixed value might leave some as they were.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    write_file(damaged, bytes);
    // With both indexes beside it, the file passes the checks for missing ones, and the refusal
    // comes from the damaged block itself, already at opening.
    output_of("cp " + klebsiella + ".fai " + damaged + ".fai && cp " + klebsiella + ".gzi " + damaged + ".gzi");
    EXPECT_FALSE(open_reference(damaged.c_str(), file, error));
    EXPECT_EQ(error.status, 65);
    EXPECT_EQ(error.message, damaged + ": damaged: a BGZF block that cannot be decompressed");
    // Cut short within its second block (the .gzi's first row says where
    // that begins).
    const std::string gzi = read_file(klebsiella + ".gzi");
    std::uint64_t second = 0;
    // A .gzi begins with an 8-byte count of its rows, and the first row with the compressed offset
    // of the second block, in bytes 8 to 15, lowest byte first; hence the loop from 15 down. Bytes
    // 0x10, 0x27 and six zeros give 0x2710 = 10000. The cast keeps a byte of 0x80 or more from
    // being sign-extended over the higher bits.
    for (int i = 15; i >= 8; --i) second = second << 8 | static_cast<unsigned char>(gzi[i]);
    // Keeps the first block whole and 100 bytes of the second. The indexes copied for the damaged
    // file above still lie beside it.
    write_file(damaged, read_file(klebsiella).substr(0, second + 100));
    EXPECT_FALSE(open_reference(damaged.c_str(), file, error));
    EXPECT_EQ(error.status, 65);
    EXPECT_EQ(error.message, damaged + ": damaged: it ends within a BGZF block");
    // Cut short once open: what cannot be read any more is N, and the reader
    // says so.
    ASSERT_TRUE(open_reference(klebsiella.c_str(), file, error)) << error.message;
    // Shortens the same file that the reader holds open, rather than putting a new one in its
    // place, which an open descriptor would not notice.
    ASSERT_EQ(truncate(klebsiella.c_str(), 100000), 0);
    const reference_sequence& last = file.sequences.back();
    // Nothing has been read since the cut, so there is no failure to report yet; it shows only
    // when a read needs the lost bytes.
    EXPECT_FALSE(reference_failed(file, error));
    // The last letters of the last sequence lie beyond the 100000 bytes that remain. The caller
    // gets N, as for unknown letters, so only reference_failed can tell the two apart.
    EXPECT_EQ(letters_of(file, file.sequences.size() - 1, last.length - 10, 10), std::string(10, 'N'));
    EXPECT_TRUE(reference_failed(file, error));
    EXPECT_EQ(error.status, 66);
    EXPECT_EQ(error.message, klebsiella + ": read error: it has changed or cannot be read since it was opened");
}

}  // namespace
