#!/bin/sh
# Cross-builds the program, statically linked, for other processors with
# Debian's cross compilers and runs it under qemu-user: its bytes must be the
# native build's, over the golden files, larger runs compared by checksum,
# seeds on either side of 2038-01-19 03:14:08 (given as --seed and as
# SOURCE_DATE_EPOCH), genomes and their variants, a write error and a reader
# that goes away. On the 32-bit targets the clock must be read through the
# 64-bit call.
# usage: platforms.sh NATIVE_MOCKSEQS WORK_DIR [TARGET...]
# A target is a Debian cross triplet: s390x-linux-gnu, i686-linux-gnu,
# aarch64-linux-gnu and arm-linux-gnueabihf by default, also
# powerpc64le-linux-gnu, riscv64-linux-gnu and mips64el-linux-gnuabi64.
set -u
native=$1
work=$2
shift 2
[ $# -gt 0 ] || set -- s390x-linux-gnu i686-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf
source_dir=$(cd "$(dirname "$0")/.." && pwd)
golden=$source_dir/tests/golden
failed=0
fail() {
	echo "$target: $*"
	failed=$((failed + 1))
}

qemu_for() {
	case $1 in
	s390x-*) echo qemu-s390x ;;
	i686-*) echo qemu-i386 ;;
	aarch64-*) echo qemu-aarch64 ;;
	arm-*) echo qemu-arm ;;
	powerpc64le-*) echo qemu-ppc64le ;;
	riscv64-*) echo qemu-riscv64 ;;
	mips64el-*) echo qemu-mips64el ;;
	*) echo "no emulator known for $1" >&2; return 1 ;;
	esac
}

