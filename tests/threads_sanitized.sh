#!/bin/sh
# Runs every keyword at --threads 4 under a program built with
# ThreadSanitizer, which ends a run with status 66 at the first race it sees.
# usage: tests/threads_sanitized.sh PROGRAM
set -eu
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program" --genome-seed 3 reference 2 300000 > "$work/genome.fa"
failed=0
while read -r arguments; do
  [ -n "$arguments" ] || continue
  # shellcheck disable=SC2086
  if ! TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$program" --threads 4 $arguments > /dev/null 2> "$work/err"; then
    echo "races or failure at --threads 4 $arguments:"
    cat "$work/err"
    failed=1
  fi
done <<LIST
reference 2 300000
variants 2 300000 3
--paired reads 2 300000 20000 150
--mate 2 --shard 2/3 reads 2 300000 20000 150
--adapters truseq --duplicates 0.2 --n-rate 0.01 --quality-bins 4 --indel-error-rate 0.01 --paired reads 2 300000 20000 150
--paired alignments 2 300000 20000 150
--adapters truseq --duplicates 0.2 --n-rate 0.01 --quality-bins 8 --indel-error-rate 0.01 alignments 2 300000 20000 150
--reference $work/genome.fa --paired --mate2 $work/r2.fq reads 20000 150
--reference $work/genome.fa --shard-header --shard 1/2 alignments 20000 150
LIST
# Through a pipe, where pages may be handed over by the helper thread.
TSAN_OPTIONS="halt_on_error=1 exitcode=66" "$program" --threads 4 --paired alignments 2 300000 20000 150 2> "$work/err" | cat > /dev/null
if [ -s "$work/err" ]; then
  echo "races through a pipe:"
  cat "$work/err"
  failed=1
fi
[ "$failed" = 0 ] && echo "ThreadSanitizer: no races at --threads 4"
exit "$failed"
