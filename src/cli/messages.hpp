// The texts of the command line: the usage, the help, and the messages, one
// line each, whose names and values are written with bytes outside printable
// ASCII as \xNN.
#pragma once

#include <string_view>

#include "output/output.hpp"

// Writes the usage text to standard error and returns EX_USAGE, for the
// caller to return; nothing has been written to the output at any call site.
int show_usage(char** argv);

// The same with the lines of the genome keywords, for their own errors.
int show_genome_usage(char** argv);

// The same with the forms of --reference, for its counts.
int show_reference_usage(char** argv);

// The usage with its options, on standard output.
void put_help(output& out, std::string_view program);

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
