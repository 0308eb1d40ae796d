// The reader of a FASTA on its own: the time to open FILE (the pass over its
// bytes), its speed, the time to read windows of its letters at random places
// and in order, and the anonymous memory (RssAnon) at the end.
// usage: mockseqs_reference_bench FILE [WINDOWS [LENGTH]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "reference/reference_file.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Matches key only at the start of a line and returns the whole line, key included. Where the file
// cannot be opened, the first getline fails and the fallback text is returned, so the caller has
// something to print either way.
std::string status_line(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return line;
    return std::string(key) + " (not known here)";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [WINDOWS [LENGTH]]\n", argv[0]);
        return 64;
    }
    const std::size_t windows = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1000000;
    const std::size_t length = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 150;
    reference_file file;
    reference_error error;
    auto start = std::chrono::steady_clock::now();
    if (!open_reference(argv[1], file, error)) {
        std::fprintf(stderr, "mockseqs: %s\n", error.message.c_str());
        return error.status;
    }
    const double opening = seconds_since(start);
    std::uint64_t letters = 0;
    std::vector<std::size_t> long_enough;
    for (std::size_t s = 0; s < file.sequences.size(); ++s) {
        letters += file.sequences[s].length;
        // Shorter sequences are left out so that length - window + 1 below is at least 1: the
        // subtraction cannot wrap and the modulo has no zero divisor.
        if (file.sequences[s].length >= length) long_enough.push_back(s);
    }
    std::printf("%s: %zu sequences, %llu letters, %zu known stretches, %s\n", argv[1], file.sequences.size(),
                static_cast<unsigned long long>(letters), file.known.size(), file.compressed ? "BGZF" : "plain");
    std::printf("opened in %.3f s: %.0f MB/s of the file's %.1f MB\n", opening, file.size / opening / 1e6, file.size / 1e6);
    // With no sequence to draw from, next() % long_enough.size() would divide by zero; the opening
    // figures are already printed, so the run ends with status 0.
    if (long_enough.empty()) return 0;
    std::vector<char> window(length);
    // The fixed seed makes each run read the same places. It must not be zero, since the xorshift
    // steps would then give zero for ever.
    std::uint64_t state = 88172645463325252u, sum = 0;
    auto next = [&] { return state ^= state << 13, state ^= state >> 7, state ^= state << 17; };
    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < windows; ++i) {
        const std::size_t s = long_enough[next() % long_enough.size()];
        // Of 1000 letters and windows of 150, the start is 0 to 850, so the last window ends
        // exactly at the sequence's end.
        const std::uint64_t position = next() % (file.sequences[s].length - length + 1);
        read_letters(file, s, position, length, window.data());
        sum += static_cast<unsigned char>(window[length / 2]);
    }
    const double random_time = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const std::size_t s = long_enough[0];
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < windows; ++i) {
        read_letters(file, s, position, length, window.data());
        sum += static_cast<unsigned char>(window[0]);
        position += 97;
        // Starts over before a window would pass the end: with 1000 letters and windows of 150,
        // position 776 is read, but 873 + 150 is 1023, so 0 follows.
        if (position + length > file.sequences[s].length) position = 0;
    }
    const double ordered_time = seconds_since(start);
    // Printing something made from sum keeps the letters read in use, so the compiler cannot drop
    // the work on them.
    std::printf("%zu windows of %zu letters: %.0f ns each at random places, %.0f ns each in order (%llu)\n", windows,
                length, random_time / windows * 1e9, ordered_time / windows * 1e9, static_cast<unsigned long long>(sum % 7));
    std::printf("%s\n%s\n", status_line("RssAnon").c_str(), status_line("VmHWM").c_str());
    return 0;
}
