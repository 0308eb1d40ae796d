// What a sequence's name may be, and how a message shows a name and a file.
#include "reference/names.hpp"

#include <array>

namespace {

// SAM's rule for reference names: the first byte from FIRST, the others
// from LATER.
constexpr std::string_view FIRST = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&+./:;?@^_|~-";
constexpr std::string_view LATER = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!#$%&*+./:;=?@^_|~-";

constexpr std::array<unsigned char, 256> name_bytes() {
    std::array<unsigned char, 256> table{};
    for (char c : FIRST) table[static_cast<unsigned char>(c)] |= 1;
    for (char c : LATER) table[static_cast<unsigned char>(c)] |= 2;
    return table;
}
constexpr std::array<unsigned char, 256> NAME_BYTES = name_bytes();

}  // namespace

bool sam_reference_name(std::string_view name) {
    if (name.empty() || !(NAME_BYTES[static_cast<unsigned char>(name[0])] & 1)) return false;
    for (char c : name.substr(1))
        if (!(NAME_BYTES[static_cast<unsigned char>(c)] & 2)) return false;
    return true;
}

std::string shown_name(std::string_view name) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f) {
            text += ch;
        } else {
            text += "\\x";
            text += HEX[c >> 4];
            text += HEX[c & 15];
        }
    }
    return text;
}

bool reference_failure(reference_error& error, int status, const std::string& shown, const std::string& what) {
    error.status = status;
    error.message = shown + ": " + what;
    return false;
}
