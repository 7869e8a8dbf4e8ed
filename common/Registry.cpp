/*
 * Keeps registry keys and values in one text file per root and changes that file by whole-file
 * transactions. ParseRegistryText turns the text into a TRegistryData map keyed by lower-cased
 * full path, and FormatRegistryFile turns a map back into text. TRegistry holds a Snapshot of what
 * it last read or wrote, plus the open key's path below the root. Reads look only at the Snapshot,
 * which OpenKey and KeyExists refresh from the file; every write goes through Transact, which
 * takes the lock file, rereads, applies the change and replaces the file. Between BeginUpdate and
 * the outermost EndUpdate, changes are queued in Pending and replayed together in one transaction.
 */
#include "common/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Textlines.h"

namespace kv {
namespace {

// FormatRegistryFile always writes this header; ParseRegistryText accepts it or kOldHeader as the
// first meaningful line.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kOldHeader = "REGEDIT4";

// Names compare by the system's one case rule.
std::string Lower(const std::string& text) {
    // Map keys and value-name comparisons both go through this, so every lookup must lower its
    // path the same way or it will miss.
    return LowerCase(text);
}

bool SameName(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

const char* RootName(TRootKey root) {
    // Any root other than HKEY_CURRENT_USER gets the machine name.
    return root == TRootKey::HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// "a\\b\" and "\a\b" are the same key "a\b".
std::string NormalizeKey(const std::string& key) {
    // Splits on backslashes and drops empty parts, so repeated, leading and trailing separators
    // vanish; an empty or all-backslash key gives "".
    std::string result;
    std::istringstream parts(key);
    std::string part;
    while (std::getline(parts, part, '\\')) {
        if (!part.empty()) {
            result += (result.empty() ? "" : "\\") + part;
        }
    }
    return result;
}

// True only for a strict descendant: the ancestor must be followed by a backslash, so "root\ab" is
// not below "root\a". Both arguments must already be lower-cased.
bool IsBelow(const std::string& lowerPath, const std::string& lowerAncestor) {
    return lowerPath.size() > lowerAncestor.size() &&
           lowerPath.compare(0, lowerAncestor.size(), lowerAncestor) == 0 &&
           lowerPath[lowerAncestor.size()] == '\\';
}

bool KeyIn(const TRegistryData& data, const std::string& fullPath) {
    const std::string wanted = Lower(fullPath);
    // A path without a backslash is a bare root name.
    if (wanted.find('\\') == std::string::npos) {
        return true;  // a root always exists
    }
    if (data.count(wanted) != 0) {
        return true;
    }
    // Descendants sort together right after "wanted\"; a key exists when it has one.
    const auto it = data.lower_bound(wanted + "\\");
    // For wanted "hkey_current_user\a" with only "hkey_current_user\a\b" stored, lower_bound lands
    // on that entry and IsBelow confirms it, so the parent counts as present.
    return it != data.end() && IsBelow(it->first, wanted);
}

// Finds or creates the entry by lower-cased path; Path keeps the spelling of the call that created
// it, so later access with other case does not rename the key.
TRegKeyData& KeyFor(TRegistryData& data, const std::string& fullPath) {
    auto& key = data[Lower(fullPath)];
    if (key.Path.empty()) {
        key.Path = fullPath;
    }
    return key;
}

// Replaces the value of the same name, or appends a new one.
void PutValue(std::vector<TRegValue>& values, TRegValue value) {
    // Names match without regard to case; a replaced value keeps its place in the list but takes
    // the new spelling of its name.
    const auto same = std::find_if(values.begin(), values.end(), [&](const TRegValue& v) {
        return SameName(v.Name, value.Name);
    });
    if (same != values.end()) {
        *same = std::move(value);
    } else {
        values.push_back(std::move(value));
    }
}

// --- parsing -------------------------------------------------------------------------------

class ParseError {
  public:
    // Carries only the reason; ReadRegistryFile adds the file name and line number when it turns
    // this into ERegistryException.
    explicit ParseError(std::string reason) : Reason(std::move(reason)) {}
    std::string Reason;
};

// A quoted text at `pos` with the escapes \\ and \"; `pos` ends after the closing quote.
std::string ParseQuoted(const std::string& line, std::size_t& pos) {
    std::string text;
    // pos starts on the opening quote, so the first step moves past it.
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            return text;
        }
        if (c == '\\') {
            if (pos + 1 >= line.size() || (line[pos + 1] != '\\' && line[pos + 1] != '"')) {
                throw ParseError("unknown escape in a quoted text");
            }
            text += line[++pos];
        } else {
            text += c;
        }
    }
    throw ParseError("a quoted text has no closing quote");
}

// Called only for lines starting with '@' or '"', with no blanks around '='; for example
// "Size"=dword:0000002a gives an rdInteger with Dword 42.
TRegValue ParseValueLine(const std::string& line) {
    TRegValue value;
    std::size_t pos = 0;
    if (line[0] == '@') {
        pos = 1;  // the key's default value
    } else {
        value.Name = ParseQuoted(line, pos);
    }
    if (pos >= line.size() || line[pos] != '=') {
        throw ParseError("'=' expected after the value name");
    }
    ++pos;
    if (pos < line.size() && line[pos] == '"') {
        value.Type = TRegDataType::rdString;
        value.Text = ParseQuoted(line, pos);
    } else if (line.compare(pos, 6, "dword:") == 0) {
        pos += 6;
        // Counts the run of hex digits after "dword:"; one to eight of them always fit 32 bits,
        // and anything after them is caught below.
        const std::size_t digits = line.find_first_not_of("0123456789abcdefABCDEF", pos);
        const std::size_t count = (digits == std::string::npos ? line.size() : digits) - pos;
        if (count == 0 || count > 8) {
            throw ParseError("a dword needs one to eight hexadecimal digits");
        }
        value.Type = TRegDataType::rdInteger;
        value.Dword = static_cast<std::uint32_t>(std::stoul(line.substr(pos, count), nullptr, 16));
        pos += count;
    } else {
        throw ParseError("only string and dword values are supported");
    }
    // Anything after the closing quote or the digits, such as a trailing comment, is rejected;
    // trailing blanks were already trimmed by the caller.
    if (pos != line.size()) {
        throw ParseError("unexpected text after the value");
    }
    return value;
}

// lineNumber is a reference so that after a throw the caller still knows the failing line; it
// counts every physical line, blank and comment lines included.
void ParseRegistryText(const std::string& text, TRegistryData& data, int& lineNumber) {
    std::istringstream in(text);
    std::string line;
    bool headerSeen = false;
    TRegKeyData* key = nullptr;
    while (ReadTextLine(in, line)) {
        ++lineNumber;
        // A UTF-8 byte order mark is dropped from the first line only.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        // Blank lines and lines starting with ';' are skipped everywhere, even before the header,
        // so a file holding only those parses as empty.
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (!headerSeen) {
            if (line != kHeader && line != kOldHeader) {
                throw ParseError(std::string("the first line must be \"") + kHeader + "\"");
            }
            headerSeen = true;
        } else if (line[0] == '[') {
            // Rejects a missing closing bracket, an empty "[]" and a path starting with '-'.
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
                throw ParseError("malformed key line");
            }
            const std::string path = NormalizeKey(line.substr(1, line.size() - 2));
            // The root is the text up to the first backslash, or the whole path for a bare root.
            const std::string root = path.substr(0, path.find('\\'));
            if (root != RootName(TRootKey::HKEY_CURRENT_USER) &&
                root != RootName(TRootKey::HKEY_LOCAL_MACHINE)) {
                throw ParseError("unknown root key " + root);
            }
            // key points into the map; std::map keeps element addresses stable when later keys are
            // inserted, so it stays valid for the following value lines.
            key = &KeyFor(data, path);
        } else if (line[0] == '"' || line[0] == '@') {
            if (key == nullptr) {
                throw ParseError("a value stands before any key");
            }
            // A value repeated under the same key replaces the earlier one instead of duplicating
            // it.
            PutValue(key->Values, ParseValueLine(line));
        } else {
            throw ParseError("a line must be a key in brackets or a quoted value name");
        }
    }
}

// --- writing -------------------------------------------------------------------------------

std::string Quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        // Line breaks are not escaped; WriteValue refuses them because the format is line-based.
        if (c == '\\' || c == '"') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

// Reads errno at the call, so callers must throw before anything else can change it; FileLock
// saves and restores errno around Reset for that reason.
[[noreturn]] void ThrowFileError(const std::string& what, const std::string& fileName) {
    throw ERegistryException("Cannot " + what + " registry file '" + fileName +
                             "': " + SystemErrorText(errno));
}

// Rewraps the failure so callers of the registry only ever catch ERegistryException.
void WriteFileAtomically(const std::string& fileName, const std::string& content) {
    try {
        ReplaceFileSynced(fileName, content);
    } catch (const Exception& e) {
        throw ERegistryException("Cannot write registry file '" + fileName + "': " + e.what());
    }
}

// An exclusive lock on "<file>.lock" for the life of the object; the registry file itself is
// replaced by rename, so it cannot carry the lock.
class FileLock {
  public:
    // Creates the folder first so the lock file can be opened on first use; a failure there is
    // ignored and shows up as the failing open.
    explicit FileLock(const std::string& fileName) {
        const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
        std::error_code ignored;
        if (!folder.empty()) {
            std::filesystem::create_directories(folder, ignored);
        }
        const std::string lockName = fileName + ".lock";
        Fd.Reset(::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
        if (!Fd.Valid()) {
            ThrowFileError("lock", fileName);
        }
        // flock waits until no other holder remains; a wait interrupted by a signal is retried,
        // any other failure closes the descriptor and throws.
        while (::flock(Fd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                Fd.Reset();
                errno = error;
                ThrowFileError("lock", fileName);
            }
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    TOwnedFd Fd;  // closing releases the lock
};

// An unset and an empty variable both give "", so an empty setting falls back to the default path.
std::string FromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : "";
}

}  // namespace

// A file that does not exist, or whose existence cannot be checked, reads as an empty registry;
// exists with an error_code does not throw.
TRegistryData ReadRegistryFile(const std::string& fileName) {
    TRegistryData data;
    std::error_code ignored;
    if (!std::filesystem::exists(fileName, ignored)) {
        return data;
    }
    // Binary mode leaves line endings to ReadTextLine.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        ThrowFileError("read", fileName);
    }
    std::ostringstream text;
    text << in.rdbuf();
    int lineNumber = 0;
    try {
        ParseRegistryText(text.str(), data, lineNumber);
    } catch (const ParseError& e) {
        throw ERegistryException("Registry file '" + fileName + "' line " +
                                 std::to_string(lineNumber) + ": " + e.Reason);
    }
    return data;
}

// Keys come out in map order, sorted by lower-cased path, each under its first spelling; a key
// without values still gets its bracket line, so a created empty key survives a round trip.
std::string FormatRegistryFile(const TRegistryData& data) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [lowerPath, key] : data) {
        text += "\n[" + key.Path + "]\n";
        for (const TRegValue& value : key.Values) {
            // An empty name is the key's default value, written as '@' just as ParseValueLine
            // reads it.
            text += value.Name.empty() ? "@" : Quote(value.Name);
            if (value.Type == TRegDataType::rdString) {
                text += "=" + Quote(value.Text) + "\n";
            } else {
                char hex[16];
                // Eight zero-padded lower-case hex digits: 42 becomes 0000002a.
                std::snprintf(hex, sizeof hex, "%08x", value.Dword);
                text += std::string("=dword:") + hex + "\n";
            }
        }
    }
    return text;
}

