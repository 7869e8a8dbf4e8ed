// The download: HEAD for the announced size, then GET streamed into the archive file of the
// temporary folder, with live progress and cancel at every progress event.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "app/Tupdaterun.h"
#include "common/Cp1252.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Filelayer.h"
#include "common/Maskedaddress.h"
#include "common/Minisign.h"
#include "common/Numbers.h"
#include "common/Processmessages.h"
#include "settings/Tproxycredentials.h"
#include "xbase/Xbfileio.h"

namespace kv {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

// The status and headers of the last response (a proxy's CONNECT answer and redirects each
// start a new one); header names in lower case.
struct Response {
    long Status = 0;
    std::map<std::string, std::string> Headers;
    std::string Header(const std::string& name) const {
        const auto found = Headers.find(name);
        return found == Headers.end() ? std::string() : found->second;
    }
};

struct Transfer {
    TUpdateRun* Run = nullptr;
    TLanguage Language = lgEnglish;
    TOwnedFd Fd;            // the archive file
    long long Written = 0;  // bytes of the archive file
    // The SHA-256 of the archive file's bytes, fed as they are written: the manifest's checksum
    // without reading the file again. It restarts whenever the file does, and a resumed body
    // goes on from the bytes already hashed, so it always covers exactly the file's content.
    TSha256 Digest;
    // The BLAKE2b-512 of the same bytes, when a publisher's signature is to be checked.
    bool Blake = false;
    TBlake2b512 BlakeDigest;
    // The signature file while it is fetched (the archive's transfer is over by then).
    std::string Signature;
    long long Received = 0;   // body bytes over every attempt
    long long Offset = 0;     // where the current request's body starts in the file
    long long Expected = -1;  // the whole archive's size as the body's response gave it
    long long Announced = 0;  // the size HEAD announced (0: none)
    long long MaxBytes = 0;   // the largest archive accepted
    int WriteError = 0;
    bool RangeAsked = false;
    bool FirstWrite = true;
    bool RangeMismatch = false;
    // A server that answered a range with another part once is asked for the whole from then on.
    bool NoRanges = false;
    // Why the body was refused, when it was (a status other than the archive's, a size that
    // cannot be taken): the transfer fails with it at once.
    std::string Refusal;
    // Whether the request asked for the archive only if newer than the installed one.
    bool Conditional = false;
    // "" when `bytes` more can be written to the temporary folder's file system; otherwise
    // why not.
    std::function<std::string(long long bytes)> Room;
    Response Last;
    std::string ETag, LastModified;  // of the response the file's content comes from
};

// The refusal of a final status that brings no archive.
std::string StatusRefusal(TLanguage language, long status) {
    return Tr(language,
              "The server answered with the HTTP status " + std::to_string(status) +
                  " instead of the archive.",
              "Le serveur a répondu par le statut HTTP " + std::to_string(status) +
                  " au lieu de l'archive.");
}

// The refusal of an archive larger than the setting allows; `bytes` is its size, or what has
// come so far when `more` is set.
std::string TooLarge(const Transfer& transfer, long long bytes, bool more) {
    const std::string mb = std::to_string(transfer.MaxBytes / kBytesPerMB);
    const std::string size = std::to_string(bytes);
    return Tr(transfer.Language,
              "The archive (" + std::string(more ? "more than " : "") + size +
                  " bytes) is larger than the largest archive accepted, " + mb +
                  " MB: the setting MaxArchiveMB (--max-archive-mb for a headless run).",
              "L'archive (" + std::string(more ? "plus de " : "") + size +
                  " octets) dépasse la plus grande archive acceptée, " + mb +
                  " Mo: le réglage MaxArchiveMB (--max-archive-mb pour une mise à jour sans "
                  "fenêtre).");
}

// "" when an archive of `whole` bytes, of which `toWrite` are still to come, may be taken;
// otherwise why not.
std::string Judge(const Transfer& transfer, long long whole, long long toWrite) {
    if (whole > transfer.MaxBytes) {
        return TooLarge(transfer, whole, false);
    }
    return transfer.Room(toWrite);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = &static_cast<Transfer*>(user)->Last;
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (line.rfind("HTTP/", 0) == 0) {
        response->Headers.clear();
        response->Status = 0;
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            ScanC(line.c_str() + space + 1, "%ld", &response->Status);
        }
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        value.erase(0, std::min(value.size(), value.find_first_not_of(" \t")));
        response->Headers[LowerCase(line.substr(0, colon))] = value;
    }
    return size * count;
}

