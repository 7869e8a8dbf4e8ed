// The last look before installing: a table that does not open, or an index that does not walk or
// does not cover its table, must never replace what the database folder holds. It runs on a
// worker thread beside the staging's syncs, so it touches neither the view nor the run's state.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/Verifybeforeinstall.h"
#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "xbase/Tdbffile.h"
#include "xbase/Tmdxfile.h"
#include "xbase/Tndxfile.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

// Walks one index tree: every record number within the table, and as many keys as the table has
// records (fewer only for a unique or filtered tag).
std::string CheckTree(TXbTreeWalker& walker, uint32_t records, bool mayHaveFewer) {
    // The walk returns the first fault as text, or an empty string when it finds none. For a table
    // of 10 records, a key pointing to record 0 or 11 fails. An eleventh key fails as soon as it
    // is seen, without walking further.
    uint64_t keys = 0;
    for (bool more = walker.First(); more; more = walker.Next()) {
        if (walker.RecNo() == 0 || walker.RecNo() > records) {
            return "a key points to record " + std::to_string(walker.RecNo()) + " of " +
                   std::to_string(records);
        }
        if (++keys > records) {
            return "more keys than records";
        }
    }
    // With 10 records, 8 keys pass for a unique or filtered tag, but any other tag fails with "8
    // keys for 10 records".
    if (!mayHaveFewer && keys != records) {
        return std::to_string(keys) + " keys for " + std::to_string(records) + " records";
    }
    return "";
}

}  // namespace

// Tables are checked first, to learn their record counts, and then each index is checked against
// its table's count. The first damaged file throws, so later files are not examined. Names that
// are not .DBF, .MDX or .NDX are ignored.
void VerifyBeforeInstall(const std::string& folder, const std::vector<std::string>& names,
                         TLanguage language) {
    const auto Tr = [language](const std::string& english, const std::string& french) {
        return kv::Tr(language, english, french);
    };
    // The tables by upper-cased stem, with their record counts.
    std::map<std::string, uint32_t> records;
    for (const std::string& name : names) {
        if (UpperCase(fs::path(name).extension().string()) != ".DBF") {
            continue;
        }
        const std::string path = folder + name;
        std::string reason;
        try {
            auto table = TDbfFile::Open(path, true, false);
            struct stat info {};
            // The expected size is computed in 64 bits, so a large record count times the record
            // length cannot overflow. One byte beyond the records is also accepted.
            const uint64_t needed = static_cast<uint64_t>(table->HeaderLength()) +
                                    static_cast<uint64_t>(table->RecordCount()) *
                                        static_cast<uint64_t>(table->RecordLength());
            if (::stat(path.c_str(), &info) != 0) {
                reason = "the file cannot be read";
            } else if (static_cast<uint64_t>(info.st_size) != needed &&
                       static_cast<uint64_t>(info.st_size) != needed + 1) {
                reason = "its header announces " + std::to_string(needed) +
                         " bytes, the file has " + std::to_string(info.st_size);
            } else {
                // Only tables that pass are recorded. They are keyed by upper-cased stem, so index
                // names match regardless of case.
                records[UpperCase(fs::path(name).stem().string())] = table->RecordCount();
            }
        } catch (const Exception& e) {
            reason = e.Message;
        }
        if (!reason.empty()) {
            throw Exception(Tr("The table " + name + " is damaged: " + reason,
                               "La table " + name + " est endommagée: " + reason));
        }
    }
    for (const std::string& name : names) {
        const std::string extension = UpperCase(fs::path(name).extension().string());
        if (extension != ".MDX" && extension != ".NDX") {
            continue;
        }
        const std::string stem = UpperCase(fs::path(name).stem().string());
        std::string table, reason;
        // An MDX matches a table with the same stem. An NDX matches when its stem minus the last
        // character equals the table stem, using only the first seven characters of an
        // eight-character table stem. So CUSTOMEX.NDX belongs to CUSTOMER, and ABC1.NDX to ABC. If
        // several tables match, the last one in map order wins.
        for (const auto& [tableStem, count] : records) {
            const std::string ndxStem = tableStem.size() == 8 ? tableStem.substr(0, 7) : tableStem;
            if (extension == ".MDX" ? stem == tableStem
                                    : !stem.empty() && stem.substr(0, stem.size() - 1) == ndxStem) {
                table = tableStem;
            }
        }
        if (table.empty()) {
            reason = Tr("its table is not part of the extract",
                        "sa table ne fait pas partie de "
                        "l'extrait");
        } else {
            try {
                // The entry already exists, because `table` came from this map.
                const uint32_t count = records[table];
                if (extension == ".MDX") {
                    const TMdxFile index(folder + name);
                    for (const TMdxFile::TTag& tag : index.Tags()) {
                        // A filter of nothing but spaces counts as no filter. Unique or filtered
                        // tags may have fewer keys than records.
                        const bool filtered =
                            tag.Filter.find_first_not_of(' ') != std::string::npos;
                        reason = CheckTree(*index.Walker(tag), count, tag.Unique || filtered);
                        if (!reason.empty()) {
                            reason = "tag " + tag.Name + ": " + reason;
                            break;
                        }
                    }
                } else {
                    const TNdxFile index(folder + name);
                    reason = CheckTree(*index.Walker(), count, index.Unique());
                }
            } catch (const Exception& e) {
                reason = e.Message;
            }
        }
        if (!reason.empty()) {
            throw Exception(Tr("The index " + name + " is damaged: " + reason,
                               "L'index " + name + " est endommagé: " + reason));
        }
    }
}

}  // namespace kv
