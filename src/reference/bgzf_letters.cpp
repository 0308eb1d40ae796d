// A BGZF-compressed FASTA through htslib: its .gzi, the pass over its blocks
// at opening (which checks the .gzi too), and its bytes at any place from a
// few blocks kept decompressed.
#include "reference/bgzf_letters.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/hts_log.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "reference/fai_check.hpp"
#include "reference/fasta_scan.hpp"
#include "reference/names.hpp"

namespace {

constexpr std::uint64_t BLOCK_BYTES = 65536;  // the most a BGZF block holds
// Blocks kept decompressed, 8 MiB at most: a genome of 8 Mb or so is held
// whole once read, a larger one in part.
constexpr std::size_t SLOTS = 128;
constexpr std::size_t NO_SLOT = SIZE_MAX;

struct block_slot {
    std::uint64_t start = 0, length = 0;  // the uncompressed bytes it holds
    std::size_t row = 0;                  // its block
    std::unique_ptr<unsigned char[]> bytes;
};

// htslib's routines, loaded when the first BGZF file is opened: linked from
// the start, htslib and the libraries it needs would double the start-up time
// of every run.
struct htslib_routines {
    decltype(&bgzf_dopen) dopen = nullptr;
    decltype(&bgzf_read_block) read_block = nullptr;
    decltype(&bgzf_seek) seek = nullptr;
    decltype(&bgzf_read) read = nullptr;
    decltype(&bgzf_close) close = nullptr;
    decltype(&hts_set_log_level) set_log_level = nullptr;
};
htslib_routines hts;

// An empty text once htslib is loaded, else why it cannot be.
const std::string& load_htslib() {
    static const std::string failure = [] {
        void* library = dlopen(MOCKSEQS_HTSLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return std::string(dlerror());
        auto find = [&](auto& routine, const char* name) {
            routine = reinterpret_cast<std::remove_reference_t<decltype(routine)>>(dlsym(library, name));
            return routine != nullptr;
        };
        if (find(hts.dopen, "bgzf_dopen") && find(hts.read_block, "bgzf_read_block") && find(hts.seek, "bgzf_seek") &&
            find(hts.read, "bgzf_read") && find(hts.close, "bgzf_close") && find(hts.set_log_level, "hts_set_log_level"))
            return std::string();
        return std::string(MOCKSEQS_HTSLIB_SONAME " lacks a routine of htslib's");
    }();
    return failure;
}

std::uint64_t little_endian(const unsigned char* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

}  // namespace

struct bgzf_letters {
    BGZF* fp = nullptr;
    std::string shown;
    std::uint64_t size = 0;
    // Where each block begins, compressed and not, from the .gzi; the first
    // block at 0, 0.
    std::vector<std::uint64_t> compressed_at, uncompressed_at;
    std::vector<std::size_t> slot_of_row;  // where each block is kept, if it is
    std::vector<block_slot> slots;
    std::size_t last = NO_SLOT, next = 0;  // the slot used last, and the one to fill next
    bool failed = false;
    std::mutex lock;  // its blocks are kept for every thread that reads letters
};

namespace {

bool missing_index(const std::string& path, const std::string& index, reference_error& error) {
    return reference_failure(error, EX_DATAERR, path,
                             "compressed with BGZF, but " + index + " is not beside it; " + faidx_advice(path));
}

// The .gzi: a count, then a pair of offsets for each block but the first,
// 64-bit little-endian numbers.
bool read_gzi(bgzf_letters& reader, const std::string& path, reference_error& error) {
    const std::string shown = path + ".gzi";
    const int descriptor = open(shown.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0 && errno == ENOENT) return missing_index(path, shown, error);
    if (descriptor < 0) return reference_failure(error, EX_NOINPUT, shown, std::strerror(errno));
    std::vector<unsigned char> text;
    unsigned char piece[65536];
    ssize_t got;
    while ((got = read(descriptor, piece, sizeof piece)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int number = errno;
            close(descriptor);
            return reference_failure(error, EX_NOINPUT, shown, std::string("read error: ") + std::strerror(number));
        }
        text.insert(text.end(), piece, piece + got);
    }
    close(descriptor);
    const std::uint64_t count = text.size() >= 8 ? little_endian(text.data()) : 0;
    if (text.size() < 8 || (text.size() - 8) / 16 != count || (text.size() - 8) % 16 != 0)
        return reference_failure(error, EX_DATAERR, shown, "no BGZF index; " + faidx_advice(path) + " to make it anew");
    reader.compressed_at.assign(1, 0);
    reader.uncompressed_at.assign(1, 0);
    for (std::uint64_t i = 0; i < count; ++i) {
        reader.compressed_at.push_back(little_endian(&text[8 + 16 * i]));
        reader.uncompressed_at.push_back(little_endian(&text[16 + 16 * i]));
    }
    return true;
}

bool gzi_disagrees(const std::string& path, reference_error& error) {
    return reference_failure(error, EX_DATAERR, path + ".gzi",
                             "disagrees with " + path + "; " + faidx_advice(path) + " to make it anew");
}

// errno is 0 where no read failed: a block was cut short.
bool block_failure(BGZF* fp, const std::string& shown, reference_error& error) {
    if ((fp->errcode & BGZF_ERR_IO) && errno != 0)
        return reference_failure(error, EX_NOINPUT, shown, std::string("read error: ") + std::strerror(errno));
    if (fp->errcode & BGZF_ERR_IO) return reference_failure(error, EX_DATAERR, shown, "damaged: it ends within a BGZF block");
    return reference_failure(error, EX_DATAERR, shown, "damaged: a BGZF block that cannot be decompressed");
}

// The pass over every block, each checked against its row of the .gzi.
bool scan_blocks(bgzf_letters& reader, reference_file& file, reference_error& error, const std::string& shown) {
    fasta_scan scan;
    start_scan(scan, file, error, shown);
    std::size_t row = 0;
    std::uint64_t at = 0;
    for (;;) {
        errno = 0;
        if (hts.read_block(reader.fp) != 0) return block_failure(reader.fp, shown, error);
        if (reader.fp->block_length == 0) break;
        const auto address = static_cast<std::uint64_t>(reader.fp->block_address);
        // htslib passes over empty blocks, which may have rows of their own.
        while (row < reader.compressed_at.size() && reader.uncompressed_at[row] == at && reader.compressed_at[row] < address) ++row;
        if (row == reader.compressed_at.size() || reader.compressed_at[row] != address || reader.uncompressed_at[row] != at)
            return gzi_disagrees(shown, error);
        ++row;
        const auto length = static_cast<std::size_t>(reader.fp->block_length);
        if (!scan_bytes(scan, static_cast<const unsigned char*>(reader.fp->uncompressed_block), length)) return false;
        at += length;
    }
    for (; row < reader.uncompressed_at.size(); ++row)
        if (reader.uncompressed_at[row] != at) return gzi_disagrees(shown, error);
    reader.size = file.size = at;
    return finish_scan(scan);
}

// The slot that holds the byte at offset, its block decompressed if need be;
// null where it cannot be read.
block_slot* slot_at(bgzf_letters& reader, std::uint64_t offset) {
    const auto row = static_cast<std::size_t>(
        std::upper_bound(reader.uncompressed_at.begin(), reader.uncompressed_at.end(), offset) - reader.uncompressed_at.begin() - 1);
    if (reader.slot_of_row[row] != NO_SLOT) return &reader.slots[reader.last = reader.slot_of_row[row]];
    if (reader.slots.size() < SLOTS) {
        reader.slots.emplace_back();
        reader.slots.back().bytes.reset(new unsigned char[BLOCK_BYTES]);
        reader.next = reader.slots.size() - 1;
    } else {
        reader.slot_of_row[reader.slots[reader.next].row] = NO_SLOT;
    }
    reader.last = NO_SLOT;
    block_slot& slot = reader.slots[reader.next];
    const std::uint64_t start = reader.uncompressed_at[row];
    const std::uint64_t end = row + 1 < reader.uncompressed_at.size() ? reader.uncompressed_at[row + 1] : reader.size;
    if (end - start > BLOCK_BYTES || hts.seek(reader.fp, static_cast<int64_t>(reader.compressed_at[row] << 16), SEEK_SET) < 0 ||
        hts.read(reader.fp, slot.bytes.get(), end - start) != static_cast<ssize_t>(end - start))
        return nullptr;
    slot.row = row;
    slot.start = start;
    slot.length = end - start;
    reader.slot_of_row[row] = reader.last = reader.next;
    reader.next = (reader.next + 1) % SLOTS;
    return &slot;
}

}  // namespace

bool reference_reads_bgzf() { return true; }

bool open_bgzf(int descriptor, reference_file& file, reference_error& error, const std::string& shown) {
    if (!load_htslib().empty()) {
        close(descriptor);
        return reference_failure(error, EX_DATAERR, shown,
                                 "compressed with BGZF, but htslib cannot be loaded (" + load_htslib() +
                                     "); decompress it (bgzip -d)");
    }
    // Beside the one-line messages here, htslib's own would be a second line.
    hts.set_log_level(HTS_LOG_OFF);
    auto* reader = new bgzf_letters;
    file.compressed = reader;
    reader->shown = shown;
    // Both indexes are looked for before the pass, which takes time.
    struct stat status;
    if (stat((shown + ".fai").c_str(), &status) != 0 && errno == ENOENT) {
        close(descriptor);
        return missing_index(shown, shown + ".fai", error);
    }
    if (!read_gzi(*reader, shown, error)) {
        close(descriptor);
        return false;
    }
    reader->fp = hts.dopen(descriptor, "r");
    if (reader->fp == nullptr) {
        close(descriptor);
        return reference_failure(error, EX_NOINPUT, shown, std::strerror(errno));
    }
    reader->slot_of_row.assign(reader->uncompressed_at.size(), NO_SLOT);
    return scan_blocks(*reader, file, error, shown);
}

void bgzf_bytes(bgzf_letters& reader, std::uint64_t offset, std::size_t n, char* p) {
    std::lock_guard<std::mutex> held(reader.lock);
    while (n > 0) {
        block_slot* slot = reader.last == NO_SLOT ? nullptr : &reader.slots[reader.last];
        if (slot == nullptr || offset - slot->start >= slot->length) slot = slot_at(reader, offset);
        if (slot == nullptr) {
            std::memset(p, 'N', n);
            reader.failed = true;
            return;
        }
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, slot->start + slot->length - offset));
        std::memcpy(p, slot->bytes.get() + (offset - slot->start), take);
        p += take;
        n -= take;
        offset += take;
    }
}

bool bgzf_failed(const bgzf_letters& reader, reference_error& error) {
    if (!reader.failed) return false;
    return !reference_failure(error, EX_NOINPUT, reader.shown, "read error: it has changed or cannot be read since it was opened");
}

void close_bgzf(bgzf_letters* reader) {
    if (reader->fp != nullptr) hts.close(reader->fp);
    delete reader;
}
