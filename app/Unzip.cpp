// The extraction: every member of the archive lands directly in the temporary folder under its
// base name; the archive is deleted whatever the outcome.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <map>
#include <vector>

#include "app/Tinstalljournal.h"
#include "app/Tupdaterun.h"
#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Processmessages.h"

namespace kv {
namespace {

constexpr std::size_t kChunk = 1 << 16;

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
constexpr const char* kReservedNames[] = {"baserad.zip",
                                          "listndx.bat",
                                          "indexit.exe",
                                          "listmdx.dat",
                                          TInstallJournal::WorkFolderName,
                                          TTempFolder::MarkerName};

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

// A member name as it can be shown: control characters (and bytes that are no character) as
// '?'.
std::string Shown(const std::string& name) {
    std::string shown;
    char32_t point = 0;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t from = at;
        shown += NextCodePoint(name, at, point) && !IsControl(point) ? name.substr(from, at - from)
                                                                     : std::string("?");
    }
    return shown;
}

}  // namespace

bool TUpdateRun::ZipMaster1Progress() {
    ProcessMessages();
    return !FCancel;
}

void TUpdateRun::Unzip() {
    if (FCancel) {
        return;
    }
    const std::string archivePath = FTemp.Path() + "baserad.zip";
    struct DeleteArchive {
        std::string Path;
        ~DeleteArchive() { ::unlink(Path.c_str()); }
    } deleteArchive{archivePath};
    ActionFrame(
        urUnzip,
        Tr("Unable to extract files from zip.",
           "Incapable d'extraire les fichiers de l'archive(.zip)"),
        [&] {
            int error = 0;
            zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
            if (archive == nullptr) {
                zip_error_t reason;
                zip_error_init_with_code(&reason, error);
                const std::string text = zip_error_strerror(&reason);
                zip_error_fini(&reason);
                throw Exception("Cannot open " + archivePath + ": " + text);
            }
            struct Close {
                zip_t* Archive;
                ~Close() { zip_discard(Archive); }
            } close{archive};

            // Every name is judged before the first byte is written: an archive whose members
            // would collide with each other or with our own files is refused whole.
            const zip_int64_t count = zip_get_num_entries(archive, 0);
            std::vector<std::pair<zip_uint64_t, std::string>> members;
            std::map<std::string, std::string> seen;  // upper-cased base name -> base name
            // The longest name both the temporary and the database folder can hold.
            long nameMax = 255;
            for (const std::string& folder : {FTemp.Path(), Options.DatabaseDir}) {
                const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
                if (most > 0 && most < nameMax) {
                    nameMax = most;
                }
            }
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
                    throw Exception(Tr("The name of the archive member " + Shown(base) +
                                           " holds control characters.",
                                       "Le nom du fichier " + Shown(base) +
                                           " de l'archive contient des caractères de contrôle."));
                }
                if (static_cast<long>(base.size()) > nameMax) {
                    const std::string shown = Shown(base.substr(0, 40)) + "...";
                    throw Exception(Tr("The name of the archive member " + shown +
                                           " is too long for the file system.",
                                       "Le nom du fichier " + shown +
                                           " de l'archive est trop long pour le système de "
                                           "fichiers."));
                }
                for (const char* reserved : kReservedNames) {
                    if (upper == UpperCase(reserved)) {
                        throw Exception(Tr("The archive member " + base +
                                               " bears the name of a file of this program.",
                                           "Le fichier " + base +
                                               " de l'archive porte le nom d'un fichier de ce "
                                               "programme."));
                    }
                }
                const auto earlier = seen.find(upper);
                if (earlier != seen.end() && earlier->second == base) {
                    throw Exception(Tr("The archive holds the member " + base + " twice.",
                                       "L'archive contient deux fois le fichier " + base + "."));
                }
                if (earlier != seen.end()) {
                    throw Exception(
                        Tr("The archive holds the members " + earlier->second + " and " + base +
                               ", whose names differ only in letter case.",
                           "L'archive contient les fichiers " + earlier->second + " et " + base +
                               ", dont les noms ne diffèrent que par les majuscules."));
                }
                seen.emplace(upper, base);
                members.emplace_back(index, base);
            }
            // What the members declare must fit where they are written, before the first is.
            long long needed = 0;
            for (const auto& [index, base] : members) {
                zip_stat_t declared;
                zip_stat_init(&declared);
                if (zip_stat_index(archive, index, 0, &declared) == 0 &&
                    (declared.valid & ZIP_STAT_SIZE) != 0) {
                    // Saturating: a hostile size must not wrap the sum round.
                    needed = std::min(needed + static_cast<long long>(std::min<zip_uint64_t>(
                                                   declared.size, 1ULL << 60)),
                                      1LL << 62);
                }
            }
            const long long room = Probe->FreeBytes(FTemp.Path());
            if (room >= 0 && needed > room) {
                const std::string drive = Probe->Drive(FTemp.Path());
                throw Exception(Tr("The files of the archive need " + std::to_string(needed) +
                                       " bytes; the file system of " + FTemp.Path() + " (" + drive +
                                       ") has " + std::to_string(room) + " bytes free.",
                                   "Les fichiers de l'archive occupent " + std::to_string(needed) +
                                       " octets; le système de fichiers de " + FTemp.Path() + " (" +
                                       drive + ") n'a que " + std::to_string(room) +
                                       " octets libres."));
            }

            int extracted = 0;
            std::vector<std::string> failed;
            std::string firstReason;  // of the first member that failed
            std::vector<char> buffer(kChunk);
            for (const auto& [index, base] : members) {
                if (FCancel) {
                    break;
                }
                const char* name = zip_get_name(archive, index, 0);
                zip_stat_t declared;
                zip_stat_init(&declared);
                const bool sized = zip_stat_index(archive, index, 0, &declared) == 0 &&
                                   (declared.valid & ZIP_STAT_SIZE) != 0;
                zip_uint64_t written = 0;
                const std::string target = FTemp.Path() + base;
                zip_file_t* member = zip_fopen_index(archive, index, 0);
                std::string reason;
                TOwnedFd out(member == nullptr
                                 ? -1
                                 : ::open(target.c_str(),
                                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                                          0644));
                if (member == nullptr) {
                    reason = "Cannot read " + base + ": " + zip_strerror(archive);
                } else if (!out.Valid()) {
                    reason = FileErrorText("Cannot create " + target, errno);
                }
                bool complete = out.Valid();
                while (complete) {
                    const zip_int64_t n = zip_fread(member, buffer.data(), buffer.size());
                    if (n <= 0) {
                        complete = n == 0;
                        if (n < 0) {
                            reason = "Cannot read " + base + ": " + zip_file_strerror(member);
                        }
                        break;
                    }
                    written += static_cast<zip_uint64_t>(n);
                    if (!sized || written > declared.size) {
                        // More bytes than the archive announced: whatever it is, not ours.
                        out.Reset();
                        zip_fclose(member);
                        ::unlink(target.c_str());
                        const std::string size =
                            sized ? std::to_string(declared.size) : std::string("?");
                        throw Exception(Tr(
                            "The archive member " + base + " expands beyond its declared size of " +
                                size + " bytes.",
                            "Le fichier " + base + " de l'archive dépasse sa taille déclarée de " +
                                size + " octets."));
                    }
                    complete = WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n));
                    if (!complete) {
                        reason = FileErrorText("Cannot write " + target, errno);
                    }
                    if (complete && !ZipMaster1Progress()) {
                        complete = false;  // cancelled: the file is not finished
                    }
                }
                if (out.Valid() && !out.Close() && complete) {
                    complete = false;
                    reason = FileErrorText("Cannot write " + target, errno);
                }
                if (member != nullptr) {
                    zip_fclose(member);
                }
                if (complete) {
                    ++extracted;
                } else {
                    ::unlink(target.c_str());
                    if (!FCancel) {
                        failed.push_back(Shown(name));
                        if (firstReason.empty()) {
                            firstReason = reason;
                        }
                    }
                }
            }
            if (extracted == 0) {
                throw Exception(firstReason);  // "" when cancelled: the sentence alone says it
            }
            // An extract missing a table must never be installed.
            if (!failed.empty()) {
                std::string list;
                for (const std::string& name : failed) {
                    list += (list.empty() ? "" : ", ") + name;
                }
                throw Exception("Damaged members: " + list +
                                (firstReason.empty() ? "" : "\n" + firstReason));
            }
            return FCancel ? TRowPicture::Cross : TRowPicture::Check;
        });
}

}  // namespace kv
