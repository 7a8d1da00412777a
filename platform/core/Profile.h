#pragma once
// Private-profile (INI) files with the Windows rules: "[section]" lines and
// "key=value" lines; sections and keys match without regard to case (the
// first matching section and key count); blanks around keys and values and
// one pair of enclosing quotes of a value are removed; nothing is escaped;
// files written with CRLF or LF read alike. A missing file, section or key
// reads as the default. Every call reads the file again, so a change by
// another program is seen at once; writes lock the file against other
// writers and replace it at once, keeping its line ends (a new file gets LF).
//
// File names are mapped with ResolvePath (Windows paths, names whose case
// differs); a bare file name lies in ArrabelRoot().

#include <cstdint>
#include <string>

namespace platform {

// Copies the value (or the default, trailing blanks removed) into buffer of
// size characters and returns the characters copied, without the zero. A
// value that does not fit is cut and the result is size - 1. With key null:
// every key of the section, and with section null: every section name, each
// ended by a zero with one more zero at the end; cut lists give size - 2.
std::uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                                      std::uint32_t size, const std::string& fileName);

// The same without a length limit.
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    const std::string& fileName);

// The number at the start of the value (blanks, a sign, "0x" for hexadecimal
// allowed; text without digits reads as 0); the default when the key is
// missing or its value empty.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const std::string& fileName);

// Every "key=value" line of the section, each ended by a zero, one more zero
// at the end; cut lists give size - 2.
std::uint32_t GetPrivateProfileSection(const char* section, char* buffer, std::uint32_t size,
                                       const std::string& fileName);

// Writes key=value into section, creating the file and the section when
// missing. A null value deletes the key, a null key the whole section.
// False when the file cannot be written, and false with the file unchanged
// when a text could not be read back as written: a line break in the
// section, key or value, "]" in the section, "=" in the key or a key
// beginning with "[".
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const std::string& fileName);

}  // namespace platform
