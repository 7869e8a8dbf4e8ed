/*
 * Reads a listing of table, tag and key expression lines, checks it, and builds .MDX indexes
 * through the xbase context. ValidateMdxListingFile fills EntryList through readMdxListingFile,
 * which also has RemarkOn collect remarks. It then runs the missing, read-only and busy checks in
 * that order; each uses RemoveEntries to drop failing entries and record their tables in its own
 * list. CreateMdx(TTextSink*) then walks the remaining EntryList in listing order, building one
 * entry at a time, and empties the lists when it ends. A run therefore builds nothing unless a
 * successful validation came just before it. Log lines collect in LogLines and reach the log file
 * only through SaveLog.
 */
#include "index/Tmdxcreator.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Filestate.h"
#include "common/Getnextrecord.h"
#include "common/Getprojectversionnumber.h"
#include "common/Processmessages.h"
#include "common/Showmsg.h"
#include "common/Textlines.h"
#include "xbase/Txbcontext.h"
#include "xbase/Txbtaginfo.h"
#include "xbase/Xberror.h"

namespace fs = std::filesystem;

namespace kv {
namespace {

// Keeps `list` ascending and free of duplicates, provided it already was: lower_bound gives the
// first element not less than `item`, and the insert happens only when that element differs. For
// example, {"A","C"} with "B" inserts at index 1, while "C" leaves the list unchanged.
void InsertSorted(std::vector<std::string>& list, const std::string& item) {
    const auto at = std::lower_bound(list.begin(), list.end(), item);
    if (at == list.end() || *at != item) {
        list.insert(at, item);
    }
}

// A linear search, so it also works on the unsorted ReadOnlyTables and BusyTables.
bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The next field of a listing line: blanks (byte 32 only) separate fields.
std::string NextField(const std::string& line, std::size_t& pos) {
    // `pos` is left just past the field, so successive calls walk the line: "T  TAG EXPR" gives
    // "T", then "TAG" after skipping both blanks, then "EXPR". A field never holds a blank.
    while (pos < line.size() && line[pos] == ' ') {
        ++pos;
    }
    const std::size_t start = pos;
    while (pos < line.size() && line[pos] != ' ') {
        ++pos;
    }
    // When the line is exhausted, start equals pos and the field is empty.
    return line.substr(start, pos - start);
}

// The lines of a text file, ended by CR LF, LF or CR.
std::vector<std::string> ReadLines(const std::string& file) {
    std::string content;
    // A read failure goes to ThrowFileError instead of giving an empty listing, so an unreadable
    // listing is told apart from an empty one.
    if (!ReadWholeFile(file, content)) {
        ThrowFileError("Cannot read " + file);
    }
    std::vector<std::string> lines = SplitLines(content);
    for (std::string& line : lines) {
        // Listing bytes are taken as code page 1252 and turned into UTF-8, the form every later
        // step works on.
        line = Cp1252ToUtf8(line);
    }
    return lines;
}

// Text of the listing as it can be shown: control characters as '?'.
std::string Printable(const std::string& text) {
    // Going through 1252 makes each character one byte, whose code point is then tested: C0
    // controls below 0x20, DEL and the C1 range 0x7F–0x9F become '?'. Byte 0x80 maps to U+20AC, so
    // the euro sign is kept.
    std::string bytes = Utf8ToCp1252(text);
    for (char& c : bytes) {
        const char32_t point = Cp1252ToCodePoint(static_cast<unsigned char>(c));
        if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
            c = '?';
        }
    }
    return Cp1252ToUtf8(bytes);
}

// The table's file in `folder`: NAME.DBF, or the one file whose name matches it in another case.
std::string TablePath(const std::string& folder, const std::string& table) {
    // The exact upper-case name is tried first, then a directory scan comparing upper-cased names,
    // so "Calls.dbf" is found for table CALLS. `folder` ends in '/', as SetDatabasePath stores it.
    const std::string wanted = table + ".DBF";
    if (FileExistsNoMsg(folder + wanted)) {
        return folder + wanted;
    }
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (UpperCase(entry.path().filename().string()) == wanted) {
            return folder + entry.path().filename().string();
        }
    }
    // No match, or a folder that cannot be listed (the error lands in `error`), gives the plain
    // path, which verifyMissingFiles then reports as missing.
    return folder + wanted;
}

}  // namespace

