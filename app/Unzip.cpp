// The extraction: every member of the archive lands directly in the temporary folder under its
// base name; the archive is deleted whatever the outcome.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <vector>

#include "app/Tupdaterun.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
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

}  // namespace

bool TUpdateRun::ZipMaster1Progress() {
    ProcessMessages();
    return !FCancel;
}

void TUpdateRun::Unzip() {
    if (FCancel) {
        return;
    }
    const std::string archivePath = FTempDir + "baserad.zip";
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
                throw Exception("");  // nothing extracted: the sentence alone says it
            }
            struct Close {
                zip_t* Archive;
                ~Close() { zip_discard(Archive); }
            } close{archive};

            int extracted = 0;
            std::vector<std::string> failed;
            std::vector<char> buffer(kChunk);
            const zip_int64_t count = zip_get_num_entries(archive, 0);
            for (zip_int64_t i = 0; i < count && !FCancel; ++i) {
                const auto index = static_cast<zip_uint64_t>(i);
                const char* name = zip_get_name(archive, index, 0);
                const std::string base = name != nullptr ? BaseName(name) : "";
                // Folders are not recreated, and links are not followed out of the folder.
                if (base.empty() || IsSymbolicLink(archive, index)) {
                    continue;
                }
                const std::string target = FTempDir + base;
                zip_file_t* member = zip_fopen_index(archive, index, 0);
                const int out =
                    member == nullptr
                        ? -1
                        : ::open(target.c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
                bool complete = out >= 0;
                while (complete) {
                    const zip_int64_t n = zip_fread(member, buffer.data(), buffer.size());
                    if (n <= 0) {
                        complete = n == 0;
                        break;
                    }
                    complete = ::write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
                    if (!ZipMaster1Progress()) {
                        complete = false;  // cancelled: the file is not finished
                    }
                }
                if (out >= 0) {
                    complete = ::close(out) == 0 && complete;
                }
                if (member != nullptr) {
                    zip_fclose(member);
                }
                if (complete) {
                    ++extracted;
                } else {
                    ::unlink(target.c_str());
                    if (!FCancel) {
                        failed.push_back(name);
                    }
                }
            }
            if (extracted == 0) {
                throw Exception("");
            }
            // An extract missing a table must never be installed.
            if (!failed.empty()) {
                std::string list;
                for (const std::string& name : failed) {
                    list += (list.empty() ? "" : ", ") + name;
                }
                throw Exception("Damaged members: " + list);
            }
            return FCancel ? TRowPicture::Cross : TRowPicture::Check;
        });
}

}  // namespace kv
