#!/bin/sh
# Installs into a temporary prefix and runs the installed program, renders the
# manual page with warnings as errors, checks that the version, the licence and
# the changelog agree wherever they stand, that the manual page's date follows
# SOURCE_DATE_EPOCH, and that the build needs GoogleTest only for the tests. In
# CI it also builds the Debian package as the README does, twice on two days,
# has lintian check it, installs it, runs the program from the PATH and removes
# the package again.
# usage: install_test.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
source_dir=$1
build=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*"; exit 1; }
jobs=${JOBS:-2}

SOURCE_DATE_EPOCH=86400 cmake --install "$build" --prefix "$work/prefix" >/dev/null
program=$work/prefix/bin/mockseqs
page=$work/prefix/share/man/man1/mockseqs.1.gz
docs=$work/prefix/share/doc/mockseqs
[ -x "$program" ] || fail "no program at bin/mockseqs"
[ -f "$page" ] || fail "no manual page at share/man/man1/mockseqs.1.gz"
[ "$("$program" fasta 1 1)" = "$(printf '>mockseqs0\nT')" ] || fail "fasta 1 1 gave something else"
status=0
"$program" fasta 1 >/dev/null 2>&1 || status=$?
[ $status -eq 64 ] || fail "fasta 1 gave status $status, not 64"

# One version everywhere: project(), --version, the manual page, NEWS.md and the changelog made from it.
[ "$("$program" --version)" = "mockseqs $version" ] || fail "--version says $("$program" --version)"
gzip -dc "$page" | grep -q "\"mockseqs $version\"" || fail "the manual page does not carry version $version"
gzip -dc "$page" | head -n 1 | grep -q '^\.TH MOCKSEQS 1 "1970-01-02" ' ||
	fail "the manual page's date is not SOURCE_DATE_EPOCH's: $(gzip -dc "$page" | head -n 1)"
news=$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$source_dir/NEWS.md" | head -n 1)
[ "$news" = "$version" ] || fail "the newest section of NEWS.md is $news, not $version"
gzip -dc "$docs/changelog.gz" | head -n 1 | grep -q "^mockseqs ($version) " || fail "the changelog does not begin with $version"
[ "$(gzip -dc "$docs/changelog.gz" | grep -c '^mockseqs (')" = "$(grep -c '^## ' "$source_dir/NEWS.md")" ] ||
	fail "the changelog has another number of versions than NEWS.md"

# The licence in the copyright file is LICENSE's, word for word.
copyright=$docs/copyright
grep -q '^Copyright: .* the mockseqs authors$' "$copyright" || fail "the copyright file names another holder"
grep -q '^Copyright (c) .* the mockseqs authors$' "$source_dir/LICENSE" || fail "LICENSE names another holder"
# The text is the paragraph after the second "License: Expat", indented by one, blank lines as ".".
awk '/^License: Expat$/ { seen++; next } seen == 2' "$copyright" | sed 's/^ //; s/^\.$//' >"$work/licence"
sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE" | cmp -s - "$work/licence" ||
	fail "the copyright file's licence differs from LICENSE"

rendered=no
if command -v groff >/dev/null; then
	warnings=$(gzip -dc "$page" | groff -man -ww -z 2>&1)
	[ -z "$warnings" ] || fail "groff warns: $warnings"
	rendered=yes
fi
if command -v mandoc >/dev/null; then
	mandoc -T lint -W warning "$page" || fail "mandoc warns"
	rendered=yes
fi
if [ $rendered = no ]; then
	[ "${CI:-}" = true ] && fail "neither groff nor mandoc is installed"
	echo "neither groff nor mandoc is installed: the manual page was not rendered"
fi

# The README's run command builds the program alone; without GoogleTest the
# tests are left out, unless they are asked for.
cmake -S "$source_dir" -B "$work/run" >/dev/null && cmake --build "$work/run" -j"$jobs" --target mockseqs >/dev/null ||
	fail "the run command's build failed"
