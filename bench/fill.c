/*
 * The ceiling: writes N bytes of a pre-filled buffer to standard output in
 * large writes, the work that remains when generating costs nothing.
 * usage: fill N [pipe]   (with "pipe", the pipe is first enlarged as mockseqs does)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char buffer[256 * 1024];

int main(int argc, char **argv)
{
	if (argc < 2)
		return 64;
	uint64_t left = strtoull(argv[1], NULL, 10);
	if (argc > 2)
		for (int size = 1 << 20; size > 64 * 1024; size /= 2)
			if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, size) >= 0)
				break;
	memset(buffer, 'A', sizeof buffer);
	while (left > 0) {
		size_t n = left < sizeof buffer ? (size_t)left : sizeof buffer;
		ssize_t w = write(STDOUT_FILENO, buffer, n);
		if (w <= 0)
			return 74;
		left -= (uint64_t)w;
	}
	return 0;
}
