#pragma once
// Zip archives made by the tests with libzip.

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kvtest {

struct ZipMember {
    std::string Name;     // a name ending in '/' is a folder entry
    std::string Content;  // for a link: its target
    bool Link = false;
    bool Stored = false;  // uncompressed, so tests can damage its bytes in place
};

inline void MakeZip(const std::string& path, const std::vector<ZipMember>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    for (const ZipMember& member : members) {
        if (member.Name.ends_with("/")) {
            zip_dir_add(archive, member.Name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* source =
            zip_source_buffer(archive, member.Content.data(), member.Content.size(), 0);
        const zip_int64_t index =
            zip_file_add(archive, member.Name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            throw std::runtime_error("cannot add " + member.Name);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (member.Link) {
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
        }
        if (member.Stored) {
            zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
        }
    }
    if (zip_close(archive) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace kvtest
