#pragma once
// Reads a file line by line through one fixed buffer.

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vantomel {

class LineReader {
  public:
    // Longest line accepted, newline included.
    static constexpr size_t maxLine = 65536;

    LineReader(int fd, std::string path);

    enum class Next { line, end, error };
    // The next line without its newline (and without a carriage return just
    // before it); the last line may lack its newline. The view stays valid
    // until the next call. On Next::error, error() says why.
    Next next(std::string_view& line);
    const Error& error() const { return error_; }

  private:
    int fd_;
    std::string path_;
    std::vector<char> buf_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    Error error_;
};

}  // namespace vantomel
