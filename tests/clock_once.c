/*
 * Preloaded into the program by the tests: a clock that reads 2024-01-01
 * 00:00:00 UTC once and cannot be read after that.
 */
#include <errno.h>
#include <stddef.h>
#include <time.h>

time_t time(time_t *now)
{
	static int calls;
	if (calls++ > 0) {
		errno = EOVERFLOW;
		return (time_t)-1;
	}
	if (now != NULL)
		*now = 1704067200;
	return 1704067200;
}
