#pragma once
// An HTTP server on 127.0.0.1 for the tests, on a port of its own, stopped with the object; and
// a forwarding HTTP proxy built on it.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace kvtest {

class LocalHttpServer {
  public:
    LocalHttpServer() = default;
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;
    ~LocalHttpServer() { Stop(); }

    // Call after the routes are set.
    void Start() {
        Port = Server.bind_to_any_port("127.0.0.1");
        Thread = std::thread([this] { Server.listen_after_bind(); });
        for (int i = 0; i < 500 && !Server.is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Stop() {
        Server.stop();
        if (Thread.joinable()) {
            Thread.join();
        }
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port) + path;
    }

    httplib::Server Server;
    int Port = 0;

  private:
    std::thread Thread;
};

// Announces the whole body, sends its first half, then drops the connection: a transfer cut short.
inline void SendHalfThenDrop(httplib::Response& response, const std::string& body) {
    const std::size_t half = body.size() / 2;
    response.set_content_provider(
        body.size(), "application/zip",
        [&body, half](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= half) {
                return false;
            }
            sink.write(body.data() + offset, std::min(length, half - offset));
            return true;
        });
}

// Takes requests in absolute form ("GET http://host:port/path") and fetches them from the origin.
class LocalHttpProxy : public LocalHttpServer {
  public:
    LocalHttpProxy() {
        Server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            ++Requests;
            const std::string& target = request.path;  // the whole URL
            const std::size_t hostStart = target.find("://");
            if (hostStart == std::string::npos) {
                response.status = 400;
                return;
            }
            const std::size_t pathStart = target.find('/', hostStart + 3);
            const std::string host = target.substr(hostStart + 3, pathStart - hostStart - 3);
            const std::size_t colon = host.find(':');
            httplib::Client origin(host.substr(0, colon), colon == std::string::npos
                                                              ? 80
                                                              : std::stoi(host.substr(colon + 1)));
            const auto answer = origin.Get(target.substr(pathStart));
            if (!answer) {
                response.status = 502;
                return;
            }
            response.status = answer->status;
            response.set_content(answer->body, "application/zip");
        });
        Start();
    }
    std::atomic<int> Requests{0};
};

}  // namespace kvtest