[ "$("$work/run/mockseqs" fastq 2 12 | head -n 1)" = "@mockseqs0" ] || fail "the run command's program did not run"
[ ! -e "$work/run/tests/cli_test" ] || fail "the run command built a test program"
cmake -S "$source_dir" -B "$work/no-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/no-gtest.log" 2>&1 ||
	fail "configuring without GoogleTest failed: $(cat "$work/no-gtest.log")"
grep -q "GoogleTest was not found: the tests are left out" "$work/no-gtest.log" || fail "no word that the tests are left out"
cmake --build "$work/no-gtest" -j"$jobs" >/dev/null || fail "building without GoogleTest failed"
[ "$("$work/no-gtest/mockseqs" fasta 1 1)" = "$(printf '>mockseqs0\nT')" ] || fail "the program built without GoogleTest did not run"
if cmake -S "$source_dir" -B "$work/tests-asked" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DMOCKSEQS_TESTS=ON \
	>"$work/tests-asked.log" 2>&1; then
	fail "MOCKSEQS_TESTS=ON without GoogleTest configured"
fi

if [ "${CI:-}" != true ]; then
	echo "installed and ran from $work/prefix; the Debian package is tested in CI only"
	exit 0
fi
# The package as the README builds it, twice, in two directories, each
# configured, built and packed on a day of its own: with one SOURCE_DATE_EPOCH
# set before cpack the two are the same to the byte.
command -v faketime >/dev/null || fail "faketime is not installed"
epoch=1766016000
for run in "package 2025-03-01 12:00:00" "package-again 2025-07-15 08:30:00"; do
	package=$work/${run%% *}
	day=${run#* }
	faketime "$day" cmake -S "$source_dir" -B "$package" -DMOCKSEQS_TESTS=OFF -DMOCKSEQS_DEB_BUILDFLAGS=ON >/dev/null &&
		faketime "$day" cmake --build "$package" -j"$jobs" >/dev/null &&
		(cd "$package" && SOURCE_DATE_EPOCH=$epoch faketime "$day" cpack -G DEB >/dev/null) ||
		fail "the package build on $day failed"
done
deb=$(ls "$work"/package/mockseqs_"$version"_*.deb)
again=$(ls "$work"/package-again/mockseqs_"$version"_*.deb)
[ "$(sha256sum <"$deb")" = "$(sha256sum <"$again")" ] || fail "the package is not reproducible"
lintian --fail-on error,warning "$deb" || fail "lintian: $(lintian "$deb" 2>&1)"
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
trap 'dpkg -r mockseqs >/dev/null 2>&1; rm -rf "$work"' EXIT
[ "$(command -v mockseqs)" = /usr/bin/mockseqs ] || fail "mockseqs is not /usr/bin/mockseqs"
[ -f /usr/share/man/man1/mockseqs.1.gz ] || fail "the package has no manual page"
gzip -dc /usr/share/man/man1/mockseqs.1.gz | head -n 1 | grep -q "^\.TH MOCKSEQS 1 \"$(date -u -d "@$epoch" +%F)\" " ||
	fail "the packaged manual page is not of SOURCE_DATE_EPOCH's day"
[ -f /usr/share/doc/mockseqs/copyright ] || fail "the package has no copyright file"
[ -f /usr/share/doc/mockseqs/changelog.gz ] || fail "the package has no changelog"
[ "$(cd / && mockseqs fastq 2 12 | head -n 1)" = "@mockseqs0" ] || fail "the packaged program did not run"
[ "$(mockseqs --version)" = "mockseqs $version" ] || fail "the packaged program is another version"
[ "$(dpkg-query -W -f '${Section} ${Version}' mockseqs)" = "science $version" ] || fail "package metadata"
dpkg -r mockseqs >/dev/null || fail "dpkg -r failed"
[ ! -e /usr/bin/mockseqs ] || fail "dpkg -r left /usr/bin/mockseqs"
echo "installed, packaged, checked by lintian, ran from the PATH and removed"
