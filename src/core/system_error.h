#pragma once
// The system's reason for a failure, in the C locale's words. The window's
// language sets LC_MESSAGES, which strerror follows; log lines and error
// values must read the same in every language.

#include <string>
#include <system_error>

namespace vantomel {

// strerror's text for `errnum`, as the C locale has it.
std::string errorText(int errnum);

// An error code's text: the C locale's for the system's own codes, the
// category's own (English) text for any other.
std::string errorText(const std::error_code& error);

}  // namespace vantomel
