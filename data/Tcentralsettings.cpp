/*
 * Reads and writes the three central-database settings under the current user's registry key.
 * FromRegistry starts from the defaults and replaces each value that is present. SaveToRegistry
 * first validates with Check, then refuses an ODBC string that still holds a password, and finally
 * writes all three values inside one TRegistryUpdate that is committed last.
 */
#include "data/Tcentralsettings.h"

#include "common/Cp1252.h"
#include "common/Exceptions.h"
#include "common/Getnextrecord.h"
#include "common/Registry.h"
#include "data/Todbccentral.h"

namespace kv {

TCentralSettings TCentralSettings::FromRegistry() {
    TCentralSettings settings;
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    if (reg.OpenKeyReadOnly(kKey)) {
        // A backend that is missing, or holds only blanks, leaves the default "sqlite" in place.
        if (reg.ValueExists("CentralBackend") && !Trim(reg.ReadString("CentralBackend")).empty())
            settings.Backend = Trim(reg.ReadString("CentralBackend"));
        // The database text is stored as read, not trimmed, unlike the backend and schema.
        if (reg.ValueExists("CentralDatabase"))
            settings.Database = reg.ReadString("CentralDatabase");
        if (reg.ValueExists("CentralSchema"))
            settings.Schema = Trim(reg.ReadString("CentralSchema"));
    }
    return settings;
}

void TCentralSettings::SaveToRegistry() const {
    Check();
    // A password is detected by difference: if WithoutPassword changes the string, the string held
    // one. SQLite file paths are not checked this way.
    if (IsOdbc() && TOdbcCentral::WithoutPassword(Database) != Database)
        throw Exception("The central database setting must not hold a password");
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    if (!reg.OpenKey(kKey, true))
        throw Exception("Cannot open the registry key " + std::string(kKey));
    // Commit is reached only after all three writes succeed; a throw from any write skips it.
    TRegistryUpdate update(reg);
    reg.WriteString("CentralBackend", Backend);
    reg.WriteString("CentralDatabase", Database);
    reg.WriteString("CentralSchema", Schema);
    update.Commit();
}

bool TCentralSettings::IsOdbc() const {
    // Case and surrounding blanks are ignored, so " ODBC " counts as ODBC.
    return LowerCase(Trim(Backend)) == "odbc";
}

void TCentralSettings::Check() const {
    const std::string backend = LowerCase(Trim(Backend));
    if (backend != "sqlite" && backend != "odbc")
        throw Exception("Unknown central database backend \"" + Backend +
                        "\" (CentralBackend is \"sqlite\" or \"odbc\")");
}

}  // namespace kv
