#!/usr/bin/env python3
"""Times mockseqs against the straightforward baseline and the machine's
ceiling, into /dev/null and through a pipe, the genome's reference beside
reads of as many letters, and prints the tables.

usage: bench.py BUILD_DIR NO_RESIZE_BUILD_DIR NO_PAGES_BUILD_DIR HARDENED_BUILD_DIR NO_HELPER_BUILD_DIR [ROUNDS]

Every command of a row is run once per round, in an order shuffled anew for
each round (the builds that differ in one thing one after another), so that
the ratios compare runs made under the same conditions: a ratio is the median
of the rounds' ratios, a speed the median of the rounds' speeds."""

import glob
import hashlib
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = [
    "fasta 1000000 100",
    "fastq 1000000 100",
    "fastq 100000 1000",
    "fasta 10 10000000",
    "vcf 10 100000 10",
    "vcf 1 1000000 0",
    "sam 10 100000 100",
]
MEMORY_RUNS = ["fastq 1000 100", "fastq 10000000 100", "fasta 1 100000000"]
# alignments at the bounds of what it holds: 64 pairs a letter, every fragment
# of a chromosome at one place, and fragments of 1,000,000 letters.
SORTING_BOUNDS = ["--paired alignments 1 100000 6400000 150",
                  "--paired --insert-size 1600 --insert-sd 0 alignments 10 1600 1000000 150",
                  "--variant-rate 0 --paired --insert-size 1000000 --insert-sd 0 alignments 1 10000000 899000 150"]

build, no_resize_build, no_pages_build, hardened_build, no_helper_build = sys.argv[1:6]
rounds = int(sys.argv[6]) if len(sys.argv) > 6 else 5
MOCKSEQS = os.path.join(build, "mockseqs")
MOCKSEQS_NO_RESIZE = os.path.join(no_resize_build, "mockseqs")
MOCKSEQS_NO_PAGES = os.path.join(no_pages_build, "mockseqs")
MOCKSEQS_HARDENED = os.path.join(hardened_build, "mockseqs")
MOCKSEQS_NO_HELPER = os.path.join(no_helper_build, "mockseqs")
BASELINE = os.path.join(build, "mockseqs_baseline")
FILL = os.path.join(build, "mockseqs_fill")
CORE_RATE = os.path.join(build, "mockseqs_core_rate")
PAGES = os.path.join(build, "mockseqs_pages")
FAKETIME = next(iter(glob.glob("/usr/lib/*/faketime/libfaketime.so.1")), None)


# The generator runs on two cores (its helper thread, where it has one, on
# the second), and the reader of a pipe on a third.
ALLOWED = sorted(os.sched_getaffinity(0))
GENERATOR_CORES = {ALLOWED[-1], ALLOWED[-3] if len(ALLOWED) > 2 else ALLOWED[0]}
READER_CORE = ALLOWED[-2] if len(ALLOWED) > 1 else ALLOWED[-1]