// Empties the archive file for a body that starts from its first byte; false with errno set.
bool StartFileOver(Transfer& transfer) {
    if (::ftruncate(transfer.Fd.Get(), 0) != 0 || ::lseek(transfer.Fd.Get(), 0, SEEK_SET) != 0) {
        return false;
    }
    transfer.Written = 0;
    transfer.Digest.Restart();
    transfer.BlakeDigest.Restart();
    return true;
}

// The first body bytes of a request tell whether a range asked for came: 206 from where the
// file ends appends; 200 is the whole body again, which starts the file over.
bool StartBody(Transfer& transfer) {
    transfer.FirstWrite = false;
    const Response& response = transfer.Last;
    if (transfer.RangeAsked && response.Status == 206) {
        long long from = -1;
        const std::string range = response.Header("content-range");
        long long to = -1, total = -1;
        if (ScanC(range.c_str(), "bytes %lld-%lld/%lld", &from, &to, &total) < 1 ||
            from != transfer.Written) {
            transfer.RangeMismatch = true;
            return false;
        }
        transfer.Expected = total > 0 ? total : transfer.Expected;
        if (transfer.Expected > 0) {
            transfer.Refusal =
                Judge(transfer, transfer.Expected, transfer.Expected - transfer.Written);
        }
        return transfer.Refusal.empty();
    }
    // Only the archive itself is kept: a 206 nobody asked for, a 203 or a 300 without a
    // place to go is not it.
    if (response.Status != 200) {
        transfer.Refusal = StatusRefusal(transfer.Language, response.Status);
        return false;
    }
    if (!StartFileOver(transfer)) {
        transfer.WriteError = errno;
        return false;
    }
    transfer.Offset = 0;
    // A body started over may be a new archive of another size than HEAD announced.
    long long length = -1;
    const std::string announced = response.Header("content-length");
    transfer.Expected =
        !announced.empty() && ScanC(announced.c_str(), "%lld", &length) == 1 ? length : -1;
    transfer.ETag = response.Header("etag");
    transfer.LastModified = response.Header("last-modified");
    if (transfer.Expected > 0) {
        transfer.Refusal = Judge(transfer, transfer.Expected, transfer.Expected);
    }
    return transfer.Refusal.empty();
}

size_t TakeBody(Transfer* transfer, char* data, size_t total) {
    if (transfer->FirstWrite && !StartBody(*transfer)) {
        return 0;
    }
    // A body that goes on past what was announced, or past the largest archive accepted, is
    // stopped before it fills the file system.
    const long long after = transfer->Written + static_cast<long long>(total);
    const long long announced = transfer->Expected > 0 ? transfer->Expected : transfer->Announced;
    if (announced > 0 && after > announced) {
        transfer->Refusal = Tr(
            transfer->Language,
            "The server sent more than the " + std::to_string(announced) + " bytes it announced.",
            "Le serveur a envoyé plus que les " + std::to_string(announced) + " octets annoncés.");
        return 0;
    }
    if (after > transfer->MaxBytes) {
        transfer->Refusal = TooLarge(*transfer, transfer->MaxBytes, true);
        return 0;
    }
    if (!WriteAll(transfer->Fd.Get(), data, total)) {
        transfer->WriteError = errno;
        return 0;  // makes the transfer fail with a write error
    }
    transfer->Digest.Update(data, total);
    if (transfer->Blake) {
        transfer->BlakeDigest.Update(data, total);
    }
    transfer->Written += static_cast<long long>(total);
    transfer->Received += static_cast<long long>(total);
    return total;
}

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    // Nothing may be thrown through the client: a failure of ours ends the transfer with it.
    try {
        return TakeBody(transfer, data, size * count);
    } catch (const Exception& e) {
        transfer->Refusal = e.Message;
        return 0;
    }
}

