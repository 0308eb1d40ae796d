// The options of the command line: their table, and how each is read into
// the request.
#pragma once

#include <string_view>

#include "cli/request.hpp"

// Reads the options into request and returns the index of the first word
// after them, or writes the message and sets status.
int parse_options(int argc, char** argv, request& request, int& status);

// The words after the keyword: a known option there is misplaced, and any
// other word that looks like one is named as unknown, for no count begins
// with "--"; "--" and a digit stays what it has always been, a count that is
// not a whole number. Returns the usage status with the line naming it, or -1.
int check_words_after(int argc, char** argv, int first);