TMdxCreator::TMdxCreator() {
    init();
}

// Remarks are left as they are. SetAbort(false) clears whichever token is in use, which may be one
// given by SetCancelToken.
void TMdxCreator::init() {
    clearAllStringLists();
    LogLines.clear();
    ListingFile.clear();
    DatabasePath.clear();
    const std::string program = GetOwnExecutablePath();
    LogFile = fs::path(program).parent_path().string() + "/log.txt";
    SetAbort(false);
    StopOnError = true;
    LogInfo = false;
}

void TMdxCreator::SetMdxListingFile(const std::string& file) {
    ListingFile = Trim(file);
}

void TMdxCreator::SetDatabasePath(const std::string& folder) {
    DatabasePath = Trim(folder);
    // The trailing '/' lets every table path be built by concatenation. An empty path stays empty
    // so validation can refuse it.
    if (!DatabasePath.empty() && DatabasePath.back() != '/') {
        DatabasePath += '/';
    }
}

void TMdxCreator::SetLogFile(const std::string& file) {
    LogFile = Trim(file);
}
void TMdxCreator::SetLogInfo(bool logInfo) {
    LogInfo = logInfo;
}
void TMdxCreator::SetAbort(bool abort) {
    // Token is never null: SetCancelToken puts OwnToken in place of null.
    if (abort) {
        Token->Cancel();
    } else {
        Token->Reset();
    }
}
void TMdxCreator::SetStopOnError(bool stop) {
    StopOnError = stop;
}
void TMdxCreator::SetLanguage(const TLanguage& language) {
    Language = language;
}

// Remarks are not cleared here, so GetRemarks still answers after a run; ValidateMdxListingFile
// clears them itself.
void TMdxCreator::clearAllStringLists() {
    EntryList.clear();
    ListingLines.clear();
    MissingTables.clear();
    ReadOnlyTables.clear();
    BusyTables.clear();
    FailedTables.clear();
}

void TMdxCreator::SaveLog() const {
    std::string content;
    for (const std::string& line : LogLines) {
        // Each line goes back to code page 1252 and ends with CR LF.
        content += Utf8ToCp1252(line) + "\r\n";
    }
    // Whole or not at all, with the system's reason when it cannot be written.
    ReplaceFileSynced(LogFile, content);
}

bool TMdxCreator::readMdxListingFile(std::string& message) {
    // EntryCount counts every entry read. The missing check and the final "N index on M" message
    // compare against it even after entries are dropped.
    EntryCount = 0;
    ListingLines = ReadLines(ListingFile);
    // Only a file without lines fails here. A listing of nothing but comments or blanks succeeds
    // with no entries.
    if (ListingLines.empty()) {
        const std::string empty = ListingFile + Tr(" is empty.", " est vide.");
        if (LogInfo) {
            Log(empty);
            SaveLog();
        }
        message = empty + "\n";
        return false;
    }
    // Where each table's last group of lines began, and the table of the line before.
    std::map<std::string, std::size_t> groups;
    std::string previous;
    for (std::size_t number = 1; number <= ListingLines.size(); ++number) {
        const std::string& line = ListingLines[number - 1];
        // Only a '/' in the very first column marks a comment; an indented '/' starts an entry.
        if ((!line.empty() && line[0] == '/') || Trim(line).empty()) {
            continue;  // a comment, or nothing
        }
        std::size_t pos = 0;
        // All three fields are upper-cased, the expression included. The line "calls ByCall call"
        // gives table CALLS, tag BYCALL and expression CALL, with the table resolved to a file by
        // TablePath.
        const std::string table = UpperCase(Trim(NextField(line, pos)));
        const std::string tag = UpperCase(Trim(NextField(line, pos)));
        const std::string expression = UpperCase(Trim(NextField(line, pos)));
        EntryList.push_back({TablePath(DatabasePath, table), tag, expression});
        ++EntryCount;
        // `number` counts from 1 and includes comment and blank lines, so remarks point at the
        // real listing line.
        RemarkOn(number, table, tag, groups, previous);
    }
    return true;
}