for target in "$@"; do
	qemu=$(qemu_for "$target") || exit 2
	if ! command -v "$target-g++" >/dev/null || ! command -v "$qemu" >/dev/null; then
		[ "${CI:-}" = true ] && { echo "$target-g++ or $qemu is not installed"; exit 1; }
		echo "$target: $target-g++ or $qemu is not installed, skipped"
		continue
	fi
	build=$work/$target
	cmake -S "$source_dir" -B "$build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="${target%%-*}" \
		-DCMAKE_C_COMPILER="$target-gcc" -DCMAKE_CXX_COMPILER="$target-g++" -DCMAKE_EXE_LINKER_FLAGS=-static \
		-DCMAKE_BUILD_TYPE=Release -DMOCKSEQS_TESTS=OFF >"$work/$target.log" 2>&1 &&
		cmake --build "$build" --target mockseqs -j"${JOBS:-2}" >>"$work/$target.log" 2>&1 ||
		{ cat "$work/$target.log"; fail "the build failed"; continue; }
	program=$build/mockseqs
	emulated() { "$qemu" "$program" "$@"; }

	for run in "fastq 2 12:fastq_2_12.fastq" "fasta 3 20:fasta_3_20.fasta" "fastq 3 5:fastq_3_5.fastq" \
		"fastq 4 3:fastq_4_3.fastq" "--seed 1704067200 vcf 2 3 2:vcf_2_3_2_at_1704067200.vcf" \
		"--seed 1700003776 vcf 2 3 1:vcf_2_3_1_at_1700003776.vcf" "--seed 1704067200 sam 2 3 10:sam_2_3_10_at_1704067200.sam" \
		"--seed 1700003776 sam 2 2 8:sam_2_2_8_at_1700003776.sam" "reference 2 130:reference_2_130.fa" \
		"--variant-rate 0.02 --indel-fraction 0.5 variants 2 2000 3:variants_2_2000_3_dense.vcf"; do
		# shellcheck disable=SC2086
		emulated ${run%%:*} | cmp -s - "$golden/${run#*:}" || fail "${run%%:*} differs from ${run#*:}"
	done

	for args in "fasta 20000 100" "fastq 20000 151" "fastq 2 300000" "fasta 1 1000003" "fastq 3000 7" \
		"--seed 12345 fastq 5000 100" "--name-prefix r: --seed 9 fasta 3000 50" "--seed 5 vcf 3 20000 5" \
		"--seed 5 vcf 1 50000 0" "--seed 5 sam 3 5000 100" "--seed 5 sam 1 3 100000" \
		"--strict --seed 5 sam 2 50 20" "--strict --seed 5 vcf 2 50 2" \
		"--seed 99999999 fasta 2 10" "--seed 5 vcf 1 120000 1" "vcf 1 0 4294967297" \
		"reference 3 100003" "--genome-seed 4294967295 variants 3 300000 5" \
		"--variant-rate 0.05 --indel-fraction 1 variants 1 200000 2" "--variant-rate 1e-7 variants 1 30000000 0" \
		"--variant-rate 0.0123 --indel-fraction 0.37 variants 2 100000 0" "--paired reads 3 100000 3000 150" \
		"--variant-rate 0.03 --indel-fraction 0.5 --sample 2 --error-rate 0.02 --mate 2 reads 2 50000 2000 101" \
		"--sample 0 --insert-size 500 --insert-sd 80 --seed 9 reads 1 20000 1000 7" "reads 2 100000 3000 250" \
		"--indel-fraction 0.4 --variant-rate 0.02 --error-rate 0.02 --paired alignments 2 100000 3000 150" \
		"--shard 2/3 --indel-fraction 0.4 alignments 2 100000 3000 101" \
		"--adapters truseq --duplicates 0.3 --n-rate 0.02 --quality-bins 4 --indel-error-rate 0.01 --paired --insert-size 160 --variant-rate 0.02 --indel-fraction 0.5 reads 2 50000 3000 150" \
		"--adapters ACGT,TT --duplicates 0.3 --n-rate 0.05 --quality-bins 8 --indel-error-rate 0.01 --insert-size 90 --variant-rate 0.02 --indel-fraction 0.5 alignments 2 50000 3000 101" \
		"--threads 3 --paired alignments 2 100000 3000 150"; do
		# The program line names the program as it was run, so it is left out.
		# shellcheck disable=SC2086
		[ "$(emulated $args | grep -v '^@PG' | cksum)" = "$("$native" $args | grep -v '^@PG' | cksum)" ] ||
			fail "$args differs"
	done

	# The seconds before and after a signed 32-bit time runs out, and far past it.
	for second in 2147483647 2147483648 2147483649 4102444800 4294967295 4294967296 253402300799; do
		for args in "vcf 2 2000 3" "sam 2 500 50"; do
			want=$("$native" --seed "$second" $args | cksum)
			# shellcheck disable=SC2086
			[ "$(emulated --seed "$second" $args | cksum)" = "$want" ] || fail "--seed $second $args differs"
			# shellcheck disable=SC2086
			[ "$(SOURCE_DATE_EPOCH=$second emulated $args | cksum)" = "$want" ] ||
				fail "SOURCE_DATE_EPOCH=$second $args differs"
		done
	done

	message=$(emulated fastq 100000 100 2>&1 >/dev/full)
	status=$?
	[ $status -eq 74 ] && [ "$message" = "$program: write error: No space left on device" ] ||
		fail "a full device gave status $status and '$message'"
	# A reader that goes away ends the program by SIGPIPE (128 + 13 in the shell).
	status=$( (emulated fasta -1 100 2>/dev/null; echo $? >"$work/status") | head -c 1000 >/dev/null; cat "$work/status")
	[ "$status" -eq 141 ] || fail "a reader that went away gave status $status"

	case $target in
	i686-* | arm-*)
		"$qemu" -strace "$program" vcf 1 1 0 2>&1 >/dev/null | grep -q 'clock_gettime64(' ||
			fail "the clock is not read through the 64-bit call"
		;;
	esac
	echo "$target: checked under $qemu"
done
[ $failed -eq 0 ] && echo "every target wrote the native bytes"
[ $failed -eq 0 ]
