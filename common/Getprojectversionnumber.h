#pragma once
// The version record of an executable: the build stores it in the ELF section ".kv_version" as
// NUL-terminated key and value pairs; the file version is under
// "StringFileInfo\040904E4\FileVersion".

#include <string>

namespace kv {

// The file's version text, unchanged (for example 2.0.0.1); empty when the file cannot be read,
// is not an ELF file or holds no version record.
std::string GetProjectVersionNumber(const std::string& fileName);

// The same split into four numbers: 0, 0, 0, 0 when there is no version; throws EConvertError
// when a part is not a decimal integer or the text has fewer than three dots.
std::string GetProjectVersionNumber(const std::string& fileName, int& major, int& minor,
                                    int& release, int& build);

// The split alone, for a version text already in hand.
void SplitVersionNumber(const std::string& version, int& major, int& minor, int& release,
                        int& build);

// The file of the running program.
std::string GetOwnExecutablePath();

}  // namespace kv
