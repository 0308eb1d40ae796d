/*
 * The rate of the core it runs on: billions of register additions a second,
 * for about 50 ms (on x86-64 twelve at a time, each into a register of its
 * own). On a core shared with other work the rate falls while that work runs.
 * usage: core_rate
 */
#include <stdint.h>
#include <stdio.h>
#include <time.h>

static double seconds(void)
{
	struct timespec t;
	clock_gettime(CLOCK_MONOTONIC, &t);
	return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(void)
{
	const long rounds = 30000000;
#if !defined(__x86_64__)
	uint64_t sum = 0;
#endif
	const double start = seconds();
	for (long i = 0; i < rounds; ++i) {
		/* Twelve additions, each into a register of its own, no memory. */
#if defined(__x86_64__)
		__asm__ volatile("add $1, %%rbx\n\tadd $1, %%rcx\n\tadd $1, %%rdx\n\tadd $1, %%rsi\n\t"
				 "add $1, %%rdi\n\tadd $1, %%r8\n\tadd $1, %%r9\n\tadd $1, %%r10\n\t"
				 "add $1, %%r11\n\tadd $1, %%r12\n\tadd $1, %%r13\n\tadd $1, %%r14"
				 ::: "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "cc");
#else
		sum += 12;
		__asm__ volatile("" : "+r"(sum));
#endif
	}
	const double taken = seconds() - start;
	printf("%.2f\n", 12.0 * (double)rounds / taken / 1e9);
	return 0;
}
