// The output buffer: decimal counters, bytes handed to a pipe by reference
// (by a helper thread where there are two processors), and going back to
// copying where the descriptor stops taking pages.
#include <fcntl.h>
#include <signal.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "output/number_text.hpp"
#include "output/output.hpp"
#include "support.hpp"

namespace {

std::string pattern(std::size_t n, char first) {
    std::string text(n, '\0');
    for (std::size_t i = 0; i < n; ++i) text[i] = static_cast<char>(first + i % 23);
    return text;
}

std::string read_to_end(int fd) {
    std::string bytes;
    char chunk[1 << 16];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
}

// The counter's text against the C++ library's, stepping across every power
// of ten, across 10^8 (where its kept digits end), and near 2^64.
TEST(DecimalCounter, WritesWhatToCharsWrites) {
    struct walk {
        std::uint64_t start;
        std::uint32_t step;
        int steps;
    };
    const walk walks[] = {
        {0, 1, 1200},
        {0, 999, 300000},  // the longest steps, past 10^8
        {0, 7, 20000},
        {99999000, 1, 2000},
        {99999999, 1, 3},
        {123456789012, 998, 5000},
        {999999999999999000u, 1, 2000},
        {18446744073709550000u, 1, 1615},  // up to 2^64 - 1
        {5, 1000, 200},                    // steps too long for the byte addition
        {77, 12345678, 50},
    };
    for (const walk& w : walks) {
        decimal_counter counter(w.start);
        std::uint64_t value = w.start;
        for (int i = 0; i <= w.steps; ++i) {
            char ours[decimal_counter::DIGITS + 8];
            char theirs[decimal_counter::DIGITS];
            std::string_view got(ours, static_cast<std::size_t>(put(ours, counter) - ours));
            std::string_view want(theirs, static_cast<std::size_t>(std::to_chars(theirs, theirs + 20, value).ptr - theirs));
            ASSERT_EQ(got, want) << "from " << w.start << " by " << w.step << ", step " << i;
            ASSERT_EQ(counter.value, value);
            advance(counter, w.step);
            value += w.step;
        }
    }
}

// Numbers written from their eight digits, at every number of digits and
// past 10^8, are the C++ library's text, and what follows overwrites the rest.
TEST(DecimalText, StoredWholeWritesWhatToCharsWrites) {
    std::vector<std::uint64_t> values = {0, 1, 9, 10, 99999999, 100000000, 123456789012, UINT64_MAX};
    for (std::uint64_t ten = 1; ten <= 100000000; ten *= 10)
        for (std::uint64_t v : {ten - 1, ten, ten + 1, 3 * ten + 7}) values.push_back(v);
    for (std::uint64_t v = 0; v < 100000000; v = v * 3 + 1) values.push_back(v);
    for (std::uint64_t v : values) {
        char ours[20 + 8], theirs[20];
        char* end = put_decimal_stored_whole(ours, v);
        *end = '|';
        const std::size_t size = static_cast<std::size_t>(std::to_chars(theirs, theirs + 20, v).ptr - theirs);
        ASSERT_EQ(std::string_view(ours, static_cast<std::size_t>(end - ours) + 1),
                  std::string(theirs, size) + "|");
    }
}

TEST(PipePages, WhereTheDescriptorStopsTakingPagesTheRestIsWritten) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(output::CAPACITY));
    static output out(ends[1]);
    hand_pages_to_pipe(out);
    if (out.pages == nullptr) GTEST_SKIP() << "no huge pages on this system";

    const std::string first = pattern(output::CAPACITY + 1000, 'a');
    put_text(out, first);  // one full window goes into the pipe
    int file = memfd_create("rest", 0);
    ASSERT_EQ(dup2(file, ends[1]), ends[1]);  // the descriptor is a file now
    const std::string rest = pattern(3 * output::CAPACITY, 'A');
    put_text(out, rest);
    flush(out);
    EXPECT_EQ(out.pages, nullptr);

    close(ends[1]);
    std::string bytes = read_to_end(ends[0]);
    lseek(file, 0, SEEK_SET);
    bytes += read_to_end(file);
    EXPECT_EQ(bytes.size(), first.size() + rest.size());
    EXPECT_TRUE(bytes == first + rest);
    close(ends[0]);
    close(file);
}

// Small fresh pages cost more than copying, so without huge pages the bytes
// are copied into the pipe.
TEST(PipePages, WithoutHugePagesTheBytesAreCopied) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
    static output out(ends[1]);
    hand_pages_to_pipe(out);
    prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    EXPECT_EQ(out.pages, nullptr);
    EXPECT_EQ(out.buffer, out.own);

    const std::string text = pattern(10000, 'a');
    put_text(out, text);
    flush(out);
    close(ends[1]);
    EXPECT_EQ(read_to_end(ends[0]), text);
    close(ends[0]);
}

// Many mappings' worth of windows, ending anywhere, through the helper: the
// reader gets every byte in order, and the final flush returns only once
// they have all gone.
TEST(PipeHelper, TheReaderGetsEveryByteInOrder) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    static output out(ends[1]);
    hand_pages_to_pipe(out);
    if (out.pages == nullptr) GTEST_SKIP() << "no huge pages on this system";
    auto reader = std::async(std::launch::async, [&] { return read_to_end(ends[0]); });

    std::string sent;
    for (std::size_t size : {std::size_t{1}, output::CAPACITY - 1, std::size_t{70001}, 3 * output::CAPACITY + 5}) {
        for (int i = 0; i < 12; ++i) {
            std::string piece = pattern(size, static_cast<char>('a' + i));
            put_text(out, piece);
            sent += piece;
        }
    }
    EXPECT_EQ(out.helper != nullptr, helper_can_run());
    flush(out);
    close(ends[1]);
    std::string got = reader.get();
    EXPECT_EQ(got.size(), sent.size());
    EXPECT_TRUE(got == sent);
    close(ends[0]);
}

