// Feeds arbitrary argument vectors to the command line. Every run either
// writes whole records (or the help or version) with status 0, or writes
// nothing and returns 64, 69 or 78, or 65 or 66 for the file of --reference.
//
// The input's NUL-separated pieces are the arguments after the program name.
// Output goes into an in-memory file of fixed size that may not grow, so an
// endless stream ends with a write error once the file is full; the run is then
// counted as bounded, not as a failure.
#include <fcntl.h>
#include <sys/mman.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace {

constexpr int MAX_ARGUMENTS = 6;

std::uint32_t fixed_clock() { return 1704067200; }

constexpr off_t OUTPUT_SIZE = 1 << 20;
int output_file = -1;

void open_output() {
    output_file = memfd_create("fuzz-output", MFD_ALLOW_SEALING);
    if (output_file < 0 || ftruncate(output_file, OUTPUT_SIZE) != 0 ||
        fcntl(output_file, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
        std::abort();
}

// Returns how many bytes the run wrote and the last of them, and starts the
// file over for the next run.
std::size_t take_output(char& last) {
    off_t total = lseek(output_file, 0, SEEK_CUR);
    if (total > 0 && pread(output_file, &last, 1, total - 1) != 1) std::abort();
    lseek(output_file, 0, SEEK_SET);
    return static_cast<std::size_t>(total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (output_file < 0) open_output();
    std::vector<std::string> words{"mockseqs"};
    std::string piece;
    for (std::size_t i = 0; i < size && words.size() <= MAX_ARGUMENTS; ++i) {
        if (data[i] == 0) {
            words.push_back(piece);
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    if (words.size() <= MAX_ARGUMENTS) words.push_back(piece);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The variants of a large genome at a low rate take time in proportion to
    // the genome, not to what they write: such runs are left out. So are runs
    // that would create the file of --mate2 (its errors are made before it is
    // opened, and are fuzzed).
    // So are reads and alignments of more than 2^20 chromosomes, whose checks
    // walk every chromosome before anything is written.
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        if ((words[i] == "reads" || words[i] == "alignments") &&
            static_cast<std::uint32_t>(std::strtoul(words[i + 1].c_str(), nullptr, 10)) > (1u << 20))
            return 0;
    request asked;
    if (parse_request(static_cast<int>(words.size()), argv.data(), asked) < 0) {
        if (asked.mate2 != nullptr) return 0;
        std::uint64_t chromosomes = static_cast<std::uint32_t>(asked.counts[0]);
        if (asked.keyword == format::variants && chromosomes > 0 && asked.counts[1] > (std::uint64_t{1} << 26) / chromosomes)
            return 0;
    }

    static output out(-1);
    out.fd = output_file;
    out.next = out.buffer;
    int status = run_command(static_cast<int>(words.size()), argv.data(), out, fixed_clock);
    char last = 0;
    std::size_t written = take_output(last);

    switch (status) {
        case EX_OK:
            if (written > 0 && last != '\n') std::abort();  // a record cut short
            break;
        case EX_USAGE:
        case EX_UNAVAILABLE:
        case EX_CONFIG:  // SOURCE_DATE_EPOCH, where the environment sets it wrongly
        case EX_DATAERR:  // a file named by --reference that is no FASTA
        case EX_NOINPUT:  // or cannot be read
            if (written != 0) std::abort();  // output before an argument error
            break;
        case EX_IOERR:
            if (written + output::CAPACITY <= static_cast<std::size_t>(OUTPUT_SIZE)) std::abort();  // a write error before the file was full
            break;
        default:
            std::abort();
    }
    return 0;
}
