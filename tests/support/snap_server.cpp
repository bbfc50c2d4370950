/*
 * Runs a real snapserver for a test and asks it about its clients over the control port. The
 * constructor settles three ports, writes a configuration into the temporary directory and calls
 * start(), which polls until Server.GetStatus gives a result. Each status query opens a connection
 * through rpc(), parses the reply afresh and walks down to the groups, so no client state is
 * cached between calls. Ports and configuration stay the same through stop() and start(), so a
 * restarted server comes back where its clients knew it.
 */
#include "support/snap_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Boost.JSON's own sources, compiled here: the library is used header-only.
#include <boost/json/src.hpp>
#include <chrono>
#include <filesystem>
#include <vector>

namespace vantomel::testing {
namespace {

// Takes the port in host byte order; 0 leaves the choice to the kernel at bind(), which
// freePorts() relies on.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Ports that are free on 127.0.0.1 now: bound all at once so they differ,
// then let go for the server to take.
std::vector<int> freePorts(int count) {
    std::vector<int> sockets, ports;
    for (int i = 0; i < count; ++i) {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname() has replaced the 0 in sin_port with the port the kernel chose, in network
        // byte order.
        sockets.push_back(s);
        ports.push_back(ntohs(address.sin_port));
    }
    for (int s : sockets) ::close(s);
    return ports;
}

// The id can stay 1 because each connection carries a single request, so no replies need telling
// apart.
const std::string getStatus = R"({"id":1,"jsonrpc":"2.0","method":"Server.GetStatus"})"
                              "\r\n";

// One JSON-RPC request on a fresh connection; the reply line, or empty.
std::string rpc(int port, const std::string& request) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port);
    std::string reply;
    // A refused connection leaves the reply empty, which start() takes as "not up yet" and tries
    // again.
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::write(s, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        char buffer[65536];
        while (reply.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            // Waiting in slices of 200 ms lets the loop look at its deadline even when the server
            // sends nothing.
            pollfd fd{s, POLLIN, 0};
            if (::poll(&fd, 1, 200) <= 0) continue;
            ssize_t n = ::read(s, buffer, sizeof buffer);
            if (n <= 0) break;
            // A long status can come in several reads, so they are joined until the newline shows
            // up.
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(s);
    return reply.substr(0, reply.find('\n'));
}

}  // namespace

SnapServer::SnapServer(bool everyAddress, bool defaultPorts, int controlPort,
                       const std::vector<std::string>& moreStreams) {
    // In the order stream, control, HTTP. `controlPort` counts only with `defaultPorts`; otherwise
    // all three are picked by freePorts().
    std::vector<int> ports =
        defaultPorts ? std::vector<int>{1704, controlPort, 1780} : freePorts(3);
    streamPort_ = ports[0], controlPort_ = ports[1], httpPort_ = ports[2];
    const std::string data = dir_ / "data";
    std::filesystem::create_directories(data);
    const std::string address = everyAddress ? "0.0.0.0" : "127.0.0.1";
    auto section = [&](const std::string& name, int port) {
        return "[" + name + "]\nbind_to_address = " + address + "\nport = " + std::to_string(port) +
               "\n";
    };
    std::string moreSources;
    for (const std::string& stream : moreStreams) {
        // "radio&controlscript=/path" gives the name "radio" and the pipe "fifo-radio", while the
        // whole string goes after "?name=". Without an "&", find() gives npos and the name is the
        // whole string.
        const std::string name = stream.substr(0, stream.find('&'));
        moreSources += "source = pipe://" + (dir_ / ("fifo-" + name)) + "?name=" + stream + "\n";
    }
    // The source lines belong to [stream], so they must stay between that section and [logging].
    writeFile(dir_ / "snapserver.conf",
              "[server]\ndatadir = " + data + "\n" + section("http", httpPort_) +
                  section("tcp", controlPort_) + section("stream", streamPort_) +
                  "source = pipe://" + (dir_ / "fifo") + "?name=default\n" + moreSources +
                  "[logging]\nsink = stderr\n");
    // Comes last because start() needs the configuration on disk and controlPort_ set.
    ok_ = start();
}

bool SnapServer::start() {
    Process::Options options;
    options.env["HOME"] = dir_.path().string();
    options.stderrPath = dir_ / "server.log";
    // Appending keeps the log of the run before a restart, so log() shows both.
    options.appendStderr = true;
    // On a restart stop() has to come first: the new process is made before the assignment lets go
    // of the old one, which would still hold the ports.
    process_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/snapserver", "--config", dir_ / "snapserver.conf"},
        options);
    return waitFor(
        [&] {
            // Looking at the process first means an answer on the port does not count once this
            // server has exited.
            return process_->running() &&
                   rpc(controlPort_, getStatus).find("\"result\"") != std::string::npos;
        },
        30);
}