// --- TRegistry -----------------------------------------------------------------------------

TRegistry::TRegistry(TRootKey root) : Root(root), File(FileName(root)) {}

// Read from the environment on each call; the constructor stores the result once, so a later
// change to the environment does not move an existing accessor.
std::string TRegistry::FileName(TRootKey root) {
    if (root == TRootKey::HKEY_LOCAL_MACHINE) {
        const std::string path = FromEnvironment("VELMORA_REGISTRY_MACHINE");
        return path.empty() ? "/etc/orvant/registry.reg" : path;
    }
    std::string path = FromEnvironment("VELMORA_REGISTRY");
    if (path.empty()) {
        std::string config = FromEnvironment("XDG_CONFIG_HOME");
        if (config.empty()) {
            config = FromEnvironment("HOME") + "/.config";
        }
        path = config + "/orvant/registry.reg";
    }
    return path;
}

// With Current "Software\A", Resolve("B\") gives "HKEY_CURRENT_USER\Software\A\B", Resolve("\B")
// gives "HKEY_CURRENT_USER\B", and Resolve("") the open key itself; with no key open everything is
// relative to the root.
std::string TRegistry::Resolve(const std::string& key) const {
    const bool absolute = !key.empty() && key[0] == '\\';
    const std::string relative = NormalizeKey(key);
    std::string path = IsOpen && !absolute && !Current.empty()
                           ? Current + (relative.empty() ? "" : "\\" + relative)
                           : relative;
    return std::string(RootName(Root)) + (path.empty() ? "" : "\\" + path);
}

