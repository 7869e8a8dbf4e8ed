// serve: a small static HTTP file server for the demo of an update over the network. It serves
// the files of one folder on 127.0.0.1 (GET and HEAD, with Content-Length), streaming each file
// from disk, until SIGINT or SIGTERM.
//
//   serve FOLDER [--port N]
//
// The first line on standard output is the server's base address, "http://127.0.0.1:PORT/", so
// that scripts can pick it up; the requests are logged on standard error.

#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kUsage =
    "usage: serve FOLDER [--port N]\n"
    "\n"
    "Serves the files of FOLDER on http://127.0.0.1:N/ (GET and HEAD) until interrupted.\n"
    "Without --port, or with --port 0, a free port is chosen; the address is printed first.\n";

// The file under `root` that a request path names, or an empty path when it names nothing
// there (no file, a folder, or a way out of the served folder).
fs::path Resolve(const fs::path& root, const std::string& requestPath) {
    std::error_code ec;
    const fs::path wanted = fs::weakly_canonical(root / fs::path(requestPath).relative_path(), ec);
    if (ec || !fs::is_regular_file(wanted, ec)) {
        return {};
    }
    const std::string r = root.string() + "/";
    if (wanted.string().compare(0, r.size(), r) != 0) {
        return {};
    }
    return wanted;
}

void ServeFile(const fs::path& root, const httplib::Request& request, httplib::Response& response) {
    const fs::path file = Resolve(root, request.path);
    if (file.empty()) {
        response.status = 404;
        response.set_content("Not found\n", "text/plain");
        return;
    }
    auto fd = std::make_shared<int>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (*fd < 0) {
        response.status = 403;
        response.set_content("Cannot read the file\n", "text/plain");
        return;
    }
    std::error_code ec;
    const auto size = static_cast<size_t>(fs::file_size(file, ec));
    const std::string type =
        file.extension() == ".zip" ? "application/zip" : "application/octet-stream";
    response.set_content_provider(
        size, type,
        [fd](size_t offset, size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min<size_t>(length, 1 << 16));
            const ssize_t n =
                ::pread(*fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
            if (n <= 0) {
                return false;
            }
            return sink.write(buffer.data(), static_cast<size_t>(n));
        },
        [fd](bool) { ::close(*fd); });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder;
    int port = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (args[i] == "--port" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != 0 || n < 0 || n > 65535) {
                std::cerr << "serve: --port needs a number from 0 to 65535\n";
                return 2;
            }
            port = static_cast<int>(n);
        } else if (folder.empty() && !args[i].empty() && args[i][0] != '-') {
            folder = args[i];
        } else {
            std::cerr << "serve: unexpected argument " << args[i] << "\n\n" << kUsage;
            return 2;
        }
    }
    if (folder.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root)) {
        std::cerr << "serve: " << folder << " is not a folder\n";
        return 1;
    }

    // Signals are taken by sigwait below; every thread started from here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::Server server;
    server.Get(".*", [&root](const httplib::Request& request, httplib::Response& response) {
        ServeFile(root, request, response);
    });
    server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
        std::fprintf(stderr, "serve: %s %s %d\n", request.method.c_str(), request.path.c_str(),
                     response.status);
    });
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "serve: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::printf("http://127.0.0.1:%d/\n", port);
    std::fflush(stdout);
    std::fprintf(stderr, "serve: serving %s; Ctrl-C stops\n", root.c_str());

    std::thread listener([&server] { server.listen_after_bind(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    listener.join();
    std::fprintf(stderr, "serve: stopped\n");
    return 0;
}