void TMdxCreator::RemarkOn(std::size_t number, const std::string& table, const std::string& tag,
                           std::map<std::string, std::size_t>& groups, std::string& previous) {
    const std::string where =
        ListingFile + Tr(", line ", ", ligne ") + std::to_string(number) + ": ";
    // Built as the listing says, but rarely what its author meant: a later group of lines for a
    // table makes its .MDX anew, without the tags of the earlier group.
    if (table != previous) {
        const auto earlier = groups.find(table);
        if (earlier != groups.end()) {
            const std::string first = std::to_string(earlier->second);
            Remarks.push_back(where + Tr("the tags of " + Printable(table) +
                                             " from here replace those of its "
                                             "group of lines at line " +
                                             first + ".",
                                         "les index de " + Printable(table) +
                                             " à partir d'ici remplacent ceux "
                                             "de son groupe de lignes de la ligne " +
                                             first + "."));
        }
        groups[table] = number;
        previous = table;
    }
    // The index keeps 10 characters of code page 1252, as other dBASE programs read them.
    const std::string stored = XbTagName(Utf8ToCp1252(tag));
    if (Utf8ToCp1252(tag).size() > stored.size()) {
        Remarks.push_back(where + Tr("the tag name " + Printable(tag) + " is cut to " +
                                         Printable(Cp1252ToUtf8(stored)) + " (10 characters).",
                                     "le nom d'index " + Printable(tag) + " est coupé à " +
                                         Printable(Cp1252ToUtf8(stored)) + " (10 caractères)."));
    }
    // Other dBASE programs take a tag name of a letter, then letters, digits and '_'.
    bool portable = !stored.empty() && stored[0] >= 'A' && stored[0] <= 'Z';
    for (const char c : stored) {
        portable = portable && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    }
    if (!stored.empty() && !portable) {
        Remarks.push_back(
            where + Tr("the tag name " + Printable(Cp1252ToUtf8(stored)) +
                           " holds characters other dBASE programs do not accept (a letter, then "
                           "letters, digits and _).",
                       "le nom d'index " + Printable(Cp1252ToUtf8(stored)) +
                           " contient des caractères que d'autres programmes dBASE n'acceptent "
                           "pas (une lettre, puis des lettres, des chiffres et _)."));
    }
}

int TMdxCreator::RemoveEntries(const std::function<bool(const std::string&)>& test,
                               std::vector<std::string>& reported, bool sorted,
                               const std::string& suffix, std::string& message) {
    // erase returns the next iterator, so the loop neither skips nor repeats entries, and
    // survivors keep their order. The count is of entries, not tables: a missing table with three
    // entries adds one message line but returns 3.
    int removed = 0;
    for (auto entry = EntryList.begin(); entry != EntryList.end();) {
        if (!test(entry->Table)) {
            ++entry;
            continue;
        }
        if (!Contains(reported, entry->Table)) {
            message += entry->Table + suffix + "\n";
            // Only MissingTables is kept sorted; the other lists follow discovery order.
            sorted ? InsertSorted(reported, entry->Table) : reported.push_back(entry->Table);
        }
        entry = EntryList.erase(entry);
        ++removed;
    }
    return removed;
}

