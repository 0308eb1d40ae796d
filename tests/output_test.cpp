// The output buffer: bytes handed to a pipe by reference, and going back to
// copying where the descriptor stops taking pages.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "output/output.hpp"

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

}  // namespace