// When the file does not parse, ReadRegistryFile throws before the assignment and Snapshot is left
// as it was.
void TRegistry::Refresh() {
    Snapshot = ReadRegistryFile(File);
    for (const TChange& change : Pending) {
        change(Snapshot);  // a batch's changes stay visible to its own reads
    }
}

// Inside a batch the change runs only on Snapshot and is queued, so its result reflects Snapshot
// rather than the file. Outside a batch the lock is held from the reread to the rename, and an
// unparsable file throws before anything is written.
bool TRegistry::Transact(TChange change) {
    if (UpdateDepth > 0) {
        const bool result = change(Snapshot);
        Pending.push_back(std::move(change));
        return result;
    }
    FileLock lock(File);
    TRegistryData data = ReadRegistryFile(File);  // another program may have written meanwhile
    const bool result = change(data);
    WriteFileAtomically(File, FormatRegistryFile(data));
    // Snapshot becomes exactly what was written, including changes by other programs picked up by
    // the reread.
    Snapshot = std::move(data);
    return result;
}

void TRegistry::BeginUpdate() {
    ++UpdateDepth;
}

void TRegistry::EndUpdate() {
    // An unmatched EndUpdate does nothing; only the call that brings the depth back to zero
    // writes.
    if (UpdateDepth == 0 || --UpdateDepth > 0) {
        return;
    }
    std::vector<TChange> changes = std::move(Pending);
    // A moved-from vector is valid but not guaranteed empty, so it is cleared explicitly.
    Pending.clear();
    if (changes.empty()) {
        return;
    }
    FileLock lock(File);
    TRegistryData data = ReadRegistryFile(File);
    // Each queued change is replayed on the fresh file contents in the order made; its result was
    // already returned to the caller at queue time.
    for (const TChange& change : changes) {
        change(data);
    }
    WriteFileAtomically(File, FormatRegistryFile(data));
    Snapshot = std::move(data);
}

