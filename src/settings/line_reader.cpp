/*
 * Splits a descriptor's bytes into lines held in one buffer, where begin_ and end_ bound the bytes
 * read but not yet handed out. A call to next looks for a newline there first; failing that, it
 * moves the remainder to the front and reads more.
 */
#include "settings/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text_format.h"

namespace vantomel {

LineReader::LineReader(int fd, std::string path) : fd_(fd), path_(std::move(path)), buf_(maxLine) {}

LineReader::Next LineReader::next(std::string_view& line) {
    // consumed includes the newline that length leaves out: for "ab\r\n" they are 4 and 3, and the
    // view is "ab".
    auto emit = [&](size_t length, size_t consumed) {
        if (length > 0 && buf_[begin_ + length - 1] == '\r') --length;
        line = std::string_view(buf_.data() + begin_, length);
        begin_ += consumed;
        return Next::line;
    };
    for (;;) {
        const char* start = buf_.data() + begin_;
        if (const void* nl = std::memchr(start, '\n', end_ - begin_)) {
            size_t length = static_cast<const char*>(nl) - start;
            return emit(length, length + 1);
        }
        if (eof_) {
            if (begin_ == end_) return Next::end;
            return emit(end_ - begin_, end_ - begin_);
        }
        // A full buffer without a newline cannot take more. Stopping here also guarantees the read
        // below some room, so a result of 0 means end of file.
        if (end_ - begin_ == buf_.size()) {
            error_ = Error{"read " + path_ + ": line longer than " + std::to_string(maxLine - 1) +
                           " bytes"};
            return Next::error;
        }
        if (begin_ > 0) {
            std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = Error{sysError("read", path_, errno)};
            return Next::error;
        }
        if (n == 0) eof_ = true;
        end_ += static_cast<size_t>(n);
    }
}

}  // namespace vantomel
