// The .fai beside a FASTA: its rows read and compared with the file's
// sequences.
#include "reference/fai_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "reference/names.hpp"

namespace {

// An index holds a row of a few dozen bytes for each sequence: one larger
// than this is none.
constexpr std::uint64_t LARGEST_INDEX = std::uint64_t{1} << 32;

// A file that is not there counts as success: missing is set and text is left as it was, so the
// caller decides whether that matters. Any other trouble fills error.
bool read_whole(const std::string& path, std::string& text, bool& missing, reference_error& error) {
    missing = false;
    // O_NONBLOCK keeps the open from waiting where the path is a FIFO without a writer; the check
    // for a regular file below then refuses it.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ENOENT) return missing = true;
        return reference_failure(error, EX_NOINPUT, path, std::strerror(errno));
    }
    struct stat status;
    // The order matters: status holds something only once fstat has succeeded, and the size means
    // something only for a regular file. The cap also bounds the allocation below.
    const char* wrong = fstat(descriptor, &status) != 0    ? std::strerror(errno)
                        : !S_ISREG(status.st_mode)           ? "not a file that can be read at any place"
                        : static_cast<std::uint64_t>(status.st_size) > LARGEST_INDEX ? "too large for an index"
                                                                                     : nullptr;
    if (wrong != nullptr) {
        close(descriptor);
        return reference_failure(error, EX_NOINPUT, path, wrong);
    }
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    ssize_t got = 1;
    // got starts at 1 only to enter the loop. An interrupted read leaves it negative, so the loop
    // tries again; 0 means the file ended before the size fstat gave.
    while (done < text.size() && got != 0) {
        got = read(descriptor, text.data() + done, text.size() - done);
        if (got < 0 && errno != EINTR) {
            // close may change errno, so the number is kept first.
            const int number = errno;
            close(descriptor);
            return reference_failure(error, EX_NOINPUT, path, std::string("read error: ") + std::strerror(number));
        }
        if (got > 0) done += static_cast<std::size_t>(got);
    }
    // Where the file shrank after fstat, this drops the zero bytes that resize put beyond what was
    // read.
    text.resize(done);
    close(descriptor);
    return true;
}

// name is a view into the text being parsed, so a row is good only while that text lives
// unchanged.
struct fai_row {
    std::string_view name;
    std::uint64_t values[4];  // length, offset, letters per line, bytes per line
};

// A row: the name and four decimal numbers, separated by tabs.
bool parse_row(std::string_view line, fai_row& row) {
    const std::size_t tab = line.find('\t');
    if (tab == 0 || tab == std::string_view::npos) return false;
    row.name = line.substr(0, tab);
    line.remove_prefix(tab);
    for (std::uint64_t& value : row.values) {
        // Each number needs its own tab and at least one digit, so an empty field, a sign or a
        // space fails the row.
        if (line.size() < 2 || line[0] != '\t' || line[1] < '0' || line[1] > '9') return false;
        std::size_t i = 1;
        value = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            // Stops before the next step could overflow: up to 1844674407370955160, ten times the
            // value plus 9 still fits in 64 bits. The few numbers above 18446744073709551609 are
            // refused too.
            if (value > (UINT64_MAX - 9) / 10) return false;
            value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
        }
        line.remove_prefix(i);
    }
    // A fifth number or a '\r' at the end of the row is left over here and fails it.
    return line.empty();
}

}  // namespace

std::string faidx_advice(const std::string& path) { return "run samtools faidx " + path; }

// Walks the sequences and the rows in step, rest being the rows not yet used up. A row is parsed
// before it is taken off rest, so one that a sequence without letters does not claim is parsed
// again for the next sequence.
bool check_fai(const reference_file& file, bool required, reference_error& error) {
    const std::string path = file.path + ".fai";
    std::string text;
    bool missing = false;
    if (!read_whole(path, text, missing, error)) return false;
    if (missing) {
        if (!required) return true;
        return reference_failure(error, EX_DATAERR, file.path,
                                 "compressed with BGZF, but " + path + " is not beside it; " + faidx_advice(file.path));
    }
    const std::string disagrees = "disagrees with " + file.path + ": ";
    const std::string remedy = "; " + faidx_advice(file.path) + " to make it anew";
    std::string_view rest = text;
    std::uint64_t row_number = 0;
    for (const reference_sequence& s : file.sequences) {
        // With no rows left, sequences without letters may still follow; one with letters goes on
        // to the error for a missing row.
        if (s.length == 0 && rest.empty()) continue;
        const std::size_t end = rest.find('\n');
        fai_row row{};
        if (!rest.empty() && !parse_row(rest.substr(0, end), row))
            return reference_failure(error, EX_DATAERR, path, "row " + std::to_string(row_number + 1) + " is no index row" + remedy);
        // samtools faidx leaves out a sequence without letters, but for one
        // whose only line is "\r\n", which it takes for a line of no letters.
        if (s.length == 0 && !(row.name == s.name && row.values[0] == 0)) continue;
        // Counted only once the row belongs to this sequence, which is why the message above adds
        // 1.
        ++row_number;
        if (rest.empty()) return reference_failure(error, EX_DATAERR, path, disagrees + "it has no row for " + shown_name(s.name) + remedy);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // For a sequence without letters, name and length 0 are all that is compared.
        if (s.length == 0) continue;
        if (row.name != s.name)
            return reference_failure(error, EX_DATAERR, path,
                                     disagrees + "row " + std::to_string(row_number) + " is for " + shown_name(row.name) +
                                         " where the file has " + shown_name(s.name) + remedy);
        // In the order of fai_row::values and WHAT, since one index serves the three.
        const std::uint64_t found[4] = {s.length, s.offset, s.line_bases, s.line_width};
        static constexpr const char* WHAT[4] = {"length", "offset", "letters per line", "bytes per line"};
        for (int i = 0; i < 4; ++i) {
            if (row.values[i] != found[i])
                return reference_failure(error, EX_DATAERR, path,
                                         disagrees + "the " + WHAT[i] + " of " + shown_name(s.name) + " is " +
                                             std::to_string(row.values[i]) + " there and " + std::to_string(found[i]) +
                                             " in the file" + remedy);
        }
    }
    // Rows still here matched no sequence; they are not parsed, so even a blank line at the end
    // counts.
    if (!rest.empty())
        return reference_failure(error, EX_DATAERR, path, disagrees + "it has more rows than the file has sequences" + remedy);
    return true;
}