// The largest signature file taken: minisign's are about 300 bytes.
constexpr std::size_t kMaxSignatureBytes = 4096;

size_t WriteSignature(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->Signature.size() + size * count > kMaxSignatureBytes) {
        transfer->Refusal = Tr(transfer->Language, "The signature file is larger than 4 KiB.",
                               "Le fichier de signature dépasse 4 Kio.");
        return 0;
    }
    transfer->Signature.append(data, size * count);
    return size * count;
}

// The signature's progress shows nothing; it only lets Cancel through.
int SignatureProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    ProcessMessages();
    return transfer->Run->CancelToken().IsCancelled() ? 1 : 0;
}

// The address of the archive's signature: ".minisig" after the path, the query (if any) after
// that; ".minisig" after the whole text when it cannot be read as an address.
std::string SignatureAddress(const std::string& url) {
    std::string result = url + ".minisig";
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return result;
    }
    char* path = nullptr;
    char* full = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PATH, &path, 0) == CURLUE_OK &&
        curl_url_set(parsed, CURLUPART_PATH, (std::string(path) + ".minisig").c_str(), 0) ==
            CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_URL, &full, 0) == CURLUE_OK) {
        result = full;
    }
    curl_free(path);
    curl_free(full);
    curl_url_cleanup(parsed);
    return result;
}

// Checks the archive at `archive` against `signatureText` by `key`; throws why not, in
// `language`. The prehashed form uses `digest`; the legacy one reads the file, mapped.
void VerifyArchive(TLanguage language, const TMinisignKey& key, const std::string& signatureText,
                   const std::array<std::uint8_t, 64>& digest, const std::string& archive,
                   TMinisignSignature& signature) {
    std::string why;
    if (!ParseMinisignSignature(signatureText, signature, &why)) {
        throw Exception(Tr(language,
                           "The publisher's signature of the archive is malformed (" + why + ").",
                           "La signature de l'éditeur de l'archive est mal formée (" + why + ")."));
    }
    // The legacy form signs the whole file: read through a mapping, not into memory.
    std::unique_ptr<TXbMappedFile> mapped;
    std::string_view content;
    if (!signature.Prehashed && signature.KeyId == key.KeyId) {
        mapped = std::make_unique<TXbMappedFile>(archive);
        content = std::string_view(reinterpret_cast<const char*>(mapped->data()), mapped->size());
    }
    switch (VerifyMinisign(key, signature, digest, content)) {
        case TMinisignFault::None:
            return;
        case TMinisignFault::OtherKey:
            throw Exception(Tr(language,
                               "The archive was signed by another key (" + signature.KeyIdHex() +
                                   ") than the publisher's (" + key.KeyIdHex() + ").",
                               "L'archive a été signée par une autre clé (" + signature.KeyIdHex() +
                                   ") que celle de l'éditeur (" + key.KeyIdHex() + ")."));
        case TMinisignFault::BadSignature:
            throw Exception(Tr(language,
                               "The archive does not match the publisher's signature: it is not "
                               "the archive the publisher signed.",
                               "L'archive ne correspond pas à la signature de l'éditeur: ce n'est "
                               "pas l'archive que l'éditeur a signée."));
        case TMinisignFault::BadTrustedComment:
            throw Exception(Tr(language,
                               "The trusted comment of the publisher's signature was changed "
                               "after signing.",
                               "Le commentaire de confiance de la signature de l'éditeur a été "
                               "modifié après la signature."));
        case TMinisignFault::Malformed:
            break;
    }
    throw Exception(Tr(language, "The publisher's signature of the archive is malformed.",
                       "La signature de l'éditeur de l'archive est mal formée."));
}