// A reader that goes away while the helper hands over pages: with SIGPIPE
// ignored the error reaches the thread that makes the bytes once, as
// "Broken pipe", and the helper is gone after it.
TEST(PipeHelper, AWriteErrorItMeetsIsThrownOnce) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_GE(fcntl(ends[1], F_SETPIPE_SZ, 1 << 20), static_cast<int>(2 * output::CAPACITY));
    static output out(ends[1]);
    hand_pages_to_pipe(out);
    if (out.pages == nullptr) GTEST_SKIP() << "no huge pages on this system";
    struct sigaction ignore {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);

    const std::string text = pattern(output::CAPACITY, 'a');
    put_text(out, text);
    put_text(out, text);
    EXPECT_EQ(out.helper != nullptr, helper_can_run());
    char first[1000];
    ASSERT_EQ(read(ends[0], first, sizeof first), static_cast<ssize_t>(sizeof first));
    close(ends[0]);
    int errors = 0;
    int error_number = -1;
    for (int i = 0; i < 200; ++i) {
        try {
            put_text(out, text);
        } catch (const write_error& error) {
            ++errors;
            error_number = error.error_number;
            break;
        }
    }
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(error_number, EPIPE);
    EXPECT_EQ(out.helper, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);
    close(ends[1]);
}

}  // namespace

// Into a regular file, windows are written up to places that are multiples
// of 64 KiB and the rest kept: the file has every byte in order, from any
// place it starts at and in append mode, and a reservation of a whole window
// still finds its room.
TEST(FileOutput, WindowsKeptPastAStepLoseNoByte) {
    scratch dir;
    const std::string head = "head of 13 b\n";
    for (const bool append : {false, true}) {
        const std::string path = dir.path + (append ? "/append" : "/plain");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | (append ? O_APPEND : 0), 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        std::string expected = head;
        {
            output out(fd);
            for (std::size_t k = 0; k < 300; ++k) {
                const std::string piece = pattern(1 + k * 7919 % 20000, static_cast<char>('a' + k % 5));
                put_text(out, piece);
                expected += piece;
                if (k % 50 == 49) {
                    // All of a window at once, as the longest records reserve.
                    char* p = reserve(out, output::CAPACITY);
                    const std::string whole = pattern(output::CAPACITY, 'A');
                    std::memcpy(p, whole.data(), whole.size());
                    out.next = p + whole.size();
                    expected += whole;
                }
            }
            flush(out);
        }
        close(fd);
        const int in = open(path.c_str(), O_RDONLY);
        ASSERT_GE(in, 0);
        EXPECT_TRUE(read_to_end(in) == expected) << path;
        close(in);
    }
}

// Into a file of ext4 the file's blocks are asked for ahead of the writes
// without changing its size, and those past its end are given back when the
// output is flushed, or ends on an error: into a new file and over a longer
// one in place, whose length and last bytes stay.
TEST(FileOutput, RoomAskedAheadIsGivenBack) {
    scratch dir;
    struct statfs about;
    ASSERT_EQ(statfs(dir.path.c_str(), &about), 0);
    if (about.f_type != EXT4_SUPER_MAGIC) GTEST_SKIP() << "room is asked for ahead on ext4 only";
    const auto bytes_held = [](int fd) {
        struct stat file;
        EXPECT_EQ(fstat(fd, &file), 0);
        return std::pair<long long, long long>(file.st_size, static_cast<long long>(file.st_blocks) * 512);
    };
    constexpr std::size_t WRITTEN = 6 * 1024 * 1024 + 12345, LONGER = 9 * 1024 * 1024 + 777;
    for (const bool over_a_longer_file : {false, true}) {
        const std::string path = dir / (over_a_longer_file ? "longer" : "new");
        std::string expected = over_a_longer_file ? pattern(LONGER, 'a') : "";
        if (over_a_longer_file) {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_EQ(write(fd, expected.data(), expected.size()), static_cast<ssize_t>(expected.size()));
            close(fd);
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        {
            output out(fd);
            const std::string piece = pattern(WRITTEN, 'A');
            constexpr std::size_t FIRST = output::CAPACITY + 1000;
            put_text(out, std::string_view(piece).substr(0, FIRST));
            // After the first write the new file holds blocks well past it.
            if (const auto [size, held] = bytes_held(fd); !over_a_longer_file) {
                EXPECT_GT(held, size + 2 * 1024 * 1024) << path;
            }
            put_text(out, std::string_view(piece).substr(FIRST));
            flush(out);
            expected.replace(0, WRITTEN, piece);
        }
        const auto [size, held] = bytes_held(fd);
        EXPECT_EQ(size, static_cast<long long>(expected.size())) << path;
        EXPECT_LE(held, (size + 4095) / 4096 * 4096 + 256 * 1024) << path;
        close(fd);
        EXPECT_TRUE(file_bytes(path) == expected) << path;
    }
    // An output that ends on an error, unflushed, gives its room back too.
    const int fd = open((dir / "ended").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    output out(fd);
    put_text(out, pattern(3 * output::CAPACITY, 'a'));
    give_back_room(out);
    const auto [size, held] = bytes_held(fd);
    EXPECT_GT(size, 0);
    EXPECT_LE(held, (size + 4095) / 4096 * 4096 + 256 * 1024);
    close(fd);
}
