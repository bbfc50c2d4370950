#pragma once
// One client's watch, on the network thread: what the server's control port
// says of the client, and the user's volume changes carried to it.
// Reconnects with a back-off; gives up only on a server that asks for
// authentication, or when cancelled.

#include <boost/asio/io_context.hpp>
#include <memory>

#include "status/cover_decoder.h"
#include "status/status_channel.h"

namespace vantomel {

class ClientWatch {
  public:
    virtual ~ClientWatch() = default;
    // The user asked for something: a change of the volume, or a stream.
    virtual void asked() = 0;
    // Ends the watch: what it has under way is closed or cancelled, and it
    // publishes nothing more.
    virtual void cancel() = 0;
};

// Starts watching `target` on `io`, publishing as `generation`; its
// covers are decoded by `decoder`.
std::shared_ptr<ClientWatch> startClientWatch(StatusChannel& channel, boost::asio::io_context& io,
                                              CoverDecoder& decoder, unsigned generation,
                                              StatusTarget target);

}  // namespace vantomel
