#pragma once
// Text forms shared by log lines and error messages.

#include <string>
#include <string_view>
#include <vector>

namespace vantomel {

// The %q form: double quotes around the text, with backslash escapes for
// quotes, backslashes, bytes that are not UTF-8 and every character that is
// not a letter, mark, number, punctuation, symbol or the ASCII space.
std::string quote(std::string_view text);

// The %v form of an argument list: items joined by single spaces in brackets.
std::string listForm(const std::vector<std::string>& items);

// "<what> <path>: <reason>" for a failed system call, from its errno.
std::string sysError(std::string_view what, std::string_view path, int err);

}  // namespace vantomel
