// The messages of the command line: one line each, the names and values it
// repeats with bytes outside printable ASCII written as \xNN.
#pragma once

#include <string_view>

// Writes text from the command line or the environment to standard error
// with bytes outside printable ASCII as \xNN.
void put_escaped(std::string_view text);

// Writes "mockseqs: NAME: WHAT" and the value, quoted, where there is one.
void complain(char** argv, std::string_view name, const char* what, const char* value = nullptr);

// An option error: its line, then the usage; returns the usage status.
int option_error(char** argv, std::string_view name, const char* what, const char* value = nullptr);

// The same for an option of the genome family, with the genome keywords'
// usage lines.
int genome_option_error(char** argv, std::string_view name, const char* what, const char* value = nullptr);
