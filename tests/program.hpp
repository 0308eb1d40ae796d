#pragma once

// Runs the built program as a separate process and collects what it did.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct program_run {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;
    int threads = 0;  // for pipe_read_then_closed: the program's threads when the reader left
    long max_rss_kib = 0;  // for pipe: peak memory, as last seen while reading
};

// pipe: read to the end as it comes. pipe_passed_on: moved on by splice into
// a second pipe, a reader that takes the writer's pages rather than copies,
// and read from there only when that pipe is half full, so pages stay held
// while the program goes on writing. nonblocking_pipe and
// nonblocking_pipe_slow: a pipe left non-blocking, read to the end as it
// comes, or a little at a time with pauses. The read_end kinds give the
// program the wrong end of a pipe: one whose write end is closed, one whose
// write end stays open, one that holds FULL_PIPE_DATA; fifo_read_only is a
// FIFO opened for reading.
enum class standard_output {
    captured,
    null_device,
    full_device,
    closed,
    pipe_read_then_closed,
    pipe,
    pipe_passed_on,
    nonblocking_pipe,
    nonblocking_pipe_slow,
    read_end_closed,
    read_end_open,
    read_end_full,
    fifo_read_only
};

inline const std::string FULL_PIPE_DATA(60000, 'z');

struct program_options {
    standard_output where = standard_output::captured;
    bool ignore_sigpipe = false;
    std::size_t pipe_bytes = 10;  // for pipe_read_then_closed: how much is read first
    std::vector<std::string> environment = {};  // NAME=value, added to the test's own
    int seconds = 0;  // where more than 0, the program is killed after so long
};

// What was left in the pipe behind a read_end_full run.
inline std::string left_in_pipe;

