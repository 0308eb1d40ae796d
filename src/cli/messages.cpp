// The messages of the command line.
#include "cli/messages.hpp"

#include <cstdio>

#include "cli/command_line.hpp"

// Writes text from the command line or the environment with bytes outside
// printable ASCII as \xNN, so that the message stays on one line and no
// control byte reaches the terminal.
void put_escaped(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= ' ' && c <= '~') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", c);
        }
    }
}

namespace {

// Writes a value, escaped, between quotes.
void put_quoted(std::string_view text) {
    std::fputc('\'', stderr);
    put_escaped(text);
    std::fputc('\'', stderr);
}

}  // namespace

// Writes "mockseqs: NAME: WHAT" and the value where there is one.
void complain(char** argv, std::string_view name, const char* what, const char* value) {
    std::fprintf(stderr, "%s: ", argv[0]);
    put_escaped(name);
    std::fprintf(stderr, ": %s", what);
    if (value != nullptr) {
        std::fputs(": ", stderr);
        put_quoted(value);
    }
    std::fputc('\n', stderr);
}

// An option error: its line, then the usage.
int option_error(char** argv, std::string_view name, const char* what, const char* value) {
    complain(argv, name, what, value);
    return show_usage(argv);
}

// An error of an option of the genome family: its line, then the usage with
// the genome keywords.
int genome_option_error(char** argv, std::string_view name, const char* what, const char* value) {
    complain(argv, name, what, value);
    return show_genome_usage(argv);
}
