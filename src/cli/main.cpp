#include <unistd.h>

#include "cli/command_line.hpp"

int main(int argc, char** argv) {
    static output out(STDOUT_FILENO);
    enlarge_pipe(STDOUT_FILENO);
    return run_command(argc, argv, out, clock_seed);
}