// Drops the whole nesting at once, not one level, and rereads so Snapshot no longer shows the
// dropped changes.
void TRegistry::CancelUpdate() {
    UpdateDepth = 0;
    Pending.clear();
    try {
        Refresh();
    } catch (const ERegistryException&) {
        Snapshot.clear();  // the next access reports the unreadable file
    }
}

// Without Commit the batch is dropped, together with any enclosing batch on the same registry,
// since CancelUpdate resets the depth to zero.
TRegistryUpdate::~TRegistryUpdate() {
    if (!Done) {
        Registry.CancelUpdate();
    }
}

void TRegistryUpdate::Commit() {
    // Set before EndUpdate so that, if EndUpdate throws, the destructor does not cancel as well.
    Done = true;
    Registry.EndUpdate();
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    // Resolved against the previous open key before Current changes; the refresh makes existence
    // reflect other programs' writes.
    const std::string full = Resolve(key);
    Refresh();
    if (!KeyIn(Snapshot, full)) {
        if (!canCreate) {
            return false;
        }
        Transact([full](TRegistryData& data) {
            KeyFor(data, full);
            return true;
        });
    }
    // Keeps the path after the root: "HKEY_CURRENT_USER\Software\A" leaves "Software\A", and
    // opening a root leaves "".
    Current = full.find('\\') == std::string::npos ? "" : full.substr(full.find('\\') + 1);
    IsOpen = true;
    // A successful OpenKey always makes the key writable; OpenKeyReadOnly sets the flag
    // afterwards.
    ReadOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    if (!OpenKey(key, false)) {
        return false;
    }
    ReadOnly = true;
    return true;
}

void TRegistry::CloseKey() {
    Current.clear();
    IsOpen = false;
    ReadOnly = false;
}