void SnapServer::stop() {
    process_.reset();  // killed, with its group
}

std::string SnapServer::request(const std::string& json) const {
    return rpc(controlPort_, json + "\r\n");
}

// An empty or broken reply sets `error`, which makes `groups` null and ends in the same empty
// string as an unlisted client.
std::string SnapServer::clientConfig(const std::string& hostID) const {
    boost::json::error_code error;
    boost::json::value status = boost::json::parse(rpc(controlPort_, getStatus), error);
    const boost::json::value* groups = error ? nullptr : &status;
    for (const char* key : {"result", "server", "groups"}) {
        // Goes one key deeper each time round; once a level is missing or is no object, the
        // pointer stays null to the end.
        groups = groups && groups->is_object() ? groups->as_object().if_contains(key) : nullptr;
    }
    if (!groups || !groups->is_array()) return "";
    for (const boost::json::value& group : groups->as_array()) {
        for (const boost::json::value& client : group.at("clients").as_array()) {
            if (client.at("id") == hostID.c_str())
                return boost::json::serialize(client.at("config"));
        }
    }
    return "";
}

// False and nullopt differ: false is a client the server still lists but has lost, nullopt one it
// does not list.
std::optional<bool> SnapServer::clientConnected(const std::string& hostID) const {
    std::string reply = rpc(controlPort_, getStatus);
    boost::json::error_code error;
    boost::json::value status = boost::json::parse(reply, error);
    // result.server.groups[].clients[]: {"id": the hostID, "connected": ...}
    const boost::json::value* groups = error ? nullptr : &status;
    for (const char* key : {"result", "server", "groups"}) {
        groups = groups && groups->is_object() ? groups->as_object().if_contains(key) : nullptr;
    }
    if (!groups || !groups->is_array()) return std::nullopt;
    for (const boost::json::value& group : groups->as_array()) {
        const boost::json::value* clients =
            group.is_object() ? group.as_object().if_contains("clients") : nullptr;
        // A group without a client array is passed over, and the search goes on in the next.
        if (!clients || !clients->is_array()) continue;
        for (const boost::json::value& client : clients->as_array()) {
            const boost::json::value* id = client.as_object().if_contains("id");
            const boost::json::value* connected = client.as_object().if_contains("connected");
            // An entry counts only with a string id that matches and a boolean "connected".
            if (id && id->is_string() && id->as_string() == hostID && connected &&
                connected->is_bool()) {
                return connected->as_bool();
            }
        }
    }
    return std::nullopt;
}

// Both ids come from one status reply, so they belong to the same moment.
std::pair<std::string, std::string> SnapServer::groupOf(const std::string& hostID) const {
    boost::json::error_code error;
    boost::json::value status = boost::json::parse(rpc(controlPort_, getStatus), error);
    const boost::json::value* groups = error ? nullptr : &status;
    for (const char* key : {"result", "server", "groups"}) {
        groups = groups && groups->is_object() ? groups->as_object().if_contains(key) : nullptr;
    }
    if (!groups || !groups->is_array()) return {};
    for (const boost::json::value& group : groups->as_array()) {
        for (const boost::json::value& client : group.at("clients").as_array()) {
            if (client.at("id") == hostID.c_str())
                return {std::string(group.at("id").as_string()),
                        std::string(group.at("stream_id").as_string())};
        }
    }
    return {};
}

// Makes missing parent directories too, and replaces an .asoundrc that is already there.
void writeClientHome(const std::string& home) {
    std::filesystem::create_directories(home);
    // The hint lets `snapclient -l` list it, as it lists real devices.
    writeFile(home + "/.asoundrc",
              "pcm.pipe {\n  type null\n  hint { show on description \"a null device\" }\n}\n");
}

}  // namespace vantomel::testing