// The host of a URL, for messages.
std::string HostOf(const std::string& url) {
    std::string host = url;
    if (CURLU* parsed = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            host = part;
            curl_free(part);
        }
        curl_url_cleanup(parsed);
    }
    return host;
}

// `url` with the password the credentials file keeps for its server and user when it names a
// user without a password; otherwise `url` itself.
std::string WithStoredPassword(const std::string& url) {
    std::string result = url;
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return result;
    }
    char *user = nullptr, *password = nullptr, *host = nullptr, *port = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_USER, &user, CURLU_URLDECODE) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PASSWORD, &password, 0) == CURLUE_NO_PASSWORD &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        int number = 0;
        ScanC(port, "%d", &number);
        const std::string stored = TProxyCredentials::ServerPassword(host, number, user);
        char* full = nullptr;
        if (!stored.empty() &&
            curl_url_set(parsed, CURLUPART_PASSWORD, stored.c_str(), CURLU_URLENCODE) ==
                CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_URL, &full, 0) == CURLUE_OK) {
            result = full;
        }
        curl_free(full);
    }
    for (char* part : {user, password, host, port}) {
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    return result;
}

// The folder's manifest when its files are still as recorded and it describes this address;
// otherwise false, with the reason in `why` when there is one worth telling.
bool InstalledExtractIsCurrent(const std::string& folder, const std::string& url,
                               const std::string& keyId, TManifest& manifest, std::string& why) {
    // The manifest holds the address with its password masked, as older ones may not. With a
    // publisher's key, only an extract that key verified is current.
    if (!manifest.Load(folder) || MaskedAddress(manifest.Url) != MaskedAddress(url) ||
        (!keyId.empty() && manifest.SignatureKeyId != keyId)) {
        return false;
    }
    try {
        const std::vector<std::string> differences = manifest.Differences(folder);
        for (const std::string& difference : differences) {
            why += "\n" + difference;
        }
        return differences.empty();
    } catch (const Exception& e) {
        why = "\n" + e.Message;
        return false;
    }
}

int Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->Run->IdHttpWork(transfer->Offset + received) ? 0 : 1;
}

std::string Rounded(double value) {
    return FormatFixed(std::round(value), 0);
}

// The user's decimal separator, through a locale object of its own.
std::string TwoDecimals(double value) {
    return FormatFixedForDisplay(value, 2);
}

}  // namespace

void TUpdateRun::IdHttpWorkBegin() {
    FDownload.StartTime = std::chrono::steady_clock::now();
    FDownload.Rate = 0;
}

bool TUpdateRun::IdHttpWork(long long received) {
    const bool stop = FCancel.IsCancelled();
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - FDownload.StartTime)
                             .count();
    if (elapsed > 0) {
        // The average since the start, smoothed with the previous value.
        FDownload.Rate =
            (static_cast<double>(received / 1024) / static_cast<double>(elapsed) + FDownload.Rate) *
            0.5;
    }
    View.ProgressText(ProgressText(static_cast<double>(received),
                                   static_cast<double>(FDownload.FileSize), FDownload.Rate,
                                   Options.Language));
    ProcessMessages();
    return !stop && !FCancel.IsCancelled();
}

std::string TUpdateRun::ProgressText(double received, double fileSize, double rate,
                                     TLanguage language) {
    const std::string at = kv::Tr(language, "K (at ", "K (à ") + TwoDecimals(rate) + "K/sec)";
    if (fileSize <= 0) {
        // Nothing announced: no percentage, the thousands of bytes received so far.
        return TwoDecimals(received * 0.001) + at;
    }
    return Rounded(received / fileSize * 100) + "%" + kv::Tr(language, " of ", " de ") +
           TwoDecimals(fileSize * 0.001) + at;
}