def timed(commands):
    """Runs a pipeline (a list of argument lists) into /dev/null, its first
    command on the generator's cores and its second on the reader's, and
    returns the seconds from the first start to the last end."""
    null = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter()
    pids, read_end = [], None
    for i, command in enumerate(commands):
        actions = []
        if read_end is not None:
            actions.append((os.POSIX_SPAWN_DUP2, read_end, 0))
        if i == len(commands) - 1:
            actions.append((os.POSIX_SPAWN_DUP2, null, 1))
            next_read = None
        else:
            next_read, write_end = os.pipe()
            actions.append((os.POSIX_SPAWN_DUP2, write_end, 1))
            actions.append((os.POSIX_SPAWN_CLOSE, next_read))
        executable = shutil.which(command[0])
        # A spawned process keeps the affinity its parent has at the time.
        os.sched_setaffinity(0, GENERATOR_CORES if i == 0 else {READER_CORE})
        pids.append(os.posix_spawn(executable, command, os.environ, file_actions=actions))
        os.sched_setaffinity(0, ALLOWED)
        if read_end is not None:
            os.close(read_end)
        if next_read is not None:
            os.close(write_end)
        read_end = next_read
    for pid in pids:
        _, status = os.waitpid(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            raise SystemExit(f"{commands} failed with {os.waitstatus_to_exitcode(status)}")
    seconds = time.perf_counter() - start
    os.close(null)
    return seconds


def peak_memory(command, through_pipe=False):
    """The command's peak memory (max RSS) in KiB, from GNU time, which starts
    it from a small process of its own, writing into /dev/null or a pipe that
    is read to the end; None where GNU time is missing."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    with open(os.devnull, "wb") as null:
        timed_command = ["/usr/bin/time", "-f", "%M", *command]
        with subprocess.Popen(timed_command, stdout=subprocess.PIPE if through_pipe else null,
                              stderr=subprocess.PIPE) as p:
            if through_pipe:
                for _ in iter(lambda: p.stdout.read(1 << 20), b""):
                    pass
            err = p.stderr.read()
        if p.returncode != 0:
            raise SystemExit(f"{command} failed with {p.returncode}")
    return int(err.decode().strip().split("\n")[-1])


def kib(value):
    return "n/a" if value is None else f"{value:,}"


def digest(command, env=None):
    h, size = hashlib.sha256(), 0
    with subprocess.Popen(command, stdout=subprocess.PIPE, env=env) as p:
        for chunk in iter(lambda: p.stdout.read(1 << 20), b""):
            h.update(chunk)
            size += len(chunk)
    return h.hexdigest(), size


def same_bytes(arguments):
    """Checks that mockseqs and the baseline write the same bytes; returns the size."""
    env = None
    if FAKETIME:
        env = dict(os.environ, TZ="UTC", LD_PRELOAD=FAKETIME, FAKETIME="2024-01-01 00:00:00")
    for _ in range(3):
        ours = digest([MOCKSEQS, *arguments], env)
        theirs = digest([BASELINE, *arguments], env)
        if ours == theirs:
            return ours[1]
    raise SystemExit(f"mockseqs and the baseline differ for {' '.join(arguments)}")


def mb_per_s(size, seconds):
    return size / seconds / 1e6


def main():
    print(f"Machine: {platform.machine()}, {os.cpu_count()} cores, {cpu_model()}; {rounds} rounds, medians; "
          f"generators on cores {', '.join(map(str, sorted(GENERATOR_CORES)))}, pipe readers on core {READER_CORE}.")
    null_rows, pipe_rows = [], []
    for run in RUNS:
        arguments = run.split()
        size = same_bytes(arguments)
        cat = ["cat"]
        commands = {
            "ours": [[MOCKSEQS, *arguments]],
            "hardened": [[MOCKSEQS_HARDENED, *arguments]],
            "baseline": [[BASELINE, *arguments]],
            "fill": [[FILL, str(size)]],
            "ours pipe": [[MOCKSEQS, *arguments], cat],
            "baseline pipe": [[BASELINE, *arguments], cat],
            "no helper pipe": [[MOCKSEQS_NO_HELPER, *arguments], cat],
            "no resize pipe": [[MOCKSEQS_NO_RESIZE, *arguments], cat],
            "no pages pipe": [[MOCKSEQS_NO_PAGES, *arguments], cat],
            "head pipe": [["head", "-c", str(size), "/dev/zero"], cat],
            "fill pipe": [[FILL, str(size), "pipe"], cat],
            "pages pipe": [[PAGES, str(size)], cat],
        }
        # The builds that differ in one thing run one after another, so that what
        # that thing gains is measured under the same conditions.
        groups = [["ours", "hardened", "ours pipe", "no helper pipe", "no pages pipe", "no resize pipe"]]
        groups += [[name] for name in commands if not any(name in group for group in groups)]
        seconds = {name: [] for name in commands}
        for r in range(rounds):
            # Each round runs the commands in another order (the same from run to
            # run), so that none always follows the same one.
            order = random.Random(r)
            order.shuffle(groups)
            for group in groups:
                for name in group[r % len(group):] + group[:r % len(group)]:
                    seconds[name].append(timed(commands[name]))
        median = {name: statistics.median(values) for name, values in seconds.items()}

        def speed(name):
            """MB/s and ns a byte, from the median time."""
            return f"{mb_per_s(size, median[name]):,.0f} ({median[name] / size * 1e9:.2f})"

        def ratio(slower, faster):
            """The median over the rounds of one round's speed ratio."""
            return statistics.median(a / b for a, b in zip(seconds[slower], seconds[faster]))

        null_rows.append(f"| `{run}` | {size:,} | {speed('ours')} | {speed('baseline')} "
                         f"| {ratio('baseline', 'ours'):.1f} | {speed('fill')} "
                         f"| {kib(peak_memory([MOCKSEQS, *arguments]))} ({kib(peak_memory([BASELINE, *arguments]))}) "
                         f"| {speed('hardened')} | {ratio('hardened', 'ours'):.2f} |")
        pipe_rows.append(f"| `{run}` | {speed('ours pipe')} | {speed('baseline pipe')} "
                         f"| {ratio('baseline pipe', 'ours pipe'):.1f} | {ratio('ours', 'ours pipe'):.2f} "
                         f"| {speed('head pipe')} "
                         f"| {ratio('head pipe', 'ours pipe'):.2f} | {speed('fill pipe')} "
                         f"| {ratio('fill pipe', 'ours pipe'):.2f} | {speed('pages pipe')} "
                         f"| {ratio('pages pipe', 'ours pipe'):.2f} | {speed('no helper pipe')} "
                         f"| {ratio('no helper pipe', 'ours pipe'):.2f} | {speed('no resize pipe')} "
                         f"| {ratio('no resize pipe', 'ours pipe'):.2f} | {speed('no pages pipe')} "
                         f"| {ratio('no pages pipe', 'ours pipe'):.2f} |")
        print(f"{run}: done", file=sys.stderr, flush=True)
    print()
    print("Into /dev/null, MB/s (ns a byte):")
    print()
    print("| run | bytes | mockseqs | baseline | × baseline | plain write | max RSS KiB (baseline) "
          "| with the package's hardening | × that |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    print("\n".join(null_rows))
    print()
    print("Through a pipe into `cat`, MB/s (ns a byte):")
    print()
    print("| run | mockseqs | baseline | × baseline | through a pipe / into /dev/null "
          "| head -c N /dev/zero \\| cat | × head | plain write | × plain write "
          "| fresh pages handed over | × that "
          "| without the helper | × that | without pipe resize | × that | without page handover | × that |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    print("\n".join(pipe_rows))
    print()
    print("| memory run | max RSS KiB → /dev/null | → pipe |")
    print("|---|---:|---:|")
    for run in MEMORY_RUNS:
        command = [MOCKSEQS, *run.split()]
        print(f"| `{run}` | {kib(peak_memory(command))} | {kib(peak_memory(command, through_pipe=True))} |")
    genome_family()
    # Every time above includes starting and ending the processes, which on a
    # run of a few milliseconds is a large part of it.
    true = [shutil.which("true")]
    alone = statistics.median(timed([true]) for _ in range(3 * rounds))
    piped = statistics.median(timed([true, ["cat"]]) for _ in range(3 * rounds))
    print()
    print(f"Starting and ending a process, timed the same way: `true` {alone * 1e3:.2f} ms, "
          f"`true | cat` {piped * 1e3:.2f} ms.")


def genome_family():
    """The genome's reference beside reads of as many letters, into /dev/null,
    in paired rounds (both in each round, the order alternating), and the peak
    memory of large genomes."""
    letters = 10 * 10000000
    runs = {"reference": ["reference", "10", "10000000"], "fasta": ["fasta", "10", "10000000"]}
    sizes = {name: digest([MOCKSEQS, *arguments])[1] for name, arguments in runs.items()}
    seconds = {name: [] for name in runs}
    for r in range(rounds):
        for name in (["fasta", "reference"] if r % 2 == 0 else ["reference", "fasta"]):
            seconds[name].append(timed([[MOCKSEQS, *runs[name]]]))
    print()
    print("The genome family into /dev/null, beside reads of as many letters:")
    print()
    print("| run | bytes | MB/s | million letters/s |")
    print("|---|---:|---:|---:|")
    for name in ("reference", "fasta"):
        median = statistics.median(seconds[name])
        print(f"| `{' '.join(runs[name])}` | {sizes[name]:,} | {mb_per_s(sizes[name], median):,.0f} "
              f"| {letters / median / 1e6:,.0f} |")
    ratio = statistics.median(f / g for f, g in zip(seconds["fasta"], seconds["reference"]))
    print()
    print(f"fasta time / reference time, the median of the rounds' ratios: {ratio:.2f}"
          f"{'' if ratio >= 1 else ' (the reference is the slower)'}.")
    print()
    print("| genome run | max RSS KiB → /dev/null |")
    print("|---|---:|")
    for run in ("reference 24 100000000", "variants 24 100000000 10", "--paired reads 24 100000000 1000000 150",
                "--paired reads 1 10000 1000 150", *SORTING_BOUNDS):
        print(f"| `{run}` | {kib(peak_memory([MOCKSEQS, *run.split()]))} |")
    long_fragments()
    reads_beside_wgsim()
    reads_beside_wgsim_by_spell()
    reads_on_a_file()
    library_options()
    threads()
    mates_in_one_run()
    reads_beside_dwgsim()
    alignments_beside_art_and_mason()
    a_30x_set()


def long_fragments():
    """The same pairs from fragments of 300 and of 100,000 letters at the
    densest sites, into /dev/null, in paired rounds (the order alternating):
    a fragment takes the time of its reads, not of its length."""
    runs = {(pairs, insert): ["--variant-rate", "0.05", "--paired", "--insert-size", insert, "--insert-sd", "0", "reads",
                              "1", "10000000", pairs, "150"]
            for pairs in ("10000", "100000") for insert in ("300", "100000")}
    seconds = {name: [] for name in runs}
    for r in range(3 * rounds):
        for pairs in ("10000", "100000"):
            for insert in (("300", "100000") if r % 2 == 0 else ("100000", "300")):
                seconds[(pairs, insert)].append(timed([[MOCKSEQS, *runs[(pairs, insert)]]]))
    print()
    print("Long fragments: the same pairs of 150 letters from inserts of 300 and of 100,000 letters, into /dev/null:")
    print()
    print("| run | s | × insert 300 |")
    print("|---|---:|---:|")
    for (pairs, insert), arguments in runs.items():
        ratio = statistics.median(b / a for a, b in zip(seconds[(pairs, "300")], seconds[(pairs, insert)]))
        print(f"| `{' '.join(arguments)}` | {statistics.median(seconds[(pairs, insert)]):.3f} | {ratio:.2f} |")


KLEBSIELLA = "/usr/share/doc/kleborate/examples/data/Klebs_HS11286.fna.xz"


def peak_anonymous_memory(command):
    """The command's peak anonymous memory (RssAnon, which leaves out the
    pages of a mapped file) in KiB, sampled every 5 ms, writing into /dev/null."""
    peak = 0
    with open(os.devnull, "wb") as null, subprocess.Popen(command, stdout=null) as p:
        while p.poll() is None:
            try:
                with open(f"/proc/{p.pid}/status") as f:
                    for line in f:
                        if line.startswith("RssAnon:"):
                            peak = max(peak, int(line.split()[1]))
            except OSError:
                pass
            time.sleep(0.005)
    return peak


def reads_on_a_file():
    """reads on Debian's Klebsiella genome (kleborate-examples) with
    --reference, beside reads of the built-in genome of as many letters and
    beside wgsim on the same file: 200,000 pairs of 150 into files, R1 and R2
    (mockseqs in two runs, and in one with --mate2), one core each; and the anonymous memory of reads
    and alignments from a reference of 1 Gb."""
    wgsim = shutil.which("wgsim")
    if not os.path.exists(KLEBSIELLA):
        print()
        print("kleborate-examples is not installed: reads on a file are not timed.")
        return
    import lzma
    pairs = 200000
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        genome = os.path.join(work, "kleb.fa")
        with lzma.open(KLEBSIELLA) as source, open(genome, "wb") as f:
            data = source.read()
            f.write(data)
        subprocess.run(["samtools", "faidx", genome], check=False)
        letters = sum(len(line) for line in data.split(b"\n") if line and not line.startswith(b">"))
        def mates(*options):
            return [([MOCKSEQS, *options, "--mate", str(m)] + shape, os.path.join(work, f"R{m}.fq")) for m in (1, 2)]
        shape = ["reads", str(pairs), "150"]
        commands = {"--reference": mates("--reference", genome),
                    "--reference, one run with --mate2": [([MOCKSEQS, "--reference", genome, "--paired", "--mate2",
                                                            os.path.join(work, "R2.fq"), *shape],
                                                           os.path.join(work, "R1.fq"))]}
        shape_built_in = ["reads", "1", str(letters), str(pairs), "150"]
        commands["built-in"] = [([MOCKSEQS, "--mate", str(m), *shape_built_in], os.path.join(work, f"R{m}.fq"))
                                for m in (1, 2)]
        if wgsim is not None:
            commands["wgsim"] = [([wgsim, "-N", str(pairs), "-1", "150", "-2", "150", "-d", "300", "-s", "30", "-e", "0.001",
                                   "-r", "0.001", "-R", "0.1", "-S", "1", genome, os.path.join(work, "w1.fq"),
                                   os.path.join(work, "w2.fq")], os.devnull)]
        seconds = {name: [] for name in commands}
        for r in range(rounds):
            for name in (list(commands) if r % 2 == 0 else list(reversed(commands))):
                seconds[name].append(into_files(commands[name]))
        print()
        print(f"reads on a file: {pairs:,} pairs of 150 from Klebsiella pneumoniae HS11286 ({letters:,} letters), "
              "R1 and R2 into files:")
        print()
        beside_wgsim = "wgsim" in commands
        print("| run | s | pairs/s | × that of --reference (range) |" + (" × wgsim (range) |" if beside_wgsim else "")
              + " cores |")
        print("|---|---:|---:|---:|" + ("---:|" if beside_wgsim else "") + "---:|")
        for name in commands:
            median = statistics.median(seconds[name])
            print(f"| {name} | {median:.3f} | {pairs / median:,.0f} | {paired_ratio(seconds, name, '--reference')} |"
                  + (f" {paired_ratio(seconds, 'wgsim', name)} |" if beside_wgsim else "") + f" {os.cpu_count()} |")

        # A reference of 1 Gb: the genome again and again under names of their own.
        big = os.path.join(work, "big.fa")
        with open(big, "wb") as f:
            copy = 0
            while f.tell() < 1000000000:
                f.write(data.replace(b">", b">copy%d_" % copy))
                copy += 1
        print()
        print("| from a reference of 1 Gb, no .fai | peak RssAnon KiB |")
        print("|---|---:|")
        for run in (["--paired", "reads", "1000000", "150"], ["--paired", "alignments", "1000000", "150"]):
            print(f"| `{' '.join(run)}` | {peak_anonymous_memory([MOCKSEQS, '--reference', big, *run]):,} |")


# Programs compared on one core each run on this one.
ONE_CORE = ALLOWED[-1]


def write_genome_of_10_mb(path):
    """The built-in genome of one chromosome of 10 Mb, as a FASTA file for the simulators beside mockseqs."""
    with open(path, "wb") as f:
        subprocess.run([MOCKSEQS, "reference", "1", "10000000"], stdout=f, check=True)


def into_files(commands):
    """Runs each command (arguments, file) in turn on ONE_CORE, its standard
    output into its file, and returns the seconds they took together. The
    files of an earlier round (its file, and FASTQ files it names) are
    removed first, so that their freeing is not timed."""
    for arguments, path in commands:
        for old in [path, *(a for a in arguments if a.endswith(".fq"))]:
            if old != os.devnull and os.path.exists(old):
                os.remove(old)
    start = time.perf_counter()
    for arguments, path in commands:
        with open(path, "wb") as out:
            subprocess.run(arguments, stdout=out, stderr=subprocess.DEVNULL, check=True,
                           preexec_fn=lambda: os.sched_setaffinity(0, {ONE_CORE}))
    return time.perf_counter() - start


def paired_ratio(seconds, slower, faster):
    """The median and the range of the rounds' ratios of slower's time over faster's."""
    ratios = sorted(s / f for s, f in zip(seconds[slower], seconds[faster]))
    return f"{statistics.median(ratios):.2f} ({ratios[0]:.2f} to {ratios[-1]:.2f})"


def wgsim_pairs(wgsim, genome, work, pairs):
    """wgsim's run of pairs of 150 letters from genome into r1.fq and r2.fq in work."""
    return [([wgsim, "-N", str(pairs), "-1", "150", "-2", "150", genome, os.path.join(work, "r1.fq"),
              os.path.join(work, "r2.fq")], os.devnull)]


def reads_beside_wgsim():
    """reads beside wgsim (one core each): 1,000,000 pairs of 150 letters from
    the built-in genome of 10 Mb, interleaved, as R1 and R2 (--mate 1 and 2,
    two runs; --mate2, one run), and 2,000,000 single reads of as many
    letters, each beside wgsim's 1,000,000 pairs from the same genome written
    by `reference`, all into files; wgsim and mockseqs alternate, in paired
    rounds."""
    wgsim = shutil.which("wgsim")
    if wgsim is None:
        print()
        print("wgsim is not installed (Debian's samtools package): reads are not timed beside it.")
        return
    pairs = 1000000
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        genome = os.path.join(work, "ref.fa")
        write_genome_of_10_mb(genome)
        shape = ["1", "10000000", str(pairs), "150"]
        commands = {
            "wgsim": wgsim_pairs(wgsim, genome, work, pairs),
            "--paired reads": [([MOCKSEQS, "--paired", "reads", *shape], os.path.join(work, "pairs.fq"))],
            "--mate 1, --mate 2": [([MOCKSEQS, "--mate", str(m), "reads", *shape], os.path.join(work, f"R{m}.fq"))
                                   for m in (1, 2)],
            "--paired --mate2 R2.fq (one run)": [([MOCKSEQS, "--paired", "--mate2", os.path.join(work, "R2.fq"),
                                                   "reads", *shape], os.path.join(work, "R1.fq"))],
            "reads (2,000,000 single)": [([MOCKSEQS, "reads", "1", "10000000", str(2 * pairs), "150"],
                                          os.path.join(work, "single.fq"))],
        }
        seconds = {name: [] for name in commands}
        for r in range(rounds):
            for name in (list(commands) if r % 2 == 0 else list(reversed(commands))):
                seconds[name].append(into_files(commands[name]))
    print()
    print(f"reads beside wgsim (one core each, core {ONE_CORE} of {os.cpu_count()}): {pairs:,} pairs of 150 letters "
          f"from a genome of 10 Mb, or twice as many single reads, into files; wgsim takes "
          f"{statistics.median(seconds['wgsim']):.2f} s:")
    print()
    print("| run | s | × wgsim: median of the rounds' ratios (range) | cores |")
    print("|---|---:|---:|---:|")
    for name in list(commands)[1:]:
        print(f"| `{name}` | {statistics.median(seconds[name]):.3f} | {paired_ratio(seconds, 'wgsim', name)} "
              f"| {os.cpu_count()} |")


def core_rate():
    """The rate ONE_CORE gives now, from mockseqs_core_rate."""
    result = subprocess.run([CORE_RATE], capture_output=True, text=True, check=True,
                            preexec_fn=lambda: os.sched_setaffinity(0, {ONE_CORE}))
    return float(result.stdout)


def reads_beside_wgsim_by_spell():
    """reads beside wgsim in the fast and the slow spells of a core shared with
    other work: each run, of about a second, is told to a spell by the core's
    rate just before and just after it (mockseqs_core_rate), both above or
    both below the middle of the rates seen. wgsim makes 100,000 pairs, and
    its time for 1,000,000 is taken as its start (its time for one pair) once
    and ten times the rest; reads makes 1,000,000 pairs and 2,000,000 single
    reads of 150 from 10 Mb; all into files, on one core, in turn."""
    wgsim = shutil.which("wgsim")
    if wgsim is None or not os.path.exists(CORE_RATE):
        print()
        print("wgsim or mockseqs_core_rate is missing: reads are not timed beside wgsim by spell.")
        return
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        genome = os.path.join(work, "ref.fa")
        write_genome_of_10_mb(genome)
        start = statistics.median(into_files(wgsim_pairs(wgsim, genome, work, 1)) for _ in range(5))
        commands = {
            "wgsim": wgsim_pairs(wgsim, genome, work, 100000),
            "--paired reads": [([MOCKSEQS, "--paired", "reads", "1", "10000000", "1000000", "150"],
                                os.path.join(work, "pairs.fq"))],
            "reads (2,000,000 single)": [([MOCKSEQS, "reads", "1", "10000000", "2000000", "150"],
                                          os.path.join(work, "single.fq"))],
        }
        runs = {name: [] for name in commands}
        for r in range(8 * rounds):
            for name in (list(commands) if r % 2 == 0 else list(reversed(commands))):
                before = core_rate()
                seconds = into_files(commands[name])
                runs[name].append((seconds, before, core_rate()))
    rates = sorted(rate for name in runs for _, before, after in runs[name] for rate in (before, after))
    middle = (rates[len(rates) // 10] + rates[len(rates) * 9 // 10]) / 2
    # The times of each run in each spell: both rates above the middle, or both below.
    in_spell = {(name, spell): [t for t, before, after in runs[name]
                                if (before > middle and after > middle if spell == "fast" else
                                    before < middle and after < middle)]
                for name in runs for spell in ("fast", "slow")}
    median = {key: statistics.median(times) if times else None for key, times in in_spell.items()}
    print()
    print(f"reads beside wgsim by the core's spells (core {ONE_CORE}; rates {rates[0]:.1f} to {rates[-1]:.1f} "
          f"billion additions a second, the middle {middle:.1f}; {8 * rounds} rounds; wgsim's start {start:.2f} s):")
    print()
    print("| run | s, fast spells (runs) | s, slow spells (runs) | × wgsim, fast | × wgsim, slow |")
    print("|---|---:|---:|---:|---:|")
    for name in commands:
        cells, ratios = [], []
        for spell in ("fast", "slow"):
            m, w = median[(name, spell)], median[("wgsim", spell)]
            cells.append(f"{m:.3f} ({len(in_spell[(name, spell)])})" if m is not None else "– (0)")
            ratios.append(f"{(start + 10 * (w - start)) / m:.2f}" if name != "wgsim" and m and w else "")
        label = f"`{name}` (100,000 pairs)" if name == "wgsim" else f"`{name}`"
        print(f"| {label} | {cells[0]} | {cells[1]} | {ratios[0]} | {ratios[1]} |")


def mates_in_one_run():
    """R1 and R2 of the same pairs in two runs (--mate 1, --mate 2), in one
    (--paired --mate2) and interleaved in one (--paired), into /dev/null and
    into files, in paired rounds (the order alternating)."""
    pairs = 1000000
    shape = ["reads", "1", "10000000", str(pairs), "150"]
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        def commands(r1, r2):
            return {
                "--mate 1, --mate 2 (two runs)": [([MOCKSEQS, "--mate", "1", *shape], r1),
                                                  ([MOCKSEQS, "--mate", "2", *shape], r2)],
                "--paired --mate2 FILE": [([MOCKSEQS, "--paired", "--mate2", r2, *shape], r1)],
                "--paired (interleaved)": [([MOCKSEQS, "--paired", *shape], r1)],
            }
        places = {"/dev/null": commands(os.devnull, os.devnull),
                  "files": commands(os.path.join(work, "R1.fq"), os.path.join(work, "R2.fq"))}
        seconds = {(place, name): [] for place in places for name in places[place]}
        for r in range(3 * rounds):
            for place, runs in places.items():
                for name in (list(runs) if r % 2 == 0 else list(reversed(runs))):
                    seconds[(place, name)].append(into_files(runs[name]))
    print()
    print(f"R1 and R2 of {pairs:,} pairs of 150 letters from a genome of 10 Mb, in {3 * rounds} paired rounds:")
    print()
    print("| run | → /dev/null s | two runs' time / this time | → files s | two runs' time / this time |")
    print("|---|---:|---:|---:|---:|")
    for name in places["files"]:
        row = f"| `{name}` "
        for place in places:
            two = seconds[(place, "--mate 1, --mate 2 (two runs)")]
            ratio = statistics.median(t / o for t, o in zip(two, seconds[(place, name)]))
            row += f"| {statistics.median(seconds[(place, name)]):.3f} | {ratio:.2f} "
        print(row + "|")


def reads_beside_dwgsim():
    """reads beside dwgsim on the same
    genome of 10 Mb, written as a FASTA file, the same number of reads of 150
    letters written to files: mockseqs writes R1 and R2 in two runs, dwgsim
    its files (compressed) in one, with no random reads and its default
    mutations."""
    dwgsim = shutil.which("dwgsim")
    if dwgsim is None:
        print()
        print("dwgsim is not installed: reads are not timed beside it.")
        return
    pairs = 50000
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        genome = os.path.join(work, "genome.fa")
        write_genome_of_10_mb(genome)
        shape = ["reads", "1", "10000000", str(pairs), "150"]
        commands = {
            "mockseqs pairs": [([MOCKSEQS, "--mate", str(m), *shape], os.path.join(work, f"R{m}.fq")) for m in (1, 2)],
            "dwgsim pairs": [([dwgsim, "-N", str(pairs), "-1", "150", "-2", "150", "-d", "300", "-s", "30", "-e", "0.001",
                               "-E", "0.001", "-y", "0", "-z", "1", genome, os.path.join(work, "pairs")], os.devnull)],
            "mockseqs single": [([MOCKSEQS, *shape], os.path.join(work, "single.fq"))],
            "dwgsim single": [([dwgsim, "-N", str(pairs), "-1", "150", "-2", "0", "-e", "0.001", "-y", "0", "-z", "1",
                                genome, os.path.join(work, "single")], os.devnull)],
        }
        seconds = {name: [] for name in commands}
        for r in range(rounds):
            for name in (list(commands) if r % 2 == 0 else list(reversed(commands))):
                seconds[name].append(into_files(commands[name]))
    print()
    print(f"reads beside dwgsim, {pairs:,} reads or pairs of 150 letters from a genome of 10 Mb, into files:")
    print()
    print("| run | mockseqs s | reads/s | dwgsim s | reads/s | × dwgsim |")
    print("|---|---:|---:|---:|---:|---:|")
    for kind in ("pairs", "single"):
        ours, theirs = statistics.median(seconds[f"mockseqs {kind}"]), statistics.median(seconds[f"dwgsim {kind}"])
        ratio = statistics.median(t / o for o, t in zip(seconds[f"mockseqs {kind}"], seconds[f"dwgsim {kind}"]))
        print(f"| {kind} | {ours:.3f} | {pairs / ours:,.0f} | {theirs:.2f} | {pairs / theirs:,.0f} | {ratio:,.0f} |")


def alignments_beside_art_and_mason():
    """alignments beside the true alignments of ART (art_illumina -sam) and
    mason (mason_simulator -oa), and beside reads with the same options, on a
    genome of 10 Mb: the same number of reads or pairs of 150 letters, each
    writing its SAM (and ART and mason their FASTQ too) into files."""
    art = shutil.which("art_illumina")
    mason = shutil.which("mason_simulator") or next(iter(glob.glob("/usr/lib/seqan/bin/mason_simulator")), None)
    pairs = 50000
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        genome = os.path.join(work, "genome.fa")
        write_genome_of_10_mb(genome)
        out = lambda name: os.path.join(work, name)
        commands = {}
        for kind, options in (("pairs", ["--paired"]), ("single", [])):
            shape = [*options, "1", "10000000", str(pairs), "150"]
            commands[f"alignments {kind}"] = [([MOCKSEQS, *options, "alignments", *shape[len(options):]], out("a.sam"))]
            commands[f"reads {kind}"] = [([MOCKSEQS, *options, "reads", *shape[len(options):]], out("r.fq"))]
            coverage = pairs * 150 * (2 if kind == "pairs" else 1) / 10000000
            if art:
                commands[f"ART {kind}"] = [([art, "-ss", "HS25", "-sam", "-i", genome, *(["-p", "-m", "300", "-s", "30"] if
                                            kind == "pairs" else []), "-l", "150", "-f", str(coverage), "-rs", "1",
                                            "-o", out("art")], os.devnull)]
            if mason:
                commands[f"mason {kind}"] = [([mason, "-ir", genome, "-n", str(pairs), "-o", out("m1.fq"),
                                              *(["-or", out("m2.fq")] if kind == "pairs" else []), "-oa", out("m.sam"),
                                              "--illumina-read-length", "150", "--fragment-mean-size", "300",
                                              "--fragment-size-std-dev", "30", "--seed", "1"], os.devnull)]
        seconds = {name: [] for name in commands}
        for r in range(rounds):
            for name in (list(commands) if r % 2 == 0 else list(reversed(commands))):
                seconds[name].append(into_files(commands[name]))
    print()
    print(f"alignments beside ART's and mason's true SAM, {pairs:,} reads or pairs of 150 letters from a genome of "
          "10 Mb, into files:")
    print()
    print("| run | alignments s | × ART | × mason | reads s | reads time / alignments time |")
    print("|---|---:|---:|---:|---:|---:|")
    for kind in ("pairs", "single"):
        ours = seconds[f"alignments {kind}"]

        def ratio(name):
            if name not in seconds:
                return "n/a"
            return f"{statistics.median(t / o for o, t in zip(ours, seconds[name])):,.1f}"
        print(f"| {kind} | {statistics.median(ours):.3f} | {ratio(f'ART {kind}')} | {ratio(f'mason {kind}')} "
              f"| {statistics.median(seconds[f'reads {kind}']):.3f} | {ratio(f'reads {kind}')} |")


def a_30x_set():
    """The whole of a 30x dataset on a genome of 10 Mb, step by step: each
    step's time and peak memory, into files."""
    steps = [["reference", "1", "10000000"], ["variants", "1", "10000000", "1"],
             ["--paired", "reads", "1", "10000000", "1000000", "150"],
             ["--paired", "alignments", "1", "10000000", "1000000", "150"]]
    print()
    print("A 30x set on a genome of 10 Mb (1,000,000 pairs of 150 letters), into files:")
    print()
    print("| step | s | max RSS KiB | bytes |")
    print("|---|---:|---:|---:|")
    with tempfile.TemporaryDirectory(prefix="mockseqs-bench-") as work:
        for step in steps:
            path = os.path.join(work, "out")
            took = statistics.median(into_files([([MOCKSEQS, *step], path)]) for _ in range(3))
            size = os.path.getsize(path)
            memory = None
            if os.access("/usr/bin/time", os.X_OK):
                with open(path, "wb") as f:
                    done = subprocess.run(["/usr/bin/time", "-f", "%M", MOCKSEQS, *step], stdout=f,
                                          stderr=subprocess.PIPE, check=True)
                memory = int(done.stderr.decode().strip().split("\n")[-1])
            print(f"| `{' '.join(step)}` | {took:.2f} | {kib(memory)} | {size:,} |")


def library_options():
    """reads with each of the library's options and with all of them at once,
    beside plain reads of the same shape, into /dev/null: 1,000,000 pairs
    of 150 on 10 Mb, paired rounds on one core; and their memory."""
    shape = ["--paired", "reads", "1", "10000000", "1000000", "150"]
    runs = {
        "plain": [],
        "--adapters truseq": ["--adapters", "truseq"],
        "--duplicates 0.2": ["--duplicates", "0.2"],
        "--n-rate 0.01": ["--n-rate", "0.01"],
        "--quality-bins 8": ["--quality-bins", "8"],
        "--indel-error-rate 0.001": ["--indel-error-rate", "0.001"],
        "all five": ["--adapters", "truseq", "--duplicates", "0.2", "--n-rate", "0.01", "--quality-bins", "8",
                     "--indel-error-rate", "0.001"],
    }
    core = {ALLOWED[-1]}
    seconds = {name: [] for name in runs}
    for r in range(rounds):
        for name in (list(runs) if r % 2 == 0 else list(reversed(runs))):
            os.sched_setaffinity(0, core)
            start = time.perf_counter()
            subprocess.run([MOCKSEQS, *runs[name], *shape], stdout=subprocess.DEVNULL, check=True)
            seconds[name].append(time.perf_counter() - start)
            os.sched_setaffinity(0, ALLOWED)
    print()
    print(f"The library's options: `{' '.join(shape)}` into /dev/null, one core, {rounds} paired rounds:")
    print()
    print("| options | s | speed × plain (median, range) | max RSS KiB |")
    print("|---|---:|---:|---:|")
    for name, options in runs.items():
        ratios = [p / t for p, t in zip(seconds["plain"], seconds[name])]
        print(f"| {name} | {statistics.median(seconds[name]):.3f} | {statistics.median(ratios):.2f} "
              f"({min(ratios):.2f} to {max(ratios):.2f}) | {kib(peak_memory([MOCKSEQS, *options, *shape]))} |")


def threads():
    """reads and alignments at --threads 1, 2, 4 and 8, into /dev/null and
    through a pipe into cat, with the cores the machine allows beside each."""
    runs = {"reads": ["--paired", "reads", "24", "100000000", "2000000", "150"],
            "alignments": ["--paired", "alignments", "24", "100000000", "2000000", "150"]}
    cores = len(ALLOWED)
    print()
    print(f"Threads: `--threads N` beside `--threads 1`, {rounds} paired rounds, on a machine that allows {cores} cores:")
    print()
    print("| run | N | → /dev/null s | × 1 thread | → cat s | × 1 thread | max RSS KiB | cores |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for name, shape in runs.items():
        seconds = {}
        for n in (1, 2, 4, 8):
            for place in ("null", "cat"):
                seconds[(n, place)] = []
        for r in range(rounds):
            order = [1, 2, 4, 8] if r % 2 == 0 else [8, 4, 2, 1]
            for n in order:
                command = [MOCKSEQS, "--threads", str(n), *shape]
                for place in ("null", "cat"):
                    start = time.perf_counter()
                    if place == "null":
                        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
                    else:
                        writer = subprocess.Popen(command, stdout=subprocess.PIPE)
                        subprocess.run(["cat"], stdin=writer.stdout, stdout=subprocess.DEVNULL, check=True)
                        writer.stdout.close()
                        if writer.wait() != 0:
                            raise SystemExit(f"{command} failed")
                    seconds[(n, place)].append(time.perf_counter() - start)
        for n in (1, 2, 4, 8):
            row = [f"| {name} | {n} "]
            for place in ("null", "cat"):
                ratios = [o / t for o, t in zip(seconds[(1, place)], seconds[(n, place)])]
                row.append(f"| {statistics.median(seconds[(n, place)]):.2f} | {statistics.median(ratios):.2f} ")
            memory = peak_memory([MOCKSEQS, "--threads", str(n), *shape])
            print("".join(row) + f"| {kib(memory)} | {cores} |")


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown processor"


main()