inline std::string read_all(int fd) {
    std::string bytes;
    char chunk[1 << 16];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

// Splices everything from fd into a second pipe and reads it from there in
// large pieces.
inline std::string read_passed_on(int fd) {
    int held[2];
    if (pipe(held) != 0) return {};
    int capacity = fcntl(held[1], F_SETPIPE_SZ, 1 << 20);
    if (capacity < 0) capacity = fcntl(held[1], F_GETPIPE_SZ);
    std::string bytes;
    std::size_t in_held = 0;
    auto drain = [&] {
        std::size_t old = bytes.size();
        bytes.resize(old + in_held);
        for (std::size_t have = 0; have < in_held;) {
            ssize_t n = read(held[0], bytes.data() + old + have, in_held - have);
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
        }
        in_held = 0;
    };
    for (;;) {
        ssize_t n = splice(fd, nullptr, held[1], nullptr, static_cast<std::size_t>(capacity) - in_held, 0);
        if (n <= 0) break;
        in_held += static_cast<std::size_t>(n);
        if (in_held >= static_cast<std::size_t>(capacity) / 2) drain();
    }
    drain();
    close(held[0]);
    close(held[1]);
    return bytes;
}

inline program_run run_program(const std::vector<std::string>& arguments, const program_options& options = {}) {
    std::vector<std::string> words{"mockseqs"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);

    // The test's environment, less SOURCE_DATE_EPOCH (which would stand for
    // the clock) and the variables given, which are added after it.
    std::vector<std::string> variables;
    auto named = [](const std::string& variable, const std::string& name) {
        return variable.compare(0, name.size() + 1, name + "=") == 0;
    };
    for (char** v = environ; *v != nullptr; ++v) {
        std::string variable = *v;
        bool replaced = named(variable, "SOURCE_DATE_EPOCH");
        for (const std::string& given : options.environment)
            replaced = replaced || named(variable, given.substr(0, given.find('=')));
        if (!replaced) variables.push_back(variable);
    }
    variables.insert(variables.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out_fd = memfd_create("stdout", 0);
    int err_fd = memfd_create("stderr", 0);
    int pipe_fds[2] = {-1, -1};
    int fifo_writer = -1;
    std::string fifo_directory;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    switch (options.where) {
        case standard_output::captured:
            posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
            break;
        case standard_output::null_device:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            break;
        case standard_output::full_device:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case standard_output::closed:
            posix_spawn_file_actions_addclose(&actions, 1);
            break;
        case standard_output::pipe_read_then_closed:
        case standard_output::pipe:
        case standard_output::pipe_passed_on:
        case standard_output::nonblocking_pipe:
        case standard_output::nonblocking_pipe_slow: {
            bool nonblocking = options.where == standard_output::nonblocking_pipe ||
                               options.where == standard_output::nonblocking_pipe_slow;
            if (pipe2(pipe_fds, nonblocking ? O_NONBLOCK : 0) != 0) return {};
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
            break;
        }
        case standard_output::read_end_closed:
        case standard_output::read_end_open:
        case standard_output::read_end_full:
            if (pipe(pipe_fds) != 0) return {};
            if (options.where == standard_output::read_end_full &&
                write(pipe_fds[1], FULL_PIPE_DATA.data(), FULL_PIPE_DATA.size()) !=
                    static_cast<ssize_t>(FULL_PIPE_DATA.size()))
                return {};
            if (options.where == standard_output::read_end_closed) {
                close(pipe_fds[1]);
                pipe_fds[1] = -1;
            }
            posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 1);
            break;
        case standard_output::fifo_read_only: {
            char directory[] = "/tmp/mockseqs-fifo-XXXXXX";
            if (mkdtemp(directory) == nullptr) return {};
            fifo_directory = directory;
            std::string fifo = fifo_directory + "/out";
            if (mkfifo(fifo.c_str(), 0600) != 0) return {};
            // Held open for writing, so that the program's open for reading returns at once.
            fifo_writer = open(fifo.c_str(), O_RDWR);
            posix_spawn_file_actions_addopen(&actions, 1, fifo.c_str(), O_RDONLY, 0);
            break;
        }
    }
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);

    // Ignored signals stay ignored across exec; a default one is set so.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!options.ignore_sigpipe) sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    struct sigaction previous;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);

    pid_t pid;
    int spawned = posix_spawn(&pid, MOCKSEQS_BINARY, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    program_run run;
    if (spawned != 0) {
        sigaction(SIGPIPE, &previous, nullptr);
        return run;
    }
    // A program that hangs is killed after options.seconds; the watchdog
    // looks at it only while it has not been waited for, so its number
    // cannot have gone to another process.
    std::atomic<bool> ended = false;
    std::thread watchdog;
    if (options.seconds > 0) {
        watchdog = std::thread([&ended, pid, seconds = options.seconds] {
            for (int waited = 0; waited < seconds * 100 && !ended; ++waited) usleep(10000);
            siginfo_t info{};
            if (!ended && waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == 0)
                kill(pid, SIGKILL);
        });
    }
    if (options.where == standard_output::pipe_read_then_closed) {
        close(pipe_fds[1]);
        std::string got(options.pipe_bytes, '\0');
        std::size_t have = 0;
        while (have < got.size()) {
            ssize_t n = read(pipe_fds[0], got.data() + have, got.size() - have);
            if (n <= 0) break;
            have += static_cast<std::size_t>(n);
        }
        got.resize(have);
        run.out = got;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        std::error_code unreadable;
        for (auto i = std::filesystem::directory_iterator(tasks, unreadable); !unreadable && i != std::filesystem::directory_iterator(); i.increment(unreadable))
            ++run.threads;
        close(pipe_fds[0]);
    }
    if (options.where == standard_output::pipe) {
        // The program's peak memory (VmHWM, of its own image, not of the
        // spawning test) is looked at every few megabytes.
        close(pipe_fds[1]);
        const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
        char chunk[1 << 16];
        for (ssize_t n, i = 0; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0; ++i) {
            run.out.append(chunk, static_cast<std::size_t>(n));
            if (i % 64 != 0) continue;
            std::ifstream status(status_file);
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmHWM:", 0) == 0) run.max_rss_kib = std::atol(line.c_str() + 6);
        }
        close(pipe_fds[0]);
    }
    if (options.where == standard_output::pipe_passed_on) {
        close(pipe_fds[1]);
        run.out = read_passed_on(pipe_fds[0]);
        close(pipe_fds[0]);
    }
    if (options.where == standard_output::nonblocking_pipe || options.where == standard_output::nonblocking_pipe_slow) {
        close(pipe_fds[1]);
        pollfd ready{pipe_fds[0], POLLIN, 0};
        char chunk[1 << 16];
        const bool slow = options.where == standard_output::nonblocking_pipe_slow;
        for (;;) {
            poll(&ready, 1, -1);
            ssize_t n = read(pipe_fds[0], chunk, slow ? 4096 : sizeof chunk);
            if (n == 0) break;
            if (n > 0) run.out.append(chunk, static_cast<std::size_t>(n));
            if (slow) usleep(200);
        }
        close(pipe_fds[0]);
    }
    int wait_status;
    waitpid(pid, &wait_status, 0);
    ended = true;
    if (watchdog.joinable()) watchdog.join();
    if (options.where == standard_output::read_end_closed || options.where == standard_output::read_end_open ||
        options.where == standard_output::read_end_full) {
        if (pipe_fds[1] >= 0) close(pipe_fds[1]);
        if (options.where == standard_output::read_end_full) left_in_pipe = read_all(pipe_fds[0]);
        close(pipe_fds[0]);
    }
    if (fifo_writer >= 0) close(fifo_writer);
    if (!fifo_directory.empty()) {
        unlink((fifo_directory + "/out").c_str());
        rmdir(fifo_directory.c_str());
    }
    sigaction(SIGPIPE, &previous, nullptr);
    if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
    if (options.where == standard_output::captured) run.out = read_all(out_fd);
    run.err = read_all(err_fd);
    close(out_fd);
    close(err_fd);
    return run;
}

// The standard output of a run that must succeed without a word on standard
// error.
inline std::string output_of(const std::vector<std::string>& arguments) {
    program_run run = run_program(arguments);
    EXPECT_EQ(run.status, 0) << arguments.back();
    EXPECT_EQ(run.err, "") << arguments.back();
    return run.out;
}

// The outputs of the command's parts 1 to shards of --shard, one after another.
inline std::string joined_shards(const std::vector<std::string>& command, int shards) {
    std::string joined;
    for (int shard = 1; shard <= shards; ++shard) {
        std::vector<std::string> part = command;
        part.insert(part.begin(), "--shard=" + std::to_string(shard) + "/" + std::to_string(shards));
        joined += output_of(part);
    }
    return joined;
}
