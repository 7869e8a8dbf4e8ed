/*
 * Finds the version text built into an executable. ReadVersionSection parses the file's ELF header
 * and section table to locate the section named .kv_version. GetProjectVersionNumber splits that
 * section into NUL-terminated key and value strings and returns the value of the FileVersion key.
 * SplitVersionNumber turns "a.b.c.d" into four numbers. A file that is not little-endian ELF, or
 * that lacks the section or the key, gives an empty version.
 */
#include "common/Getprojectversionnumber.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "common/Convert.h"

namespace kv {
namespace {

constexpr const char* kSectionName = ".kv_version";
constexpr const char* kVersionKey = "StringFileInfo\\040904E4\\FileVersion";

// Reads `size` bytes at `offset`; nothing when the file is shorter.
std::optional<std::vector<char>> ReadAt(std::ifstream& file, std::uint64_t offset,
                                        std::uint64_t size) {
    // 1 << 26 bytes is 64 MiB; the cap also bounds the allocation a corrupt size field could ask
    // for.
    if (size > (1u << 26)) {
        return std::nullopt;  // no header table or version record is this large
    }
    std::vector<char> bytes(size);
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) {
        // Clearing the failure bits lets later reads on the same stream work.
        file.clear();
        return std::nullopt;
    }
    return bytes;
}

std::uint64_t Field(const std::vector<char>& bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {  // ELF files of this platform are little-endian
        // The bytes 0x34 0x12 with width 2 give 0x1234.
        value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    }
    return value;
}

std::optional<std::vector<char>> ReadVersionSection(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    const auto ident = ReadAt(file, 0, 64);
    // Byte 4 is the ELF class (2 for 64-bit, anything else is read as 32-bit), and byte 5 is the
    // data encoding, where 1 is little-endian.
    if (!ident ||
        std::memcmp(ident->data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        (*ident)[5] != 1) {
        return std::nullopt;
    }
    const bool is64 = (*ident)[4] == 2;
    const auto& h = *ident;
    const std::uint64_t shoff = is64 ? Field(h, 0x28, 8) : Field(h, 0x20, 4);
    const std::uint64_t shentsize = Field(h, is64 ? 0x3A : 0x2E, 2);
    const std::uint64_t shnum = Field(h, is64 ? 0x3C : 0x30, 2);
    const std::uint64_t shstrndx = Field(h, is64 ? 0x3E : 0x32, 2);
    // The entries must be long enough for the name, offset and size fields read below, and the
    // name-table index must exist.
    if (shentsize < (is64 ? 0x28u : 0x18u) || shstrndx >= shnum) {
        return std::nullopt;
    }
    const auto headers = ReadAt(file, shoff, shentsize * shnum);
    if (!headers) {
        return std::nullopt;
    }
    auto section = [&](std::uint64_t index, std::uint64_t& name, std::uint64_t& offset,
                       std::uint64_t& size) {
        const std::size_t at = index * shentsize;
        name = Field(*headers, at, 4);
        offset = is64 ? Field(*headers, at + 0x18, 8) : Field(*headers, at + 0x10, 4);
        size = is64 ? Field(*headers, at + 0x20, 8) : Field(*headers, at + 0x14, 4);
    };
    std::uint64_t name = 0, offset = 0, size = 0;
    // The section-name table comes first, since each section's name is an offset into it.
    section(shstrndx, name, offset, size);
    const auto names = ReadAt(file, offset, size);
    if (!names) {
        return std::nullopt;
    }
    const std::size_t wantedLength = std::strlen(kSectionName);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        section(i, name, offset, size);
        // The bound keeps the compared bytes, including the name's NUL, inside the table.
        // Comparing the NUL too rejects longer names that merely start with .kv_version.
        if (name + wantedLength < names->size() &&
            std::memcmp(names->data() + name, kSectionName, wantedLength + 1) == 0) {
            return ReadAt(file, offset, size);
        }
    }
    return std::nullopt;
}

}  // namespace

std::string GetProjectVersionNumber(const std::string& fileName) {
    const auto record = ReadVersionSection(fileName);
    if (!record) {
        return "";
    }
    // Key and value pairs, each NUL-terminated (the last value may end with the section).
    std::vector<std::string> items;
    std::string current;
    for (char c : *record) {
        if (c == '\0') {
            items.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // A last value without its NUL is still kept.
    if (!current.empty()) {
        items.push_back(std::move(current));
    }
    // Items pair up as key and value; an odd last item has no value and is skipped.
    for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
        if (items[i] == kVersionKey) {
            return items[i + 1];
        }
    }
    return "";
}

void SplitVersionNumber(const std::string& version, int& major, int& minor, int& release,
                        int& build) {
    if (version.empty()) {
        major = minor = release = build = 0;
        return;
    }
    std::string rest = version;
    for (int* part : {&major, &minor, &release}) {
        const std::size_t dot = rest.find('.');
        // Without a dot the whole rest is converted here and the next part is empty, which the
        // strict conversion refuses: fewer than three dots is a conversion error.
        *part = StrToInt(rest.substr(0, dot));
        rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
    }
    build = StrToInt(rest);
}

std::string GetProjectVersionNumber(const std::string& fileName, int& major, int& minor,
                                    int& release, int& build) {
    std::string version = GetProjectVersionNumber(fileName);
    SplitVersionNumber(version, major, minor, release, build);
    return version;
}

std::string GetOwnExecutablePath() {
    std::vector<char> buffer(4096);
    // readlink does not NUL-terminate, so the string is built from the returned length; a failure
    // gives an empty path.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : "";
}

}  // namespace kv
