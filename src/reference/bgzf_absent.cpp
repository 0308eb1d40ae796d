// A build without htslib reads no BGZF file: a BGZF file is refused before
// any of these is called.
#include "reference/bgzf_letters.hpp"

#include <unistd.h>

bool reference_reads_bgzf() { return false; }

bool open_bgzf(int descriptor, reference_file&, reference_error&, const std::string&) {
    close(descriptor);
    return false;
}

void bgzf_bytes(bgzf_letters&, std::uint64_t, std::size_t n, char* p) {
    for (std::size_t i = 0; i < n; ++i) p[i] = 'N';
}

bool bgzf_failed(const bgzf_letters&, reference_error&) { return false; }

void close_bgzf(bgzf_letters*) {}
