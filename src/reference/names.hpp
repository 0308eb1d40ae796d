#pragma once

// What a sequence's name may be, and how messages show names and files.

#include <string>
#include <string_view>

#include "reference/reference_file.hpp"

// Whether SAM and VCF can carry name as a reference's name:
// [0-9A-Za-z!#$%&+./:;?@^_|~-][0-9A-Za-z!#$%&*+./:;=?@^_|~-]*
bool sam_reference_name(std::string_view name);

// name for a message: bytes outside printable ASCII as \xNN.
std::string shown_name(std::string_view name);

// The message and status for a file: "shown: what".
bool reference_failure(reference_error& error, int status, const std::string& shown, const std::string& what);
