// Opening a FASTA: what kind of file it is, the pass over a plain file's
// bytes and its mapping, and the .fai beside it checked; closing it.
#include "reference/reference_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "reference/bgzf_letters.hpp"
#include "reference/fai_check.hpp"
#include "reference/fasta_scan.hpp"
#include "reference/names.hpp"

namespace {

// Turns a path into an opened reference_file or an error. open_reference empties the object, then
// open_file refuses what is not a regular file, reads the first bytes and branches on them: plain
// text is mapped and scanned, BGZF goes to open_bgzf where the build reads it, and other
// compressions end in a message. check_fai runs only once that has succeeded, and the divisors are
// made last. When opening or checking fails, close_reference releases whatever had been set by
// then.
bool cannot_read(reference_error& error, const std::string& shown) {
    return reference_failure(error, EX_NOINPUT, shown, std::string("read error: ") + std::strerror(errno));
}

// The first bytes of a compressed file: gzip (and BGZF, gzip with a 'BC'
// field of its own), xz, bzip2 and zstd.
enum file_kind { PLAIN, GZIP, BGZF_KIND, XZ, BZIP2, ZSTD };

// Only the first n bytes of head count. Each test compares n with its own length first, so a
// one-byte file falls through to PLAIN.
file_kind kind_of(const unsigned char* head, std::size_t n) {
    auto starts = [&](const char* magic, std::size_t length) { return n >= length && std::memcmp(head, magic, length) == 0; };
    if (starts("\x1f\x8b", 2)) {
        // Bit 4 of byte 3 says that an extra field follows; bytes 10 and 11 hold its length, low
        // byte first. BGZF needs at least 6 there: 'B', 'C', the length 2 as two bytes, and two
        // bytes of payload.
        const bool bgzf = n >= 16 && (head[3] & 4) && head[10] + 256 * head[11] >= 6 && head[12] == 'B' &&
                          head[13] == 'C' && head[14] == 2 && head[15] == 0;
        return bgzf ? BGZF_KIND : GZIP;
    }
    // The literal is split because 7 is a hex digit and would otherwise join the \xfd escape. The
    // length is passed since the magic ends in a zero byte.
    if (starts("\xfd" "7zXZ\0", 6)) return XZ;
    if (starts("BZh", 3)) return BZIP2;
    if (starts("\x28\xb5\x2f\xfd", 4)) return ZSTD;
    return PLAIN;
}

bool compressed(reference_error& error, const std::string& shown, file_kind kind) {
    std::string what;
    if (kind == GZIP) what = "compressed with gzip; bgzip it (or decompress it)";
    if (kind == BGZF_KIND) what = "compressed with BGZF, which this build does not read; decompress it (bgzip -d)";
    if (kind == XZ) what = "compressed with xz; decompress it (xz -d)";
    if (kind == BZIP2) what = "compressed with bzip2; decompress it (bzip2 -d)";
    if (kind == ZSTD) what = "compressed with zstd; decompress it (zstd -d)";
    return reference_failure(error, EX_DATAERR, shown, what);
}

bool open_plain(int descriptor, reference_file& file, reference_error& error, const std::string& shown) {
    // size has 64 bits. Where size_t is narrower, the casts below would cut it and map only part
    // of the file.
    if (file.size > SIZE_MAX) return reference_failure(error, EX_NOINPUT, shown, "too large to map on this system");
    void* mapping = mmap(nullptr, static_cast<std::size_t>(file.size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (mapping == MAP_FAILED)
        return reference_failure(error, EX_NOINPUT, shown, std::string("cannot be mapped: ") + std::strerror(errno));
    // Stored before the scan, so that close_reference can unmap it when the scan fails.
    file.data = static_cast<const unsigned char*>(mapping);
    madvise(mapping, static_cast<std::size_t>(file.size), MADV_SEQUENTIAL);
    fasta_scan scan;
    start_scan(scan, file, error, shown);
    if (!scan_bytes(scan, file.data, static_cast<std::size_t>(file.size))) return false;
    // The front-to-back pass is over, and later reads may start at any position.
    madvise(mapping, static_cast<std::size_t>(file.size), MADV_NORMAL);
    return finish_scan(scan);
}

bool open_file(const char* path, reference_file& file, reference_error& error) {
    const std::string shown = path;
    // O_NONBLOCK: a FIFO with no writer is refused, not waited for.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return reference_failure(error, EX_NOINPUT, shown, std::strerror(errno));
    struct stat status;
    if (fstat(descriptor, &status) != 0) {
        close(descriptor);
        return cannot_read(error, shown);
    }
    if (!S_ISREG(status.st_mode)) {
        close(descriptor);
        // Opening a directory for reading succeeds, so errno holds no reason here and EISDIR is
        // named outright.
        if (S_ISDIR(status.st_mode)) return reference_failure(error, EX_NOINPUT, shown, std::strerror(EISDIR));
        return reference_failure(error, EX_NOINPUT, shown,
                                 "not a file that can be read at any place (a pipe or a device); give a file");
    }
    file.size = static_cast<std::uint64_t>(status.st_size);
    unsigned char head[18] = {};
    ssize_t got;
    // pread leaves the descriptor's offset at the start of the file. A signal that interrupts the
    // read only repeats it.
    do got = pread(descriptor, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        close(descriptor);
        return cannot_read(error, shown);
    }
    // This also keeps a length of 0 from mmap, which refuses it.
    if (got == 0) {
        close(descriptor);
        return reference_failure(error, EX_DATAERR, shown, "no FASTA: the file is empty");
    }
    const file_kind kind = kind_of(head, static_cast<std::size_t>(got));
    // The descriptor passes to open_bgzf here; the other branches close it themselves.
    if (kind == BGZF_KIND && reference_reads_bgzf()) return open_bgzf(descriptor, file, error, shown);
    if (kind != PLAIN) {
        close(descriptor);
        return compressed(error, shown, kind);
    }
    const bool opened = open_plain(descriptor, file, error, shown);
    close(descriptor);  // the mapping stays
    return opened;
}

}  // namespace

bool open_reference(const char* path, reference_file& file, reference_error& error) {
    close_reference(file);
    if (std::strcmp(path, "-") == 0)
        return reference_failure(error, EX_NOINPUT, "standard input",
                                 "a reference must be a file that can be read at any place; give a file");
    file.path = path;
    if (open_file(path, file, error) && check_fai(file, file.compressed != nullptr, error)) {
        for (reference_sequence& s : file.sequences) s.by_line_bases = make_divisor(s.line_bases);
        return true;
    }
    close_reference(file);
    return false;
}

bool reference_failed(const reference_file& file, reference_error& error) {
    return file.compressed != nullptr && bgzf_failed(*file.compressed, error);
}

void close_reference(reference_file& file) {
    // munmap needs the length that was mapped, so size is reset only afterwards. With both
    // pointers null, a second call releases nothing, as when the destructor follows an explicit
    // close.
    if (file.data != nullptr) munmap(const_cast<unsigned char*>(file.data), static_cast<std::size_t>(file.size));
    if (file.compressed != nullptr) close_bgzf(file.compressed);
    file.data = nullptr;
    file.compressed = nullptr;
    file.sequences.clear();
    file.names.clear();
    file.known.clear();
    file.size = 0;
    file.path.clear();
}

reference_file::~reference_file() { close_reference(*this); }
