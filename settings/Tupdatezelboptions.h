#pragma once
// The update tool's settings, stored in the registry below HKEY_CURRENT_USER.

#include <string>

#include "common/Language.h"

namespace kv {

class TUpdateZelbOptions {
  public:
    TUpdateZelbOptions();

    // Reads the registry over the current values; missing keys and values keep them.
    void Load();
    // Writes every stored value, changed or not.
    void Save();
    std::string GetDefaultZipUrl() const { return DefaultZipUrl; }

    std::string RegistryKey;
    std::string MiscRegistryKey;
    std::string DefaultZipUrl;
    std::string DefaultSetupUrl;
    std::string DatabaseDir;  // ends in a separator after Load when not empty
    std::string UpdateWebAddress;
    // The publisher's minisign public key (the base64 line of its .pub file): when set, an update
    // installs only archives signed by it. Empty accepts unsigned archives.
    std::string UpdatePublicKey;
    std::string SetupUrl;
    bool UseHttpProxy;
    std::string HttpProxyServer;
    int HttpProxyPort;
    bool CreateNdx;
    bool CreateMdx;
    TLanguage Language;
    // Transfer limits in seconds (0 switches one off): to connect, and how long a transfer may
    // stay below 100 bytes a second. Read from "ConnectTimeout" and "StallTimeout" when an
    // administrator set them; never written, so the factory values can change with versions.
    int ConnectTimeout = 30;
    int StallTimeout = 60;
    // The largest archive a download accepts, in MB of 1,048,576 bytes ("MaxArchiveMB", read
    // when an administrator set it, never written).
    int MaxArchiveMB = 8192;
    // The proxy's user name ("HttpProxyUserName", stored only when set) and its password, which
    // is never in the registry file: Load and Save keep it in the owner-only credentials file
    // (TProxyCredentials).
    std::string HttpProxyUserName;
    std::string HttpProxyPassword;
};

// The language of the user's locale (LC_ALL, else LC_MESSAGES, else LANG): French for any
// French locale whatever the country, English otherwise.
TLanguage UserDefaultLanguage();

// The host of the factory download and setup addresses.
extern const char* const DefaultServerHost;

}  // namespace kv