bool TRegistry::KeyExists(const std::string& key) {
    Refresh();
    return KeyIn(Snapshot, Resolve(key));
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string wanted = Lower(Resolve(key));
    if (wanted.find('\\') == std::string::npos) {
        return false;  // a root cannot be deleted
    }
    // Removes the key and every descendant in one transaction; a key present only through deeper
    // keys counts as removed, because those entries go.
    return Transact([wanted](TRegistryData& data) {
        return std::erase_if(data, [&](const auto& entry) {
                   return entry.first == wanted || IsBelow(entry.first, wanted);
               }) > 0;
    });
}

// A key that is open but has no stored entry of its own yields null, so its value list reads as
// empty.
const TRegKeyData* TRegistry::OpenKeyData() const {
    if (!IsOpen) {
        return nullptr;
    }
    const auto it = Snapshot.find(Lower(Resolve("")));
    return it == Snapshot.end() ? nullptr : &it->second;
}

const TRegValue* TRegistry::FindValue(const std::string& name) const {
    const TRegKeyData* key = OpenKeyData();
    if (key == nullptr) {
        return nullptr;
    }
    for (const TRegValue& value : key->Values) {
        // The first match is the only one, because PutValue keeps names unique.
        if (SameName(value.Name, name)) {
            return &value;
        }
    }
    return nullptr;
}

bool TRegistry::ValueExists(const std::string& name) const {
    return FindValue(name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
    const TRegValue* value = FindValue(name);
    if (value == nullptr) {
        throw ERegistryException("Failed to get data for '" + name + "'");
    }
    return value->Type;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (const TRegKeyData* key = OpenKeyData()) {
        for (const TRegValue& value : key->Values) {
            names.push_back(value.Name);
        }
    }
    return names;
}

// Lists direct children only, each spelled as in the first stored path below it in map order;
// children present only through deeper keys are included. With no key open it lists the root's
// children.
std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    const std::string self = Lower(Resolve(""));
    for (const auto& [lowerPath, key] : Snapshot) {
        if (IsBelow(lowerPath, self)) {
            const std::string rest = key.Path.substr(self.size() + 1);
            const std::string child = rest.substr(0, rest.find('\\'));
            if (seen.insert(Lower(child)).second) {
                names.push_back(child);
            }
        }
    }
    return names;
}

std::string TRegistry::ReadString(const std::string& name) const {
    const TRegValue* value = FindValue(name);
    if (value == nullptr) {
        return "";
    }
    if (value->Type != TRegDataType::rdString) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    return value->Text;
}

int TRegistry::ReadInteger(const std::string& name) const {
    if (GetDataType(name) != TRegDataType::rdInteger) {
        throw ERegistryException("Invalid data type for '" + name + "'");
    }
    // GetDataType already threw for a missing value; the bits are reinterpreted, so a stored
    // ffffffff reads as -1.
    return static_cast<int>(FindValue(name)->Dword);
}

bool TRegistry::ReadBool(const std::string& name) const {
    return ReadInteger(name) != 0;
}

void TRegistry::WriteValue(TRegValue value) {
    if (!IsOpen || ReadOnly) {
        throw ERegistryException("Failed to set data for '" + value.Name + "'");
    }
    // The file is line-based and Quote does not escape line breaks, so they are refused here.
    if ((value.Name + value.Text).find_first_of("\r\n") != std::string::npos) {
        throw ERegistryException("Failed to set data for '" + value.Name +
                                 "': a line break cannot be stored");
    }
    // The path and the value are captured by copy so the change can be replayed at EndUpdate;
    // KeyFor recreates the key if another program deleted it meanwhile.
    const std::string full = Resolve("");
    Transact([full, value](TRegistryData& data) {
        PutValue(KeyFor(data, full).Values, value);
        return true;
    });
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    WriteValue({name, TRegDataType::rdString, value, 0});
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    // The int is stored by its bits: -1 becomes 0xFFFFFFFF and is written as ffffffff.
    WriteValue({name, TRegDataType::rdInteger, "", static_cast<std::uint32_t>(value)});
}

void TRegistry::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!IsOpen || ReadOnly) {
        throw ERegistryException("Failed to delete value '" + name + "'");
    }
    const std::string full = Resolve("");
    // Returns false when the key has no stored entry or no value of that name; inside a batch the
    // answer comes from Snapshot.
    return Transact([full, name](TRegistryData& data) {
        const auto it = data.find(Lower(full));
        return it != data.end() && std::erase_if(it->second.Values, [&](const TRegValue& v) {
                                       return SameName(v.Name, name);
                                   }) > 0;
    });
}

}  // namespace kv
