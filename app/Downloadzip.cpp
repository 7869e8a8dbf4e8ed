// The download: HEAD for the announced size, then GET streamed into the archive file of the
// temporary folder, with live progress and cancel at every progress event.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "app/Tupdaterun.h"
#include "common/Diskdirectoryutil.h"
#include "common/Exceptions.h"
#include "common/Numbers.h"
#include "common/Processmessages.h"

namespace kv {
namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

struct Transfer {
    TUpdateRun* Run;
    int Fd = -1;
    long long Written = 0;
    int WriteError = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(transfer->Fd, data + done, total - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            transfer->WriteError = errno;
            return 0;  // makes the transfer fail with a write error
        }
        done += static_cast<size_t>(n);
    }
    transfer->Written += static_cast<long long>(total);
    return total;
}

int Progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->Run->IdHttpWork(received) ? 0 : 1;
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
    FStartTime = std::chrono::steady_clock::now();
    FRate = 0;
}

bool TUpdateRun::IdHttpWork(long long received) {
    const bool stop = FCancel;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - FStartTime)
                             .count();
    if (elapsed > 0) {
        // The average since the start, smoothed with the previous value.
        FRate = (static_cast<double>(received / 1024) / static_cast<double>(elapsed) + FRate) * 0.5;
    }
    View.ProgressText(ProgressText(static_cast<double>(received), static_cast<double>(FFileSize),
                                   FRate, Options.Language));
    ProcessMessages();
    return !stop && !FCancel;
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
    if (FCancel) {
        return;
    }
    static CurlGlobal global;
    const std::string archive = FTempDir + "baserad.zip";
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
                TUpdateView& View;
                Transfer transfer;
                CURL* Curl = nullptr;
                curl_slist* Headers = nullptr;
                ~Cleanup() {
                    View.ProgressText("");
                    if (transfer.Fd >= 0) {
                        ::close(transfer.Fd);
                    }
                    curl_slist_free_all(Headers);
                    if (Curl != nullptr) {
                        curl_easy_cleanup(Curl);
                    }
                }
            } c{View, Transfer{this}};
            Transfer& transfer = c.transfer;
            transfer.Fd = ::open(archive.c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (transfer.Fd < 0) {
                throw Exception("Cannot create " + archive + ": " + SystemErrorText(errno));
            }
            c.Curl = curl_easy_init();
            if (c.Curl == nullptr) {
                throw Exception("The HTTP client could not be initialised.");
            }
            CURL* curl = c.Curl;
            char detail[CURL_ERROR_SIZE] = "";
            c.Headers = curl_slist_append(nullptr, "Accept: text/html, */*");
            curl_easy_setopt(curl, CURLOPT_URL, Options.UpdateWebAddress.c_str());
            curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
            // Redirects, but never to another protocol, nor for ever.
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
            // A server that never answers, or a transfer that stalls, ends the run instead of
            // hanging it (Cancel still works meanwhile, through the progress callback).
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutSeconds);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT,
                             LowSpeedSeconds > 0 ? LowSpeedBytes : 0L);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, LowSpeedSeconds);
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, c.Headers);
            curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
            curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
            curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);  // fewer, larger writes
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
            // The proxy of the settings or none: an empty proxy also ignores the environment's.
            curl_easy_setopt(curl, CURLOPT_PROXY, "");
            if (Options.UseHttpProxy) {
                curl_easy_setopt(curl, CURLOPT_PROXY, Options.HttpProxyServer.c_str());
                curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(Options.HttpProxyPort));
            }
            auto perform = [&] {
                detail[0] = '\0';
                IdHttpWorkBegin();
                const CURLcode code = curl_easy_perform(curl);
                if (code == CURLE_OK) {
                    return;
                }
                if (FCancel) {
                    throw Exception(
                        "Aborted by the user.");  // dropped below: the run ends "Aborted"
                }
                if (code == CURLE_WRITE_ERROR && transfer.WriteError != 0) {
                    throw Exception("Cannot write " + archive + ": " +
                                    SystemErrorText(transfer.WriteError));
                }
                throw Exception(detail[0] != '\0' ? detail : curl_easy_strerror(code));
            };

            curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
            try {
                perform();
                curl_off_t announced = -1;
                curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
                FFileSize = announced > 0 ? announced : 0;
            } catch (const Exception&) {
                // A server that does not do HEAD (405, 501) still serves the GET: no size
                // announced then.
                long status = 0;
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
                if (FCancel || (status != 405 && status != 501)) {
                    throw;
                }
                FFileSize = 0;
            }

            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
            perform();
            // A connection closed early without the server saying how much it would send looks like
            // success to HTTP: the size announced by HEAD tells.
            if (FFileSize > 0 && transfer.Written != FFileSize) {
                throw Exception("The transfer ended after " + std::to_string(transfer.Written) +
                                " of the " + std::to_string(FFileSize) + " bytes announced.");
            }
            return TRowPicture::Check;
        },
        [this] { return FCancel; });
}

}  // namespace kv
