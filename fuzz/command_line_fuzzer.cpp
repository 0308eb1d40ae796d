// Feeds arbitrary argument vectors to the command line. Every run either
// writes whole records with status 0, or writes nothing and returns 64 or 69.
//
// The input's NUL-separated pieces are the arguments after the program name.
// Output goes into a non-blocking pipe that nobody drains during the run, so an
// endless stream ends with a write error once the pipe is full; the run is then
// counted as bounded, not as a failure.
#include <fcntl.h>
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

int pipe_ends[2] = {-1, -1};

void open_pipe() {
    if (pipe2(pipe_ends, O_NONBLOCK) != 0) std::abort();
    fcntl(pipe_ends[1], F_SETPIPE_SZ, 1 << 20);
}

// Empties the pipe and returns how many bytes it held and the last of them.
std::size_t drain(char& last) {
    static char chunk[1 << 16];
    std::size_t total = 0;
    for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) {
        total += static_cast<std::size_t>(n);
        last = chunk[n - 1];
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (pipe_ends[0] < 0) open_pipe();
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

    static output out(-1);
    out.fd = pipe_ends[1];
    out.next = out.buffer;
    int status = run_command(static_cast<int>(words.size()), argv.data(), out, fixed_clock);
    char last = 0;
    std::size_t written = drain(last);

    switch (status) {
        case EX_OK:
            if (written > 0 && last != '\n') std::abort();  // a record cut short
            break;
        case EX_USAGE:
        case EX_UNAVAILABLE:
            if (written != 0) std::abort();  // output before an argument error
            break;
        case EX_IOERR:
            if (written < 64 * 1024) std::abort();  // a write error before the pipe was full
            break;
        default:
            std::abort();
    }
    return 0;
}
