// Download and extraction of the update against the command-line tools, on loopback, in one run:
//
//   update_actions_bench [megabytes]      (default 200)
//
// Download: our action (HEAD then GET into the archive file) against `curl -s -o`, both from a
// local server streaming a file from disk; the ratio is our throughput over curl's (higher is
// better). The peak memory is that of a child process that does nothing but our download.
// Extraction: our action against `unzip -o -q -j` on the same archive; ratio as above. Each
// figure is the median of three runs.

#include <httplib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/Tupdaterun.h"
#include "common/Exceptions.h"
#include "common/Showmsg.h"

namespace fs = std::filesystem;

namespace {

// Every callback does nothing and Ask gives the safe default, so a run never waits on a user.
class SilentView : public kv::TUpdateView {
  public:
    void RowStarted(kv::TUpdateRow) override {}
    void RowFinished(kv::TUpdateRow, kv::TRowPicture) override {}
    void RowText(kv::TUpdateRow, const std::string&) override {}
    void ProgressText(const std::string&) override {}
    void Message(const std::string&) override {}
    void InstallingChanged(bool) override {}
    // A failed step is reported by the bench's own check of what it measured.
    void Failure(const std::string&, const std::string&) override {}
    int Ask(const std::string&, const std::string&, int flags) override {
        return kv::SafeDefaultAnswer(flags);
    }
};

using BenchRun = kv::TUpdateRun;

// Seconds is wall time measured from before the fork, PeakKb is ru_maxrss, and Status is the exit
// code, or -1 when the child did not exit normally (e.g. it was killed by a signal).
struct ChildResult {
    double Seconds;
    long PeakKb;
    int Status;
};

// Runs `work` in a child process: wall time, peak resident memory and exit status.
ChildResult InChild(const std::function<int()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    // _exit skips the parent's atexit handlers and leaves the stdio buffers it inherited
    // unflushed.
    if (child == 0) {
        ::_exit(work());
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// If execvp fails, the lambda returns 127, which becomes the exit status, and Median then stops
// the bench.
ChildResult Command(const std::vector<std::string>& arguments) {
    return InChild([&] {
        // The pointers refer to strings in the parent's `arguments`, which the forked child holds
        // as its own copy.
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        return 127;
    });
}

// Any failed run ends the bench; with three runs, index 3/2 = 1 is the middle time, and PeakKb
// comes from that same run.
ChildResult Median(std::vector<ChildResult> runs) {
    for (const ChildResult& run : runs) {
        if (run.Status != 0) {
            std::fprintf(stderr, "a run failed with status %d\n", run.Status);
            std::exit(1);
        }
    }
    std::sort(runs.begin(), runs.end(),
              [](const ChildResult& a, const ChildResult& b) { return a.Seconds < b.Seconds; });
    return runs[runs.size() / 2];
}

// Table-like bytes: repetitive records with varying numbers, compressing as an extract does.
void WriteData(const fs::path& path, std::size_t bytes, unsigned seed) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(seed);
    std::string record(400, ' ');
    for (std::size_t written = 0; written < bytes; written += record.size()) {
        for (int field = 0; field < 20; ++field) {
            const std::string number = std::to_string(random() % 1000000);
            std::copy(number.begin(), number.end(), record.begin() + field * 20);
        }
        out.write(record.data(),
                  static_cast<std::streamsize>(std::min(record.size(), bytes - written)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    // Decimal megabytes: the default 200 gives 200,000,000 bytes.
    const std::size_t size = megabytes * 1'000'000;
    // The process id keeps concurrent runs out of each other's folders.
    const fs::path work =
        fs::temp_directory_path() / ("velmora_bench_" + std::to_string(::getpid()));
    fs::create_directories(work / "ours");
    fs::create_directories(work / "curl");
    fs::create_directories(work / "unzip");

    // The served file is random bytes: nothing to gain from compression on the wire.
    {
        std::ofstream out(work / "served.bin", std::ios::binary);
        std::mt19937_64 random(7);
        // 65,536 values of 8 bytes make 524,288 bytes per write; the last write is cut to what
        // remains.
        std::vector<std::uint64_t> block(1 << 16);
        for (std::size_t written = 0; written < size; written += block.size() * 8) {
            std::generate(block.begin(), block.end(), std::ref(random));
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(std::min(block.size() * 8, size - written)));
        }
    }
    httplib::Server server;
    const std::string served = (work / "served.bin").string();
    server.Get("/baserad.zip", [&](const httplib::Request&, httplib::Response& response) {
        // Each request gets its own stream, which the shared_ptr keeps alive across provider
        // calls; each call seeks to `offset` and sends at most 262,144 bytes.
        auto file = std::make_shared<std::ifstream>(served, std::ios::binary);
        response.set_content_provider(
            size, "application/zip", [file](size_t offset, size_t length, httplib::DataSink& sink) {
                std::vector<char> chunk(std::min<size_t>(length, 1 << 18));
                file->seekg(static_cast<std::streamoff>(offset));
                file->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                sink.write(chunk.data(), static_cast<size_t>(file->gcount()));
                return true;
            });
    });
    // Port 0 semantics: a free loopback port is chosen and returned.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&] { server.listen_after_bind(); });
    // Waits until the listener thread is serving before any client connects.
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/baserad.zip";

    kv::TUpdateZelbOptions options;
    options.UpdateWebAddress = url;
    SilentView view;
    // Each run happens in a fresh child, so the peak memory is that of one action alone;
    // SetTempDir makes the archive land in `folder`.
    auto ours = [&](const fs::path& folder, const std::function<void(BenchRun&)>& action) {
        return InChild([&] {
            BenchRun run(options, view, "/");
            run.SetTempDir(folder.string() + "/");
            try {
                action(run);
                return 0;
            } catch (const kv::Exception& e) {
                std::fprintf(stderr, "%s\n", e.Message.c_str());
                return 1;
            }
        });
    };

    std::vector<ChildResult> download, curl;
    // Ours and curl alternate within each round, so a slow spell on the machine tends to touch
    // both.
    for (int i = 0; i < 3; ++i) {
        download.push_back(
            ours(work / "ours", [](BenchRun& run) { run.RunAction(kv::urDownload); }));
        curl.push_back(
            Command({"curl", "-s", "-o", (work / "curl" / "baserad.zip").string(), url}));
    }
    // The server is needed only for the download; extraction reads a local archive.
    server.stop();
    listener.join();
    const ChildResult d = Median(download), c = Median(curl);
    const double mb = static_cast<double>(size) / 1e6;

    // An archive of five tables, as large in all as the download.
    std::vector<fs::path> tables;
    // Five tables of size/5 each: the 200 MB default gives 40 MB each.
    for (int i = 0; i < 5; ++i) {
        tables.push_back(work / ("TABLE" + std::to_string(i) + ".DBF"));
        WriteData(tables.back(), size / 5, static_cast<unsigned>(i));
    }
    const fs::path archive = work / "archive.zip";
    {
        int error = 0;
        zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const fs::path& table : tables) {
            // Members are stored under "extract/", so both tools must drop the folder part, as
            // unzip does with -j.
            zip_file_add(zip, ("extract/" + table.filename().string()).c_str(),
                         zip_source_file(zip, table.c_str(), 0, -1), ZIP_FL_OVERWRITE);
        }
        zip_close(zip);
    }
    std::vector<ChildResult> extract, unzip;
    for (int i = 0; i < 3; ++i) {
        // Each extraction run starts from the same archive file in the folder our action reads.
        fs::copy_file(archive, work / "ours" / "baserad.zip", fs::copy_options::overwrite_existing);
        extract.push_back(ours(work / "ours", [](BenchRun& run) { run.RunAction(kv::urUnzip); }));
        unzip.push_back(Command(
            {"unzip", "-o", "-q", "-j", archive.string(), "-d", (work / "unzip").string()}));
    }
    const ChildResult e = Median(extract), u = Median(unzip);

    std::printf("download of %.0f MB on loopback (median of 3)\n", mb);
    std::printf("  ours            %8.3f s  %8.1f MB/s  peak memory %.1f MB\n", d.Seconds,
                mb / d.Seconds, static_cast<double>(d.PeakKb) / 1024);
    std::printf("  curl            %8.3f s  %8.1f MB/s\n", c.Seconds, mb / c.Seconds);
    // The inverted time ratio is the throughput ratio: curl 2.0 s against ours 2.5 s gives 0.80,
    // below the 0.90 aim.
    std::printf("  ratio ours/curl %8.2f  (throughput; aim 0.90 or better)\n",
                c.Seconds / d.Seconds);
    std::printf("extraction of %.0f MB in 5 members (median of 3)\n", mb);
    std::printf("  ours            %8.3f s  %8.1f MB/s  peak memory %.1f MB\n", e.Seconds,
                mb / e.Seconds, static_cast<double>(e.PeakKb) / 1024);
    std::printf("  unzip           %8.3f s  %8.1f MB/s\n", u.Seconds, mb / u.Seconds);
    std::printf("  ratio ours/unzip %7.2f  (throughput; aim 1.20 or better)\n",
                u.Seconds / e.Seconds);
    fs::remove_all(work);
    return 0;
}
