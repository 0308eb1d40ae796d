#pragma once

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "content/random_source.hpp"
#include "output/output.hpp"

// Whether this build hands pages to a pipe by a helper thread, and this
// process has the two processors it starts one with.
inline bool helper_can_run() {
#if defined(MOCKSEQS_NO_PIPE_HELPER) || defined(MOCKSEQS_NO_PIPE_PAGES)
    return false;
#else
    cpu_set_t usable;
    return sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) >= 2;
#endif
}

// Runs body with an output on an in-memory file and returns every byte it wrote.
template <typename Body>
std::string capture(Body body) {
    int fd = memfd_create("mockseqs-test", 0);
    {
        static output out(-1);
        out.fd = fd;
        out.next = out.buffer;
        body(out);
        flush(out);
    }
    std::string bytes;
    char chunk[1 << 16];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    close(fd);
    return bytes;
}

// Runs the command line in-process with the clock fixed at seed.
struct command_result {
    int status;
    std::string output;
};

inline std::uint32_t fixed_seed = 0;
inline std::uint32_t fixed_clock() { return fixed_seed; }

inline command_result run_in_process(std::vector<std::string> arguments, std::uint32_t seed = 0) {
    fixed_seed = seed;
    // It would stand for the clock.
    unsetenv("SOURCE_DATE_EPOCH");
    arguments.insert(arguments.begin(), "mockseqs");
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int status = 0;
    std::string bytes = capture(
        [&](output& out) { status = run_command(static_cast<int>(arguments.size()), argv.data(), out, fixed_clock); });
    return {status, bytes};
}

// Its first draw is 0 mod 1000, so the first record of chr1 has a running position of 0.
constexpr std::uint32_t SEED_WITH_POSITION_ZERO = 1700003776;

// The value of a field that must be a whole decimal number.
inline std::uint64_t number(const std::string& text) {
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos) << text;
    return std::strtoull(text.c_str(), nullptr, 10);
}

inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// The lines of text, without the empty piece after its last line end.
inline std::vector<std::string> lines_of(const std::string& text) {
    auto lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// Golden files hold small fixed outputs. With MOCKSEQS_REGENERATE set, a
// differing output is written beside its file as NAME.new and the difference shown.
inline void expect_golden(const std::string& bytes, const std::string& file) {
    std::string path = std::string(MOCKSEQS_GOLDEN_DIR) + "/" + file;
    std::ifstream in(path, std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    if (bytes == expected.str()) return;
    if (std::getenv("MOCKSEQS_REGENERATE")) {
        std::ofstream(path + ".new", std::ios::binary) << bytes;
        std::string diff = "diff -u '" + path + "' '" + path + ".new'";
        if (std::system(diff.c_str()) == -1) ADD_FAILURE() << "could not run diff";
    }
    ADD_FAILURE() << file << " differs from the output";
}

// A directory of its own for the files a test writes, removed after it.
struct scratch {
    std::string path;
    scratch() {
        char name[] = "/tmp/mockseqs-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~scratch() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The usage the program writes after a usage error.
inline const std::string GENOME_USAGE =
    "Usage: mockseqs fasta|fastq reads length\n"
    "       mockseqs vcf chromosomes lines_per_chromosome samples\n"
    "       mockseqs sam chromosomes lines_per_chromosome length\n"
    "       mockseqs reference chromosomes length\n"
    "       mockseqs variants chromosomes length samples\n"
    "       mockseqs reads chromosomes length reads read_length\n"
    "       mockseqs alignments chromosomes length reads read_length\n";
