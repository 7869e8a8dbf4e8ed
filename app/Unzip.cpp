// The extraction: every member of the archive lands directly in the temporary folder under its
// base name; the archive is deleted whatever the outcome.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <vector>

#include "app/Tupdaterun.h"
#include "app/Zipmembers.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Processmessages.h"

namespace kv {
namespace {

// Each zip_fread call reads at most this many bytes (65536) into one buffer that is reused for
// every member.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

// Called after each chunk is written. It lets pending events run so a Cancel can register, and it
// returns false once the run is cancelled, which stops the copy of the current member partway.
bool TUpdateRun::ZipMaster1Progress() {
    ProcessMessages();
    return !FCancel.IsCancelled();
}

// The extraction runs in three steps inside ActionFrame: open the archive, judge every name and
// the summed declared sizes, then copy each member to its base name. Any exception thrown inside
// the action reaches ActionFrame, which reports the failure. If the run was already cancelled, it
// returns before touching the archive, so the archive is left in place.
void TUpdateRun::Unzip() {
    if (FCancel.IsCancelled()) {
        return;
    }
    const std::string archivePath = FTemp.Path() + "baserad.zip";
    // The guard is declared before ActionFrame, so its destructor unlinks the archive after the
    // action has returned or thrown.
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
            // zip_open reports failure only through `error`. That code is turned into text through
            // a zip_error_t, which must be initialised and then finished.
            zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
            if (archive == nullptr) {
                zip_error_t reason;
                zip_error_init_with_code(&reason, error);
                const std::string text = zip_error_strerror(&reason);
                zip_error_fini(&reason);
                throw Exception("Cannot open " + archivePath + ": " + text);
            }
            // zip_discard closes the archive without writing anything back. The guard closes it on
            // every throw below.
            struct Close {
                zip_t* Archive;
                ~Close() { zip_discard(Archive); }
            } close{archive};

            // Every name is judged before the first byte is written: an archive whose members
            // would collide with each other or with our own files is refused whole.
            // The longest name both the temporary and the database folder can hold.
            long nameMax = 255;
            // pathconf returns -1 when there is no limit or it cannot tell, so only positive
            // values lower the 255 default. Both folders count because the files end up in the
            // database folder.
            for (const std::string& folder : {FTemp.Path(), Options.DatabaseDir}) {
                const long most = ::pathconf(folder.c_str(), _PC_NAME_MAX);
                if (most > 0 && most < nameMax) {
                    nameMax = most;
                }
            }
            const std::vector<TZipMember> members =
                ExtractableMembers(archive, nameMax, Options.Language);
            // What the members declare must fit where they are written, before the first is.
            long long needed = 0;
            // Members with no readable size add nothing. Each size is capped at 2^60 and the sum
            // at 2^62, so two members each claiming the largest size add up to 2^61 instead of
            // wrapping.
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
            // A negative room means the free space is unknown, and the check is skipped.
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

            // `extracted` counts finished files. `failed` holds the shown names of members that
            // failed for a reason other than cancellation.
            int extracted = 0;
            std::vector<std::string> failed;
            std::string firstReason;  // of the first member that failed
            std::vector<char> buffer(kChunk);
            for (const auto& [index, base] : members) {
                if (FCancel.IsCancelled()) {
                    break;
                }
                const char* name = zip_get_name(archive, index, 0);
                zip_stat_t declared;
                zip_stat_init(&declared);
                const bool sized = zip_stat_index(archive, index, 0, &declared) == 0 &&
                                   (declared.valid & ZIP_STAT_SIZE) != 0;
                zip_uint64_t written = 0;
                const std::string target = FTemp.Path() + base;
                // The target is opened only when the member opened. O_NOFOLLOW refuses to open
                // through a symbolic link, and O_TRUNC empties a leftover file of the same name.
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
                // When either open failed, the copy loop is skipped, and `reason` already says
                // why.
                bool complete = out.Valid();
                while (complete) {
                    const zip_int64_t n = zip_fread(member, buffer.data(), buffer.size());
                    // A zero read means the member ended and the file is complete. A negative read
                    // is a read error.
                    if (n <= 0) {
                        complete = n == 0;
                        if (n < 0) {
                            reason = "Cannot read " + base + ": " + zip_file_strerror(member);
                        }
                        break;
                    }
                    written += static_cast<zip_uint64_t>(n);
                    // Overrun is checked after every chunk. For a declared size of 1000, a member
                    // that yields 1001 bytes throws on its first chunk. A member with no declared
                    // size throws on its first non-empty chunk. This aborts the whole extraction
                    // instead of counting one failed member.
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
                    // `errno` is read at once for the reason, before any later call can change it.
                    complete = WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(n));
                    if (!complete) {
                        reason = FileErrorText("Cannot write " + target, errno);
                    }
                    if (complete && !ZipMaster1Progress()) {
                        complete = false;  // cancelled: the file is not finished
                    }
                }
                // A failing close turns a finished file into a failed one. It replaces the reason
                // only while the file still counted as complete, so an earlier reason is kept.
                if (out.Valid() && !out.Close() && complete) {
                    complete = false;
                    reason = FileErrorText("Cannot write " + target, errno);
                }
                if (member != nullptr) {
                    zip_fclose(member);
                }
                // Any unfinished file is unlinked, so no partial file stays behind. Files cut
                // short by cancellation are not listed as failed.
                if (complete) {
                    ++extracted;
                } else {
                    ::unlink(target.c_str());
                    if (!FCancel.IsCancelled()) {
                        failed.push_back(ShownMemberName(name));
                        if (firstReason.empty()) {
                            firstReason = reason;
                        }
                    }
                }
            }
            // This is reached when every member failed, when cancellation came before any file
            // finished, or when the archive had no extractable member. The last two throw an empty
            // reason.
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
            // Cancelling after at least one file finished ends the row with a cross instead of an
            // exception.
            return FCancel.IsCancelled() ? TRowPicture::Cross : TRowPicture::Check;
        });
}

}  // namespace kv