bool TMdxCreator::verifyMissingFiles(std::string& message) {
    // Entries already hold full paths, so the test checks the file itself.
    MissingCount =
        RemoveEntries([](const std::string& table) { return !FileExistsNoMsg(table); },
                      MissingTables, true, Tr(" is missing.", " est manquant."), message);
    if (LogInfo && MissingCount == 0) {
        Log(Tr("There is no missing dBase table.", "Il n'y a pas de table dBase manquante."));
    }
    if (MissingCount > 0) {
        message += Tr("Cannot create index for missing dBase tables.",
                      "Ne peut créer les index des tables dBase manquantes") +
                   "\n";
    }
    // Entries are compared with entries. A listing of only comments makes both 0, so this line is
    // added while the check still returns true.
    if (MissingCount == EntryCount) {
        const std::string none =
            Tr("Haven't found any dBase table in ", "Aucune table dBase n'a été trouvé dans ") +
            DatabasePath;
        message += none + "\n";
        Log(none);
    }
    return MissingCount == 0;
}

bool TMdxCreator::verifyReadOnlyFiles(std::string& message) {
    const int removed =
        RemoveEntries([](const std::string& table) { return IsReadOnly(table); }, ReadOnlyTables,
                      false, Tr(" is read-only", " est en mode lecture seule"), message);
    if (removed > 0) {
        message += Tr("Cannot create index for read-only files.",
                      "Ne peut créer d'index pour les fichiers en mode lecture seule.") +
                   "\n";
    }
    return removed == 0;
}

bool TMdxCreator::verifyOpenFiles(std::string& message) {
    // Busy state is read once, from one snapshot, for all entries.
    const TOpenFileSnapshot open;
    const int removed = RemoveEntries([&](const std::string& table) { return open.IsBusy(table); },
                                      BusyTables, false, Tr(" is busy", " est occupé"), message);
    if (removed > 0) {
        message += Tr("Cannot create index for busy files.",
                      "Ne peut créer l'index si le fichier dBase est occupé.") +
                   "\n";
    }
    return removed == 0;
}

bool TMdxCreator::ValidateMdxListingFile(std::string& message) {
    message.clear();
    // A run that ended in an exception leaves its lists behind; a validation starts afresh.
    clearAllStringLists();
    Remarks.clear();
    // Replaces `message` with the refusal. Only with LogInfo is it logged, and the log saved at
    // once.
    auto refuse = [&](const std::string& text) {
        if (LogInfo) {
            Log(text);
            SaveLog();
        }
        message = text;
        return false;
    };
    if (ListingFile.empty()) {
        return refuse(
            Tr("You must specify the MDX listing file name.",
               "Vous devez spécifier le nom du fichier contenant la liste des index MDX à "
               "créer"));
    }
    if (DatabasePath.empty()) {
        return refuse(Tr("You must specify the database path.",
                         "Vous devez spécifier le chemin menant à la base de données."));
    }
    if (!DirectoryExistsNoMsg(DatabasePath)) {
        return refuse(
            Tr("Invalid database path", "Le chemin menant à la base de données n'est pas valide."));
    }
    if (!FileExistsNoMsg(ListingFile)) {
        return refuse(ListingFile + Tr(" does not exist", " n'existe pas"));
    }
    if (!readMdxListingFile(message)) {
        clearAllStringLists();
        return false;
    }
    bool result = true;
    // Without log info any problem fails the validation; with it the entries are dropped and
    // logged, and the rest is built.
    auto judge = [&](bool clean, const std::vector<std::string>& tables, const std::string& suffix,
                     const std::string& summary) {
        // `clean` means the check removed nothing. In lenient mode the offending entries are
        // already gone from EntryList, so logging them is all that remains.
        if (clean) {
            return;
        }
        if (!LogInfo) {
            result = false;
            return;
        }
        for (const std::string& table : tables) {
            Log(table + suffix);
        }
        Log(summary);
    };
    // The missing check runs first, so the read-only and busy checks only ever see files that
    // exist.
    const bool nothingMissing = verifyMissingFiles(message);
    // In lenient mode with every entry missing, nothing is left to build, so the log is saved and
    // validation fails. Without LogInfo, judge fails it anyway.
    if (!nothingMissing && LogInfo && MissingCount == EntryCount) {
        SaveLog();
        clearAllStringLists();
        return false;
    }
    judge(nothingMissing, MissingTables, Tr(" is missing", " est manquant"),
          Tr("Cannot create index if dBase file is missing.",
             "Ne peut créer l'index si le fichier dBase est manquant."));
    judge(verifyReadOnlyFiles(message), ReadOnlyTables,
          Tr(" is read-only", " est en mode lecture seule"),
          Tr("Cannot create index if dBase file is read-only",
             "Ne peut créer l'index si le fichier dBase est en mode lecture seule"));
    judge(verifyOpenFiles(message), BusyTables, Tr(" is busy", " est occupé"),
          Tr("Cannot create index if dBase file is busy",
             "Ne peut créer l'index si le fichier dBase est occupé."));
    // A failed validation empties EntryList, so a CreateMdx called afterwards builds nothing.
    if (!result) {
        clearAllStringLists();
        return false;
    }
    // The remarks on a listing that is built all the same, after whatever else was said.
    for (const std::string& remark : Remarks) {
        message += remark + "\n";
        if (LogInfo) {
            Log(remark);
        }
    }
    return true;
}

