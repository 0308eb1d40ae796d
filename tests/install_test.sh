#!/bin/sh
# Installs into a temporary prefix and runs the installed program, renders the
# manual page with warnings as errors and, in CI, builds the Debian package,
# installs it, runs the program from the PATH and removes the package again.
# usage: install_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
program=$work/prefix/bin/mockseqs
page=$work/prefix/share/man/man1/mockseqs.1
[ -x "$program" ] || fail "no program at bin/mockseqs"
[ -f "$page" ] || fail "no manual page at share/man/man1/mockseqs.1"
[ "$("$program" fasta 1 1)" = "$(printf '>mockseqs0\nT')" ] || fail "fasta 1 1 gave something else"
status=0
"$program" fasta 1 >/dev/null 2>&1 || status=$?
[ $status -eq 64 ] || fail "fasta 1 gave status $status, not 64"
grep -q "\"mockseqs $version\"" "$page" || fail "the manual page does not carry version $version"

rendered=no
if command -v groff >/dev/null; then
	warnings=$(groff -man -ww -z "$page" 2>&1)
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

if [ "${CI:-}" != true ]; then
	echo "installed and ran from $work/prefix; the Debian package is tested in CI only"
	exit 0
fi
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack failed"
deb=$(ls "$work"/package/mockseqs_"$version"_*.deb)
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"
trap 'dpkg -r mockseqs >/dev/null 2>&1; rm -rf "$work"' EXIT
[ "$(command -v mockseqs)" = /usr/bin/mockseqs ] || fail "mockseqs is not /usr/bin/mockseqs"
[ -f /usr/share/man/man1/mockseqs.1 ] || fail "the package has no manual page"
[ "$(cd / && mockseqs fastq 2 12 | head -n 1)" = "@mockseqs0" ] || fail "the packaged program did not run"
[ "$(dpkg-query -W -f '${Section} ${Version}' mockseqs)" = "science $version" ] || fail "package metadata"
dpkg -r mockseqs >/dev/null || fail "dpkg -r failed"
[ ! -e /usr/bin/mockseqs ] || fail "dpkg -r left /usr/bin/mockseqs"
echo "installed, packaged, ran from the PATH and removed"
