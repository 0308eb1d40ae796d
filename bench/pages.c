/*
 * The ceiling of handing pages to a pipe: N bytes of fresh huge pages handed
 * over with vmsplice, one thread doing what the program's helper does and
 * nothing else. Each 2 MiB mapping is faulted in (the kernel clears it),
 * handed over in 256 KiB pieces and released; no byte is written into it.
 * usage: pages N   (standard output must be a pipe)
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#define PAGES_SIZE (2u << 20)
#define PIECE (256u << 10)

static char *map_pages(void)
{
	char *mapped = mmap(NULL, 2 * PAGES_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (mapped == MAP_FAILED)
		exit(71);
	uintptr_t start = (uintptr_t)mapped;
	uintptr_t aligned = (start + PAGES_SIZE - 1) & ~(uintptr_t)(PAGES_SIZE - 1);
	if (aligned > start)
		munmap(mapped, aligned - start);
	if (start + PAGES_SIZE > aligned)
		munmap((char *)aligned + PAGES_SIZE, start + PAGES_SIZE - aligned);
	char *pages = (char *)aligned;
	madvise(pages, PAGES_SIZE, MADV_HUGEPAGE);
	*(volatile char *)pages = 0;
	return pages;
}

int main(int argc, char **argv)
{
	if (argc < 2)
		return 64;
	uint64_t left = strtoull(argv[1], NULL, 10);
	for (int size = 1 << 20; size > 64 * 1024; size /= 2)
		if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, size) >= 0)
			break;
	while (left > 0) {
		char *pages = map_pages();
		for (size_t at = 0; at < PAGES_SIZE && left > 0; at += PIECE) {
			struct iovec span = {pages + at, left < PIECE ? (size_t)left : PIECE};
			while (span.iov_len > 0) {
				ssize_t n = vmsplice(STDOUT_FILENO, &span, 1, 0);
				if (n <= 0)
					return 74;
				span.iov_base = (char *)span.iov_base + n;
				span.iov_len -= (size_t)n;
				left -= (uint64_t)n;
			}
		}
		munmap(pages, PAGES_SIZE);
	}
	return 0;
}
