/*
 * Preloaded into the program by the tests: standard output takes no bytes,
 * as some drivers and user-space file systems do, by copy or by reference.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

ssize_t write(int fd, const void *bytes, size_t count)
{
	(void)bytes;
	if (fd == STDOUT_FILENO)
		return 0;
	/* Everything else, standard error included, is written as usual. */
	const struct iovec piece = {(void *)bytes, count};
	return writev(fd, &piece, 1);
}

ssize_t vmsplice(int fd, const struct iovec *pieces, size_t count, unsigned int flags)
{
	(void)fd;
	(void)pieces;
	(void)count;
	(void)flags;
	return 0;
}