void TMdxCreator::CreateMdx(TTextSink* label) {
    // A token given by a run is the run's: clearing it here would lose a cancel that came
    // before the build started.
    if (Token == &OwnToken) {
        OwnToken.Reset();
    }
    const std::string noIndex = Tr("No index will be created for this dBase table.",
                                   "Aucun index ne sera créé pour cette table dBase.");
    // `built` counts successful entries, while EntryCount includes dropped ones: 5 listing lines
    // with one missing table dropped leniently and 4 built show "4 index on 5".
    int built = 0;
    auto show = [&](const std::string& text) {
        if (label != nullptr) {
            label->SetText(text);
        }
    };
    auto aborted = [&] {
        show(Tr("Abort. ", "Annulé. ") + std::to_string(built) + Tr(" index on ", " index sur ") +
             std::to_string(EntryCount) + Tr(" were created correctly.", " ont bien été créés."));
        clearAllStringLists();
    };
    // The engine asks this between its steps: an abort stops the entry being built.
    const TXbBuildCallback watch = [&](const TXbBuildProgress& progress) {
        if (Progress && !Progress(progress)) {
            Token->Cancel();
        }
        return !Token->IsCancelled();
    };
    TXbTagInfo tags;
    // Starting `current` at the first table keeps the first entry from freeing an empty tag set.
    std::string current = EntryList.empty() ? "" : EntryList.front().Table;
    for (const TEntry& entry : EntryList) {
        ProcessMessages();
        if (Token->IsCancelled()) {
            return aborted();
        }
        // After one entry of a table fails, its later entries are skipped.
        if (Contains(FailedTables, entry.Table)) {
            continue;
        }
        // Tags accumulate only across consecutive entries of one table, so the second entry builds
        // with tags one and two. A table listed again later starts from fresh tags, which is what
        // RemarkOn warns about.
        if (entry.Table != current) {
            tags.Free();  // a new group: the tags of the table before are done
            current = entry.Table;
        }
        show(Tr("Now creating index for ", "Création des index en cours: ") + entry.Table);
        ProcessMessages();
        // A fresh context per entry; every path below closes it.
        TXbContext context;
        try {
            context.UseForBuilding();
            tags.Add(entry.Tag, entry.Expression);
            TXbTable* table = context.Open(entry.Table);
            // Opening, then creating: each failure leaves the table out of the run.
            auto failed = [&](const std::string& boxText, const std::string& logText) {
                InsertSorted(FailedTables, entry.Table);
                if (LogInfo) {
                    Log(logText + entry.Table);
                    Log(noIndex);
                    context.CloseAll();
                    return;
                }
                // The engine's own reason on a second line: a bad expression, an unknown
                // field, too many tags, a name too long.
                const std::string reason = context.ErrorMessage();
                const std::string text =
                    boxText + entry.Table + (reason.empty() ? "" : "\n" + reason);
                if (!StopOnError) {
                    ShowMsg(text, "Velmora", MB_OK);
                }
                throw Exception(text);
            };
            // The `continue` is reached only in lenient mode; otherwise `failed` has thrown.
            if (table == nullptr || context.ErrorCode() != 0) {
                failed(Tr("Error opening table ", "Erreur lors de l'ouverture de la table "),
                       Tr("Error opening table ", "Erreur lors de l'ouverture de la table "));
                continue;
            }
            const int created = context.CreateIndex(table, tags, watch);
            // xbCancelled counts as an abort only when the token is cancelled; otherwise it falls
            // through and is handled as a failure.
            if (created == xbCancelled && Token->IsCancelled()) {
                // The table keeps the index it had before this entry.
                context.CloseAll();
                return aborted();
            }
            if (created != 0) {
                failed(
                    Tr("Error creating index for ", "Erreur lors de création de l'index de "),
                    Tr("Error creating index for ", "Erreur lors de la création de l'index de "));
                continue;
            }
            ++built;
            context.CloseAll();
        } catch (const Exception&) {
            context.CloseAll();
            if (StopOnError) {
                show(Tr("Aborted. Error creating index for ",
                        "Annulé. Erreur lors de création de l'index de ") +
                     entry.Table);
                throw;
            }
        }
    }
    // Clearing the lists at the end means a second CreateMdx without a new validation builds
    // nothing.
    const std::string done = Tr("Done. ", "Terminé. ") + std::to_string(built) +
                             Tr(" index on ", " index sur ") + std::to_string(EntryCount) +
                             Tr(" were created successfully.", " ont bien été créés.");
    show(done);
    if (LogInfo) {
        Log(done);
        SaveLog();
    }
    clearAllStringLists();
}

