#!/bin/sh
# Compares mockseqs with the straightforward baseline (the C library's random()
# and one putchar per character) byte for byte, over argument sets that cross
# buffer and block boundaries, with the clock frozen for the seeded formats;
# then with seeds and read-name prefixes, where --seed S and SOURCE_DATE_EPOCH=S
# must give what the baseline gives with the clock frozen at second S.
# usage: differential.sh MOCKSEQS BASELINE
set -u
# The clock is what the seeded formats are compared by.
unset SOURCE_DATE_EPOCH
mockseqs=$1
baseline=$2
lib=
for candidate in /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 /usr/lib/*/faketime/libfaketime.so.1 \
	/usr/lib/faketime/libfaketime.so.1; do
	[ -f "$candidate" ] && { lib=$candidate; break; }
done

failed=0
compare() { # label, then the arguments
	label=$1
	shift
	a=$("$mockseqs" "$@" | cksum)
	b=$("$baseline" "$@" | cksum)
	if [ "$a" != "$b" ]; then
		echo "differs: $label: $*"
		failed=$((failed + 1))
	fi
}

for args in "fasta 1000 100" "fastq 1000 100" "fastq 2 12" "fastq 300 7" "fastq 100 5" "fastq 50 1" \
	"fastq 40 4" "fasta 7 0" "fastq 7 0" "fastq 3 100000" "fastq 100000 3" "fasta 2 1000000" \
	"fastq 1 3000000" "fasta 30000 17" "fastq 20000 151" "fasta 1 262145" "fastq 5 65536" \
	"fastq 2 262080" "fastq 2 262081" "fastq 3 262143"; do
	# shellcheck disable=SC2086
	compare "" $args
done

for seed in 0 1 2 12345 2147483648 4294967295 4294967301 -1; do
	for args in "fasta 1000 100" "fastq 300 7" "fastq 20000 151" "fastq 2 262081"; do
		# shellcheck disable=SC2086
		compare "seed $seed" --seed "$seed" $args
	done
done
for prefix in r 'read_' '!~' "$(printf '%0200d' 7)"; do
	# shellcheck disable=SC2086
	compare "prefix" --name-prefix "$prefix" fastq 1000 50
	compare "prefix" --seed 3 --name-prefix "$prefix" fasta 30000 17
done

# mockseqs given a seed in either way against the baseline at that second.
at_second() { # seed, then the arguments
	seed=$1
	shift
	clock=$(TZ=UTC date -d "@$((seed % 4294967296))" '+%Y-%m-%d %H:%M:%S')
	b=$(TZ=UTC LD_PRELOAD=$lib FAKETIME="$clock" "$baseline" "$@" | cksum)
	a=$("$mockseqs" --seed "$seed" "$@" | cksum)
	e=$(SOURCE_DATE_EPOCH=$seed "$mockseqs" "$@" | cksum)
	if [ "$a" != "$b" ] || [ "$e" != "$b" ]; then
		echo "differs from the clock at $clock: $*"
		failed=$((failed + 1))
	fi
}

if [ -n "$lib" ]; then
	for seed in 0 1 2147483648 4294967295 4294967301 1704067200 2147483647 2147483649; do
		for args in "vcf 3 1000 5" "vcf 1 20000 0" "sam 3 500 100" "sam 2 10 0"; do
			# shellcheck disable=SC2086
			at_second "$seed" $args
		done
	done
	# shellcheck disable=SC2086
	compare "prefix" --seed 5 --name-prefix 'r:' sam 3 500 100

	for clock in "2024-01-01 00:00:00" "2026-12-18 15:00:00" "2038-01-19 03:14:08" "2040-06-01 12:00:00" \
		"2106-02-07 06:28:16" "1970-01-01 00:00:01" "2023-11-14 23:16:16"; do
		for args in "vcf 3 1000 5" "vcf 2 100 0" "vcf 1 20000 1" "vcf 4294967297 10 4294967298" "vcf 0 10 3" \
			"vcf 3 0 3" "sam 3 500 100" "sam 2 10 0" "sam 2 1000 37" "sam 1 3 200000" "sam 1 2 300000" "sam 4294967298 5 5" \
			"sam 0 5 5" "sam 5 0 5"; do
			# shellcheck disable=SC2086
			TZ=UTC LD_PRELOAD=$lib FAKETIME="$clock" compare "$clock" $args
		done
	done
elif [ "${CI:-}" = true ]; then
	echo "faketime is not installed"
	exit 1
else
	echo "faketime is not installed: the VCF and SAM comparisons are skipped"
	[ $failed -eq 0 ] && exit 77
fi
[ $failed -eq 0 ] && echo "mockseqs and the baseline agree"
[ $failed -eq 0 ]
