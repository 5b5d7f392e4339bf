// A shared library's file checked against its ELF headers before dlopen.
//
// dlopen maps each loadable segment from the file and reads the program
// headers, the dynamic section and what they point at from those pages. A
// mapping may reach past the end of the file without an error; the page
// past the end then raises SIGBUS when the loader reads it. The check reads
// the headers (32- and 64-bit ELF, either byte order) and refuses a file in
// which any of them reaches past its end.
#ifndef LIBRARY_CHECK_ELF_CHECK_H
#define LIBRARY_CHECK_ELF_CHECK_H

#include <string>

namespace library_check {

// Empty when the file at `path` holds all that its headers describe; else
// why not ("damaged or cut short: ..."). A file that is no ELF file, is not a regular
// file or cannot be opened gives an empty text too: dlopen reports those in
// its own words, and the check only adds what dlopen cannot report safely.
std::string elf_damage(const std::string& path);

}  // namespace library_check

#endif  // LIBRARY_CHECK_ELF_CHECK_H