void TMdxCreator::CreateMdx(const std::string& tableFile, const std::string& tagName,
                            const std::string& expression) {
    // Runs the same checks as validation but shows each refusal in a box, with no log, no cancel
    // token and no progress callback. `tableFile` is appended as given, with no search for a name
    // in another case.
    const std::string cannot = "\n" + Tr("Cannot create index.", "Incapable de créer l'index.");
    auto refuse = [](const std::string& text) { ShowMsg(text, "Velmora", MB_OK); };
    if (DatabasePath.empty()) {
        return refuse(Tr("You must specify the database path.",
                         "Vous devez spécifier le chemin menant à la base de données."));
    }
    if (!DirectoryExistsNoMsg(DatabasePath)) {
        return refuse(Tr("You must specify a valid database path.",
                         "Vous devez spécifier un chemin menant à la base de données valide."));
    }
    const std::string path = DatabasePath + tableFile;
    if (!FileExistsNoMsg(path)) {
        return refuse(Tr("The dBase table does not exist in the database path",
                         "La table dBase n'existe pas."));
    }
    if (IsReadOnly(path)) {
        return refuse(
            Tr("The dBase table is read-only", "La table dBase est en mode lecture-seule.") +
            cannot);
    }
    if (TOpenFileSnapshot().IsBusy(path)) {
        return refuse(Tr("The dBase table is busy", "La table dBase est occupé.") + cannot);
    }
    TXbContext context;
    context.UseForBuilding();
    TXbTagInfo tags;
    tags.Add(tagName, expression);
    TXbTable* table = context.Open(path);
    // Failures here throw kv::Exception without a box or the engine's reason.
    if (table == nullptr || context.ErrorCode() != 0) {
        throw Exception(Tr("Error opening table.", "Erreur lors de l'ouverture de la table."));
    }
    if (context.CreateIndex(table, tags) != 0) {
        throw Exception(Tr("Error creating index.", "Erreur lors de la création de l'index."));
    }
}

}  // namespace kv
