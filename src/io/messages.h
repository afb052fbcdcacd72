// SPDX-License-Identifier: MIT
// The tools' messages on standard error, each begun with the program's name
// as the shell's tools begin theirs ("trace-plot: a.txt: No such file ...").
#ifndef PRIORITY_TRACE_IO_MESSAGES_H
#define PRIORITY_TRACE_IO_MESSAGES_H

#include <string_view>

// Names the program for every message after; once, first thing in main.
// The name is kept as given, not copied: a literal, as the tool's grammar
// holds it.
void SetProgramName(const char* name);

// The name set, or "" before it was.
const char* ProgramName();

// "PROGRAM: message" and a line break on standard error, written through
// stdio's unbuffered stream, which needs no memory: running out of it can
// be told too. Text from outside in message is the caller's to escape
// (text/escape.h).
void Complain(std::string_view message);

// "PROGRAM: what: " and the system's words for error (strerror).
void Complain(std::string_view what, int error);

#endif