void TUpdateRun::DownloadZip() {
    if (FCancel.IsCancelled()) {
        return;
    }
    static CurlGlobal global;
    const std::string archive = FTemp.Path() + "baserad.zip";
    const std::string failure = Tr(
        "Unable to download broadcasting database.\nThe URL of the data file to be downloaded may "
        "be invalid or your may have a problem with your Internet connection.",
        "Incapable de télécharger la base de données de radiodiffusion.\nL'adresse URL du fichier "
        "à télécharger est peut-être incorrecte ou bien votre connexion internet n'est "
        "peut-être pas bien établie.");
    ActionFrame(
        urDownload, failure,
        [&] {
            struct Cleanup {
                TUpdateRun& Run;
                Transfer transfer{};
                CURL* Curl = nullptr;
                curl_slist* Headers = nullptr;
                ~Cleanup() {
                    Run.View.ProgressText("");
                    Run.FDownload.BytesReceived = transfer.Received;
                    transfer.Fd.Reset();
                    curl_slist_free_all(Headers);
                    if (Curl != nullptr) {
                        curl_easy_cleanup(Curl);
                    }
                }
            } c{*this};
            Transfer& transfer = c.transfer;
            transfer.Run = this;
            transfer.Language = Options.Language;
            transfer.MaxBytes = FSettings.MaxArchiveBytes;
            // The archive must fit where it is written, before it is written.
            transfer.Room = [this](long long bytes) {
                const long long room = Probe->FreeBytes(FTemp.Path());
                if (room < 0 || bytes <= room) {
                    return std::string();
                }
                return Tr("The archive (" + std::to_string(bytes) +
                              " bytes) does not fit on the file system of " + FTemp.Path() + " (" +
                              Probe->Drive(FTemp.Path()) + "), which has " + std::to_string(room) +
                              " bytes free.",
                          "L'archive (" + std::to_string(bytes) +
                              " octets) ne tient pas sur le système de fichiers de " +
                              FTemp.Path() + " (" + Probe->Drive(FTemp.Path()) + "), qui a " +
                              std::to_string(room) + " octets libres.");
            };
            const std::string shownAddress = MaskedAddress(Options.UpdateWebAddress);
            // With the publisher's key set, only an archive it signed is taken.
            TMinisignKey key;
            const bool signedOnly = !Options.UpdatePublicKey.empty();
            if (signedOnly) {
                std::string why;
                if (!ParseMinisignKey(Options.UpdatePublicKey, key, &why)) {
                    throw Exception(
                        Tr("The publisher's public key of the settings is not a "
                           "minisign public key (" +
                               why + ").",
                           "La clé publique de l'éditeur des paramètres n'est pas une "
                           "clé publique minisign (" +
                               why + ")."));
                }
            } else {
                View.Note("the archive is not verified: no publisher's public key is set");
            }
            transfer.Blake = signedOnly;
            transfer.Fd.Reset(::open(archive.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
            if (!transfer.Fd.Valid()) {
                throw Exception("Cannot create " + archive + ": " + SystemErrorText(errno));
            }
            // A scheduled run asks the server only for something newer than what the folder
            // holds, provided the folder still holds it.
            TManifest installed;
            std::string why;
            const bool current =
                FSettings.SkipUnchanged && !FSettings.ForceUpdate &&
                InstalledExtractIsCurrent(Options.DatabaseDir, Options.UpdateWebAddress,
                                          signedOnly ? key.KeyIdHex() : "", installed, why);
            if (FSettings.SkipUnchanged && !FSettings.ForceUpdate && !why.empty()) {
                View.Message(Tr("The installed files differ from those of the last update:",
                                "Les fichiers installés diffèrent de ceux de la dernière mise à "
                                "jour:") +
                             why);
            }
            c.Curl = curl_easy_init();
            if (c.Curl == nullptr) {
                throw Exception("The HTTP client could not be initialised.");
            }
            CURL* curl = c.Curl;
            char detail[CURL_ERROR_SIZE] = "";
            // A user named in the address without a password takes the one the credentials
            // file keeps for that server.
            const std::string address = WithStoredPassword(Options.UpdateWebAddress);
            curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            // Redirects, but never to another protocol, nor for ever.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
            // A server that never answers, or a transfer that stalls, ends the run instead of
            // hanging it (Cancel still works meanwhile, through the progress callback).
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, FSettings.ConnectTimeoutSeconds);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                             FSettings.LowSpeedSeconds > 0 ? FSettings.LowSpeedBytes : 0L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, FSettings.LowSpeedSeconds);
            curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);  // fewer, larger writes
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
            curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
            // Certificates are always verified; an organisation's own authority can be added to
            // the system's.
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!FSettings.CaBundle.empty()) {
                curl_easy_setopt(curl, CURLOPT_CAINFO, FSettings.CaBundle.c_str());
                curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
            }
            // The proxy of the settings or none: an empty proxy also ignores the environment's.
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            if (Options.UseHttpProxy) {
                curl_easy_setopt(curl, CURLOPT_PROXY, Options.HttpProxyServer.c_str());
                curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(Options.HttpProxyPort));
                if (!Options.HttpProxyUserName.empty()) {
                    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME,
                                     Options.HttpProxyUserName.c_str());
                    const std::string& password = FSettings.ProxyPassword.empty()
                                                      ? Options.HttpProxyPassword
                                                      : FSettings.ProxyPassword;
                    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
                    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
                }
            }
            std::mt19937 random(std::random_device{}());
            // Waits `seconds`, live and cancellable; false on cancel.
            auto wait = [&](double seconds) {
                const auto until =
                    std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
                while (std::chrono::steady_clock::now() < until) {
                    ProcessMessages();
                    if (FCancel.IsCancelled()) {
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return true;
            };
            // One request, tried again after a transient failure within the retry bounds.
            // `prepare` sets up each attempt.
            auto perform = [&](const std::function<void()>& prepare) {
                for (int attempt = 1;; ++attempt) {
                    prepare();
                    detail[0] = '\0';
                    transfer.Last = Response();
                    transfer.FirstWrite = true;
                    transfer.RangeMismatch = false;
                    transfer.Refusal.clear();
                    IdHttpWorkBegin();
                    const CURLcode code = curl_easy_perform(curl);
                    if (code == CURLE_OK) {
                        return;
                    }
                    if (FCancel.IsCancelled()) {
                        throw Exception(
                            "Aborted by the user.");  // dropped below: the run ends "Aborted"
                    }
                    if (code == CURLE_WRITE_ERROR && !transfer.Refusal.empty()) {
                        throw Exception(transfer.Refusal);
                    }
                    if (code == CURLE_WRITE_ERROR && transfer.WriteError != 0) {
                        throw Exception("Cannot write " + archive + ": " +
                                        SystemErrorText(transfer.WriteError));
                    }
                    std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(code);
                    // The client's texts may quote the address: never with its password.
                    for (std::size_t at = reason.find(Options.UpdateWebAddress);
                         !Options.UpdateWebAddress.empty() && at != std::string::npos;
                         at = reason.find(Options.UpdateWebAddress, at + shownAddress.size())) {
                        reason.replace(at, Options.UpdateWebAddress.size(), shownAddress);
                    }
                    // Not the part asked for: a failed try like a cut transfer, after which the
                    // whole archive is asked for again, never a part.
                    const bool mismatch = code == CURLE_WRITE_ERROR && transfer.RangeMismatch;
                    if (mismatch) {
                        transfer.NoRanges = true;
                        reason =
                            Tr("The server did not answer the request for the rest of the "
                               "archive, from byte " +
                                   std::to_string(transfer.Written) + ", with that part.",
                               "Le serveur n'a pas répondu à la demande de la suite de "
                               "l'archive, à partir de l'octet " +
                                   std::to_string(transfer.Written) + ", par cette partie.");
                    }
                    if (code == CURLE_PEER_FAILED_VERIFICATION) {
                        const std::string host = HostOf(Options.UpdateWebAddress);
                        throw Exception(Tr(
                            "The certificate of the server " + host +
                                " could not be verified: " + reason +
                                "\nWhen an authority of your organisation signed it, give its "
                                "certificate (PEM) with --ca-bundle FILE.",
                            "Le certificat du serveur " + host + " n'a pu être vérifié: " + reason +
                                "\nS'il est signé par une autorité de votre organisation, "
                                "donnez son certificat (PEM) avec --ca-bundle FICHIER."));
                    }
                    long status = 0;
                    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                    if (attempt >= FSettings.Retry.MaxAttempts ||
                        (!mismatch && !TRetryPolicy::IsTransient(code, status))) {
                        throw Exception(reason);
                    }
                    const double retryAfter = status == 429 || status == 503
                                                  ? TRetryPolicy::ParseRetryAfter(
                                                        transfer.Last.Header("retry-after"),
                                                        static_cast<long long>(std::time(nullptr)))
                                                  : -1;
                    const double seconds = FSettings.Retry.Delay(attempt, retryAfter, random);
                    View.Message(Tr(reason + "\nAttempt " + std::to_string(attempt + 1) + " of " +
                                        std::to_string(FSettings.Retry.MaxAttempts) + " in " +
                                        FormatFixedForDisplay(seconds, 1) + " seconds.",
                                    reason + "\nEssai " + std::to_string(attempt + 1) + " de " +
                                        std::to_string(FSettings.Retry.MaxAttempts) + " dans " +
                                        FormatFixedForDisplay(seconds, 1) + " secondes."));
                    if (!wait(seconds)) {
                        throw Exception("Aborted by the user.");
                    }
                }
            };

            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            c.Headers = curl_slist_append(nullptr, "Accept: text/html, */*");
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, c.Headers);
            try {
                perform([] {});
                curl_off_t announced = -1;
                curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                FDownload.FileSize = announced > 0 ? announced : 0;
                transfer.Announced = FDownload.FileSize;
            } catch (const Exception&) {
                // A server that does not do HEAD (405, 501) still serves the GET: no size
                // announced then.
                long status = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                if (FCancel.IsCancelled() || (status != 405 && status != 501)) {
                    throw;
                }
                FDownload.FileSize = 0;
            }
            if (FDownload.FileSize > 0) {
                const std::string refusal = Judge(transfer, FDownload.FileSize, FDownload.FileSize);
                if (!refusal.empty()) {
                    throw Exception(refusal);
                }
            }

            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            perform([&] {
                // Once part of a body is here, ask for the rest of that same content (If-Range:
                // a changed archive comes whole); without a validator to ask with, start over.
                const std::string validator =
                    transfer.ETag.rfind("W/", 0) != 0 && !transfer.ETag.empty()
                        ? transfer.ETag
                        : transfer.LastModified;
                transfer.RangeAsked =
                    !transfer.NoRanges && transfer.Written > 0 && !validator.empty();
                transfer.Offset = transfer.RangeAsked ? transfer.Written : 0;
                if (!transfer.RangeAsked && transfer.Written > 0) {
                    // Starting over: what an earlier attempt wrote must not outlive an empty
                    // answer.
                    if (!StartFileOver(transfer)) {
                        throw Exception("Cannot write " + archive + ": " + SystemErrorText(errno));
                    }
                    transfer.Expected = -1;
                }
                curl_slist_free_all(c.Headers);
                c.Headers = curl_slist_append(nullptr, "Accept: text/html, */*");
                transfer.Conditional = false;
                if (transfer.RangeAsked) {
                    c.Headers = curl_slist_append(c.Headers, ("If-Range: " + validator).c_str());
                    curl_easy_setopt(curl, CURLOPT_RANGE,
                                     (std::to_string(transfer.Written) + "-").c_str());
                } else {
                    curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
                    transfer.Conditional =
                        current && transfer.Written == 0 &&
                        (!installed.ETag.empty() || !installed.LastModified.empty());
                    if (current && transfer.Written == 0) {
                        if (!installed.ETag.empty()) {
                            c.Headers = curl_slist_append(
                                c.Headers, ("If-None-Match: " + installed.ETag).c_str());
                        }
                        if (!installed.LastModified.empty()) {
                            c.Headers = curl_slist_append(
                                c.Headers,
                                ("If-Modified-Since: " + installed.LastModified).c_str());
                        }
                    }
                }
                curl_easy_setopt(curl, CURLOPT_HTTPHEADER, c.Headers);
            });
            if (transfer.Conditional && transfer.Last.Status == 304) {
                FDownload.Unchanged = true;
                FDownload.Manifest = installed;
                return TRowPicture::Check;
            }
            // A final answer that brought no body (a 204, a redirect without a place to go) is
            // no archive either.
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200 && !(transfer.RangeAsked && status == 206)) {
                throw Exception(StatusRefusal(Options.Language, status));
            }
            // A connection closed early without the server saying how much it would send looks like
            // success to HTTP: the size announced by HEAD tells.
            const long long expected =
                transfer.Expected > 0 ? transfer.Expected : FDownload.FileSize;
            if (expected > 0 && transfer.Written != expected) {
                throw Exception("The transfer ended after " + std::to_string(transfer.Written) +
                                " of the " + std::to_string(expected) + " bytes announced.");
            }
            if (signedOnly) {
                // The signature beside the archive, asked the same way as the archive.
                const std::string shownSignature = SignatureAddress(shownAddress);
                curl_easy_setopt(curl, CURLOPT_URL, SignatureAddress(address).c_str());
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteSignature);
                curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, SignatureProgress);
                curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
                const std::string cannot =
                    Tr("The publisher's signature could not be downloaded "
                       "from " +
                           shownSignature + ": ",
                       "La signature de l'éditeur n'a pu être téléchargée "
                       "de " +
                           shownSignature + ": ");
                try {
                    perform([&] {
                        transfer.Signature.clear();
                        curl_slist_free_all(c.Headers);
                        c.Headers = curl_slist_append(nullptr, "Accept: text/html, */*");
                        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, c.Headers);
                    });
                } catch (const Exception& e) {
                    if (FCancel.IsCancelled()) {
                        throw;
                    }
                    throw Exception(cannot + e.Message);
                }
                long signatureStatus = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &signatureStatus);
                if (signatureStatus != 200) {
                    throw Exception(cannot + StatusRefusal(Options.Language, signatureStatus));
                }
                TMinisignSignature signature;
                VerifyArchive(Options.Language, key, transfer.Signature,
                              transfer.BlakeDigest.Digest(), archive, signature);
                FDownload.Verified = true;
                FDownload.Manifest.SignatureKeyId = signature.KeyIdHex();
                FDownload.Manifest.TrustedComment =
                    EscapeControlCharacters(signature.TrustedComment);
            }
            FDownload.Manifest.Url = shownAddress;
            FDownload.Manifest.ETag = transfer.ETag;
            FDownload.Manifest.LastModified = transfer.LastModified;
            FDownload.Manifest.ArchiveSha256 = transfer.Digest.Hex();
            FDownload.Manifest.ArchiveSize = transfer.Digest.Size();
            if (current && FDownload.Manifest.ArchiveSize == installed.ArchiveSize &&
                FDownload.Manifest.ArchiveSha256 == installed.ArchiveSha256) {
                FDownload.Unchanged = true;
                // Same content under new validators: recorded, so that the next run gets a 304.
                installed.ETag = FDownload.Manifest.ETag;
                installed.LastModified = FDownload.Manifest.LastModified;
                FDownload.Manifest = installed;
                try {
                    installed.Save(Options.DatabaseDir);
                } catch (const Exception&) {
                    // The next run compares checksums again.
                }
            }
            return TRowPicture::Check;
        },
        [this] { return FCancel.IsCancelled(); });
}

}  // namespace kv
