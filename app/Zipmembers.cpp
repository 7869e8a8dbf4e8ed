// What the extraction may write: the archive's members judged by name before the first byte is
// written.

#include "app/Zipmembers.h"

#include <sys/stat.h>

#include <map>

#include "app/Ttempfolder.h"
#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Tworkarea.h"

namespace kv {
namespace {

// The last element of a member name, '/' or '\' separated; empty when it names no file of ours
// ("dir/", "..", ".").
std::string BaseName(const std::string& member) {
    const std::size_t slash = member.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? member : member.substr(slash + 1);
    return base == "." || base == ".." ? "" : base;
}

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    return zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
           system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Names an archive member may not take: our working files and the helpers the update runs.
constexpr const char* kReservedNames[] = {"baserad.zip",         "listndx.bat",
                                          "indexit.exe",         "listmdx.dat",
                                          TWorkArea::FolderName, TTempFolder::MarkerName};

// The code point of the UTF-8 sequence at `at`, which moves past it; false (moving one byte)
// when no valid sequence starts there.
bool NextCodePoint(const std::string& text, std::size_t& at, char32_t& point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const int length = lead < 0x80   ? 1
                       : lead < 0xC2 ? 0
                       : lead < 0xE0 ? 2
                       : lead < 0xF0 ? 3
                       : lead < 0xF5 ? 4
                                     : 0;
    if (length == 0 || at + length > text.size()) {
        ++at;
        return false;
    }
    point = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return false;
        }
        point = (point << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and points past the last one are no characters.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
        ++at;
        return false;
    }
    at += length;
    return true;
}

// The C0 and C1 control characters and DEL: a terminal acts on them.
bool IsControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// Whether a member name (UTF-8, as the archive library decodes it: UTF-8 when the member is
// flagged so or reads as such, code page 437 otherwise) holds a control character, or bytes
// that are no character at all.
bool HoldsControlCharacters(const std::string& name) {
    char32_t point = 0;
    for (std::size_t at = 0; at < name.size();) {
        if (!NextCodePoint(name, at, point) || IsControl(point)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string ShownMemberName(const std::string& name) {
    std::string shown;
    char32_t point = 0;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t from = at;
        shown += NextCodePoint(name, at, point) && !IsControl(point) ? name.substr(from, at - from)
                                                                     : std::string("?");
    }
    return shown;
}

std::vector<TZipMember> ExtractableMembers(zip_t* archive, long nameMax, TLanguage language) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<TZipMember> members;
    std::map<std::string, std::string> seen;  // upper-cased base name -> base name
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(archive, index, 0);
        const std::string base = name != nullptr ? BaseName(name) : "";
        // Folders are not recreated, and links are not followed out of the folder.
        if (base.empty() || IsSymbolicLink(archive, index)) {
            continue;
        }
        const std::string upper = UpperCase(base);
        if (HoldsControlCharacters(base)) {
            throw Exception(Tr(language,
                               "The name of the archive member " + ShownMemberName(base) +
                                   " holds control characters.",
                               "Le nom du fichier " + ShownMemberName(base) +
                                   " de l'archive contient des caractères de contrôle."));
        }
        if (static_cast<long>(base.size()) > nameMax) {
            const std::string shown = ShownMemberName(base.substr(0, 40)) + "...";
            throw Exception(
                Tr(language,
                   "The name of the archive member " + shown + " is too long for the file system.",
                   "Le nom du fichier " + shown +
                       " de l'archive est trop long pour le système de "
                       "fichiers."));
        }
        for (const char* reserved : kReservedNames) {
            if (upper == UpperCase(reserved)) {
                throw Exception(
                    Tr(language,
                       "The archive member " + base + " bears the name of a file of this program.",
                       "Le fichier " + base +
                           " de l'archive porte le nom d'un fichier de ce "
                           "programme."));
            }
        }
        const auto earlier = seen.find(upper);
        if (earlier != seen.end() && earlier->second == base) {
            throw Exception(Tr(language, "The archive holds the member " + base + " twice.",
                               "L'archive contient deux fois le fichier " + base + "."));
        }
        if (earlier != seen.end()) {
            throw Exception(Tr(language,
                               "The archive holds the members " + earlier->second + " and " + base +
                                   ", whose names differ only in letter case.",
                               "L'archive contient les fichiers " + earlier->second + " et " +
                                   base + ", dont les noms ne diffèrent que par les majuscules."));
        }
        seen.emplace(upper, base);
        members.push_back({index, base});
    }
    return members;
}

}  // namespace kv
