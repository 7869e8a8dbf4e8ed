/*
 * Three fuzz bodies each feed arbitrary bytes to one of the update's readers and return 1 as soon
 * as a promised property fails: the manifest parser, the install journal loader and the zip member
 * filter. Names that come out of a record are checked again with InFolder, a rule written here
 * apart from the readers' own. The manifest and journal targets preset a known value before
 * reading, so that a refusal can be checked for leaving it untouched. What reads must then write
 * and read back to the same value. The journal and zip targets work in a scratch folder that each
 * call creates, and the zip target runs the filter under every combination of name limit and
 * language.
 */
#include "app/fuzz/Appfuzztargets.h"

#include <sys/stat.h>
#include <zip.h>

#include <cctype>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/Tinstalljournal.h"
#include "app/Tmanifest.h"
#include "app/Zipmembers.h"
#include "common/Exceptions.h"
#include "common/Maskedaddress.h"
#include "common/Tworkarea.h"
#include "common/fuzz/Fuzzscratch.h"
#include "common/fuzz/Fuzztext.h"

namespace kv {
namespace {

// The rule every name a record gives must keep, written apart from the readers' own.
bool InFolder(const std::string& name) {
    // The separator set is built with an explicit length of 2 because a plain "/\0" literal would
    // stop at the NUL and hold only '/'; this way a name with an embedded NUL byte is refused too.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Called once to fill the manifest before parsing and once more to compare after a refusal, so
// both calls must build equal values.
TManifest SeedManifest() {
    TManifest seed;
    seed.Url = "https://example.org/baserad.zip";
    seed.ArchiveSize = 7;
    seed.ArchiveSha256 = std::string(64, 'a');
    seed.Files.push_back({"FMSTATIO.DBF", 3, std::string(64, 'b')});
    return seed;
}

// A database folder with its working folder, owner-only as the install makes it.
std::string MakeDatabaseFolder(const TFuzzScratch& scratch, const std::string& name) {
    // An abort here ends the run instead of going on to test the journal against a folder that was
    // never made.
    const std::string db = scratch.Path(name) + "/";
    if (::mkdir(db.c_str(), 0700) != 0 || ::mkdir(TWorkArea(db).DirEntry().c_str(), 0700) != 0) {
        std::abort();
    }
    return db;
}

// Each byte is cast to unsigned char before toupper, because passing a negative char value is
// undefined; the folded names are what the duplicate and reserved-name checks compare.
std::string AsciiUpper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

int FuzzManifest(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TManifest manifest = SeedManifest();
    if (!manifest.Parse(text)) {
        // A refused text must leave every field as the seed had it: no half-read state.
        return manifest == SeedManifest() ? 0 : 1;
    }
    for (const TManifestFile& file : manifest.Files) {
        if (!InFolder(file.Name)) {
            return 1;
        }
    }
    // The address is written with its password masked: that is what reads back.
    const std::string written = manifest.Text();
    manifest.Url = MaskedAddress(manifest.Url);
    // The round trip must reach a fixed point: the written text parses, equals the masked
    // manifest, and writes out byte for byte the same again.
    TManifest again;
    return again.Parse(written) && again == manifest && again.Text() == written ? 0 : 1;
}

int FuzzInstallJournal(const uint8_t* data, size_t size) {
    const TFuzzScratch scratch;
    const std::string db = MakeDatabaseFolder(scratch, "db");
    TInstallJournal journal(db);
    // The bytes are written straight to the journal's own path, <db>/<FolderName>/<JournalName>,
    // so Load meets them without the writer having shaped them.
    scratch.Write(std::string("db/") + TWorkArea::FolderName + "/" + TWorkArea::JournalName, data,
                  size);
    ::chmod(journal.Area().JournalPath().c_str(), 0600);
    const std::vector<TJournalEntry> seed{
        {TJournalEntry::Add, "FMSTATIO.DBF", {3, std::string(64, 'c')}}};
    journal.Entries = seed;
    try {
        if (!journal.Load()) {
            return 1;  // the journal is there: "none" would be a lie
        }
    } catch (const Exception&) {
        return journal.Entries == seed ? 0 : 1;
    }
    for (const TJournalEntry& entry : journal.Entries) {
        if (!InFolder(entry.Name)) {
            return 1;
        }
    }
    // A second folder keeps the fuzzed file intact; reading through the separate object `again`
    // makes the check read what Write put on disk rather than what `copy` holds in memory.
    const std::string copyDb = MakeDatabaseFolder(scratch, "copy");
    TInstallJournal copy(copyDb);
    copy.Entries = journal.Entries;
    TInstallJournal again(copyDb);
    try {
        copy.Write();
        if (!again.Load()) {
            return 1;
        }
    } catch (const Exception&) {
        return 1;  // what was read must write and read back
    }
    return again.Entries == journal.Entries && !again.Committed ? 0 : 1;
}

int FuzzZipMembers(const uint8_t* data, size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    // With freep set to 0 the source does not own `data`, which stays the fuzzer's.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (archive == nullptr) {
        // A failed zip_open_from_source leaves the source with the caller, so it is freed here; on
        // success the archive owns it and zip_discard releases both.
        if (source != nullptr) {
            zip_source_free(source);
        }
        return 0;  // not an archive: the extraction stops at the opening
    }
    const std::unique_ptr<zip_t, decltype(&zip_discard)> close(archive, zip_discard);
    // Spelled in upper case because they are compared with AsciiUpper'd member names.
    const char* reserved[] = {"BASERAD.ZIP", "LISTNDX.BAT", "INDEXIT.EXE",
                              "LISTMDX.DAT", ".VELMORA",    ".VELMORA-TEMP"};
    // Four passes per input; the limit of 12 makes the length rule bite, e.g. "FMSTATIO.DBF" is
    // exactly 12 bytes and still fits.
    for (const long nameMax : {255L, 12L}) {
        for (const TLanguage language : {lgEnglish, lgFrench}) {
            std::vector<TZipMember> members;
            try {
                members = ExtractableMembers(archive, nameMax, language);
            } catch (const Exception& e) {
                if (!FuzzShowable(e.what())) {
                    return 1;
                }
                continue;
            }
            std::vector<std::string> upper;
            for (const TZipMember& member : members) {
                const char* name = zip_get_name(archive, member.Index, 0);
                const std::string whole = name == nullptr ? "" : name;
                // The kept name must be the tail of the stored name: with whole
                // "extract/FMSTATIO.DBF" (20 bytes) and Name "FMSTATIO.DBF" (12), the compare
                // starts at offset 8 and matches.
                if (!InFolder(member.Name) || member.Name.find('\\') != std::string::npos ||
                    static_cast<long>(member.Name.size()) > nameMax || !FuzzShowable(member.Name) ||
                    whole.size() < member.Name.size() ||
                    whole.compare(whole.size() - member.Name.size(), std::string::npos,
                                  member.Name) != 0) {
                    return 1;
                }
                upper.push_back(AsciiUpper(member.Name));
                for (const char* ours : reserved) {
                    if (upper.back() == ours) {
                        return 1;
                    }
                }
                // k + 1 < size stops before the name just pushed, so each name is compared with
                // every earlier one but not with itself.
                for (size_t k = 0; k + 1 < upper.size(); ++k) {
                    if (upper[k] == upper.back()) {
                        return 1;
                    }
                }
            }
        }
    }
    return 0;
}

}  // namespace kv
