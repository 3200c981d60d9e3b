// Standard input, output and error as a program finds them, and as it leaves
// them.
//
// A parent may start a program with descriptor 0, 1 or 2 closed
// (`heatlog >&-`). The next file or connection the program opens would then
// get that number, and whatever it prints would go into it: the start-up
// report into the X connection, an error message into the history log. So
// before anything else is opened, a closed one of the three gets /dev/null,
// opened the other way round (standard input write-only, standard output and
// error read-only): it holds the number, and reading or writing it still
// fails as on a closed descriptor, so nothing is written anywhere and a
// failed write is still seen as one.
#pragma once

#include <cstdio>
#include <string>

// Puts /dev/null on every one of descriptors 0, 1 and 2 that is closed. False
// when one of them stays closed (no /dev/null to be had); the program should
// then open nothing and end.
bool open_standard_descriptors();

// The end of a run that printed its answer (help, version, a list) on `out`:
// flushes and closes it, and tells whether all of it went out. False when a
// write failed earlier, the flush or the close fails (a full disk, a closed
// descriptor, a reader gone away); then "<program>: cannot write to standard
// output: <reason>\n" goes to `err`.
bool close_standard_output(const std::string& program, std::FILE* out = stdout,
                           std::FILE* err = stderr);
