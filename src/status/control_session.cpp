#include "status/control_session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <memory>

#include "core/host_name.h"
#include "core/log.h"
#include "status/client_watch.h"

namespace vantomel {
namespace {

namespace asio = boost::asio;

// Never freed, nor its io_context: a watch let go may be waiting on a
// lookup that Asio's own thread cannot interrupt, and the io_context's end
// would wait for it. Its completion finds everything it needs still there.
class NetworkLoop {
  public:
    void run(StatusChannel& channel) {
        channel_ = &channel;
        io_.restart();
        // Never out of work: between clients it waits, without a timer.
        auto work = asio::make_work_guard(io_);
        channel.setWaker([this] { asio::post(io_, [this] { changed(); }); });
        changed();
        if (!channel.ended()) io_.run();
        channel.setWaker(nullptr);
        letGo();
        decoder_.stop();
    }

  private:
    // What the window asked: a new client or none, the end, or a volume.
    void changed() {
        if (channel_->ended()) {
            letGo();
            io_.stop();
            return;
        }
        StatusChannel::Watched watched = channel_->watched();
        if (watched.generation != generation_) {
            letGo();
            generation_ = watched.generation;
            if (watched.target)
                current_ = startClientWatch(*channel_, io_, decoder_, generation_,
                                            std::move(*watched.target));
            return;
        }
        if (current_) current_->asked();
    }

    void letGo() {
        if (current_) current_->cancel();
        current_.reset();
    }

    StatusChannel* channel_ = nullptr;
    asio::io_context io_;
    CoverDecoder decoder_;
    unsigned generation_ = 0;
    std::shared_ptr<ClientWatch> current_;
};

}  // namespace

std::string controlPortFor(const StatusTarget& target, const std::string& host,
                           const std::vector<AnnouncedServer>& announced) {
    if (target.scheme == "tcp") {
        for (const AnnouncedServer& server : announced) {
            if (!server.port.empty() && (sameHost(server.host, host) || server.address == host))
                return server.port;
        }
        return "1705";
    }
    if (!target.port.empty()) return target.port;
    return target.scheme == "wss" ? "1788" : "1780";
}

void logWatchEnd(const std::exception_ptr& thrown) {
    if (!thrown) return;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        logLine(std::string("server status: the watch ended: ") + e.what());
    } catch (...) {
        logLine("server status: the watch ended");
    }
}

void runControlSession(StatusChannel& channel) {
    static auto* loop = new NetworkLoop;
    try {
        loop->run(channel);
    } catch (...) {
        logWatchEnd(std::current_exception());
    }
}

}  // namespace vantomel
