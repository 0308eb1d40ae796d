/*
 * Preloaded into the program by the tests: a clock that cannot be read, as
 * on a C library whose 32-bit time has run out.
 */
#include <errno.h>
#include <time.h>

time_t time(time_t *now)
{
	(void)now;
	errno = EOVERFLOW;
	return (time_t)-1;
}
