// The program: standard output's window, enlarged and on pages where it is a
// pipe, and the command line run into it.
#include <unistd.h>

#include "cli/command_line.hpp"

int main(int argc, char** argv) {
    static output out(STDOUT_FILENO);
    enlarge_pipe(STDOUT_FILENO);
    hand_pages_to_pipe(out);
    return run_command(argc, argv, out, clock_seed);
}
