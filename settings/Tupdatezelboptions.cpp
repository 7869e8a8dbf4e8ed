/*
 * Holds the update tool's settings. The constructor sets factory values; Load overlays whatever
 * the registry holds under the two keys and then fetches the proxy password from the credentials
 * file; Save writes both keys in one registry transaction before storing the password. The
 * timeouts and the archive limit are only read, never written.
 */
#include "settings/Tupdatezelboptions.h"

#include <cstdlib>

#include "common/Registry.h"
#include "settings/Tproxycredentials.h"

namespace kv {

const char* const DefaultServerHost = "broadcast.orvant.example";

// The first variable that is set and not empty decides alone: LC_ALL="C" with LANG="fr_CA.UTF-8"
// gives English, while "fr_CA.UTF-8" on its own gives French.
TLanguage UserDefaultLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            const std::string locale = value;
            return locale.rfind("fr", 0) == 0 ? lgFrench : lgEnglish;
        }
    }
    return lgEnglish;
}

// UpdateWebAddress and SetupUrl copy the factory addresses, which works only because DefaultZipUrl
// and DefaultSetupUrl are declared before them.
TUpdateZelbOptions::TUpdateZelbOptions()
    : RegistryKey("Software\\Orvant\\Velmora"),
      MiscRegistryKey("Software\\Orvant\\Misc"),
      DefaultZipUrl(std::string("http://") + DefaultServerHost + "/infoback/plkt/dbf/baserad.zip"),
      DefaultSetupUrl(std::string("http://") + DefaultServerHost + "/infoback/plkt/dbf/setup.exe"),
      UpdateWebAddress(DefaultZipUrl),
      SetupUrl(DefaultSetupUrl),
      UseHttpProxy(false),
      HttpProxyPort(80),
      CreateNdx(true),
      CreateMdx(true),
      Language(UserDefaultLanguage()) {}

void TUpdateZelbOptions::Load() {
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    if (reg.KeyExists(RegistryKey) && reg.OpenKeyReadOnly(RegistryKey)) {
        auto readString = [&](const char* name, std::string& member) {
            if (reg.ValueExists(name)) {
                member = reg.ReadString(name);
            }
        };
        auto readBool = [&](const char* name, bool& member) {
            if (reg.ValueExists(name)) {
                member = reg.ReadBool(name);
            }
        };
        readString("UpdateWebAddress", UpdateWebAddress);
        readString("UpdatePublicKey", UpdatePublicKey);
        readString("SetupUrl", SetupUrl);
        readBool("UseHttpProxy", UseHttpProxy);
        readString("HttpProxyServer", HttpProxyServer);
        readString("HttpProxyUserName", HttpProxyUserName);
        if (reg.ValueExists("HttpProxyPort")) {
            HttpProxyPort = reg.ReadInteger("HttpProxyPort");
        }
        readBool("CreateNdx", CreateNdx);
        readBool("CreateMdx", CreateMdx);
        if (reg.ValueExists("Language")) {
            // The registry integer is cut to its low byte before the cast.
            Language = static_cast<TLanguage>(reg.ReadInteger("Language") & 0xFF);
        }
        auto readSeconds = [&](const char* name, int& member) {
            // A negative stored value is ignored and the default stays; zero is kept and switches
            // the limit off.
            if (reg.ValueExists(name) && reg.ReadInteger(name) >= 0) {
                member = reg.ReadInteger(name);
            }
        };
        readSeconds("ConnectTimeout", ConnectTimeout);
        readSeconds("StallTimeout", StallTimeout);
        // Only a positive size replaces the default of 8192.
        if (reg.ValueExists("MaxArchiveMB") && reg.ReadInteger("MaxArchiveMB") > 0) {
            MaxArchiveMB = reg.ReadInteger("MaxArchiveMB");
        }
        reg.CloseKey();
    }
    if (reg.KeyExists(MiscRegistryKey) && reg.OpenKeyReadOnly(MiscRegistryKey)) {
        if (reg.ValueExists("ZELBDir00")) {
            DatabaseDir = reg.ReadString("ZELBDir00");
        }
        reg.CloseKey();
    }
    // Looked up only after both keys are read, since the entry is keyed by server, port and user
    // name.
    if (!HttpProxyUserName.empty()) {
        HttpProxyPassword =
            TProxyCredentials::Password(HttpProxyServer, HttpProxyPort, HttpProxyUserName);
    }
    // "/srv/db" becomes "/srv/db/", and Save then writes that form back.
    if (!DatabaseDir.empty() && DatabaseDir.back() != '/') {
        DatabaseDir += '/';
    }
}

void TUpdateZelbOptions::Save() {
    TRegistry reg(TRootKey::HKEY_CURRENT_USER);
    // One transaction: the settings are stored together or not at all.
    TRegistryUpdate update(reg);
    reg.OpenKey(RegistryKey, true);
    reg.WriteString("UpdateWebAddress", UpdateWebAddress);
    reg.WriteString("UpdatePublicKey", UpdatePublicKey);
    reg.WriteString("SetupUrl", SetupUrl);
    reg.WriteBool("UseHttpProxy", UseHttpProxy);
    reg.WriteString("HttpProxyServer", HttpProxyServer);
    reg.WriteInteger("HttpProxyPort", HttpProxyPort);
    reg.WriteBool("CreateNdx", CreateNdx);
    reg.WriteBool("CreateMdx", CreateMdx);
    reg.WriteInteger("Language", Language);
    // Absent for the many who need no proxy user, as before the value existed.
    if (!HttpProxyUserName.empty()) {
        reg.WriteString("HttpProxyUserName", HttpProxyUserName);
    } else if (reg.ValueExists("HttpProxyUserName")) {
        reg.DeleteValue("HttpProxyUserName");
    }
    reg.CloseKey();
    reg.OpenKey(MiscRegistryKey, true);
    reg.WriteString("ZELBDir00", DatabaseDir);
    reg.CloseKey();
    update.Commit();
    // Stored after the commit, so if Store throws, the registry is already saved; with no user
    // name the credentials file is not touched.
    if (!HttpProxyUserName.empty()) {
        TProxyCredentials::Store(HttpProxyServer, HttpProxyPort, HttpProxyUserName,
                                 HttpProxyPassword);
    }
}

}  // namespace kv
