#pragma once
// The registry store: keys holding typed values (strings and 32-bit integers) below
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each root persisted as a text file in the regedit
// export syntax (UTF-8):
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Orvant\Velmora]
//   "UpdateWebAddress"="http://..."
//   "UseHttpProxy"=dword:00000000
//
// HKEY_CURRENT_USER lives in $VELMORA_REGISTRY, else $XDG_CONFIG_HOME/orvant/registry.reg (default
// ~/.config); HKEY_LOCAL_MACHINE in $VELMORA_REGISTRY_MACHINE, else /etc/orvant/registry.reg.
//
// Every change (or batch of changes, see BeginUpdate) is one transaction under an exclusive lock (a
// ".lock" file beside the registry file): read the file again, apply the change, write a temporary
// file, fsync, rename. So two programs writing different values at the same time lose neither, and
// a reader never sees half a file. A file that cannot be parsed makes every access throw and is
// never overwritten. Key and value names compare without regard to case, as on the platform the
// format comes from.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kv {

enum class TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

enum class TRegDataType { rdString, rdInteger };

struct TRegValue {
    std::string Name;
    TRegDataType Type = TRegDataType::rdString;
    std::string Text;         // rdString
    std::uint32_t Dword = 0;  // rdInteger
};

struct TRegKeyData {
    std::string Path;  // full path with the root's name, as first written
    std::vector<TRegValue> Values;
};

// The parsed contents of one registry file, keyed by the lower-cased full path.
using TRegistryData = std::map<std::string, TRegKeyData>;

// Reads a registry file; a missing file is an empty registry. Throws ERegistryException naming
// the file and the line when the file cannot be parsed.
TRegistryData ReadRegistryFile(const std::string& fileName);
// The text of a registry file holding `data`.
std::string FormatRegistryFile(const TRegistryData& data);

class TRegistry {
  public:
    explicit TRegistry(TRootKey root = TRootKey::HKEY_CURRENT_USER);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry() = default;

    // The file that holds a root's keys.
    static std::string FileName(TRootKey root);
    TRootKey RootKey() const { return Root; }
    // The open key's path below the root, empty when none is open.
    const std::string& CurrentPath() const { return Current; }

    // `key` is relative to the open key, or to the root when it starts with a backslash or no key
    // is open. Returns false when the key does not exist and may not be created.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool KeyExists(const std::string& key);
    bool DeleteKey(const std::string& key);

    // Values of the open key.
    bool ValueExists(const std::string& name) const;
    TRegDataType GetDataType(const std::string& name) const;
    std::vector<std::string> GetValueNames() const;
    std::vector<std::string> GetKeyNames() const;

    // A missing string reads as empty; a missing integer, or a value of the other type, throws
    // ERegistryException naming the value.
    std::string ReadString(const std::string& name) const;
    int ReadInteger(const std::string& name) const;
    bool ReadBool(const std::string& name) const;  // any non-zero integer is true

    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, int value);
    void WriteBool(const std::string& name, bool value);  // stored as 0 or 1
    bool DeleteValue(const std::string& name);

    // Batches: between BeginUpdate and the matching EndUpdate, changes apply to this accessor's
    // view at once and reach the file together at EndUpdate, as one transaction (one lock, one
    // read, one write and sync), so a list of values is stored whole or not at all. Calls nest;
    // the outermost EndUpdate writes. CancelUpdate drops the pending changes.
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();

  private:
    std::string Resolve(const std::string& key) const;  // full path of a key argument
    const TRegKeyData* OpenKeyData() const;
    const TRegValue* FindValue(const std::string& name) const;
    void Refresh();
    void WriteValue(TRegValue value);
    // A change applied to the registry's contents; returns whether it changed anything asked.
    using TChange = std::function<bool(TRegistryData&)>;
    bool Transact(TChange change);

    TRootKey Root;
    std::string File;
    TRegistryData Snapshot;  // the file as last read or written by this accessor
    std::string Current;
    bool IsOpen = false;
    bool ReadOnly = false;
    int UpdateDepth = 0;
    std::vector<TChange> Pending;
};

// A batch for a scope: Commit() writes it; leaving the scope without Commit() (an exception)
// drops it, so nothing half-written reaches the file.
class TRegistryUpdate {
  public:
    explicit TRegistryUpdate(TRegistry& registry) : Registry(registry) { Registry.BeginUpdate(); }
    TRegistryUpdate(const TRegistryUpdate&) = delete;
    TRegistryUpdate& operator=(const TRegistryUpdate&) = delete;
    ~TRegistryUpdate();
    void Commit();

  private:
    TRegistry& Registry;
    bool Done = false;
};

}  // namespace kv
