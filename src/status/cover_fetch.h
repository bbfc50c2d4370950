#pragma once
// An artUrl's image, asked of the server over HTTP: one GET, at most
// maxCoverBytes of body, within the time a server is given to answer.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/error.h"
#include "status/cover_address.h"

namespace vantomel {

class CoverFetch {
  public:
    virtual ~CoverFetch() = default;
    // The body of a 200 answer, or why there is none. Once.
    virtual boost::asio::awaitable<Expected<std::vector<std::uint8_t>>> get(
        CoverAddress address) = 0;
    // Ends the lookup, connect or read under way; get() returns an error.
    virtual void close() = 0;
};

std::unique_ptr<CoverFetch> makeCoverFetch(const boost::asio::any_io_executor& executor);

}  // namespace vantomel
