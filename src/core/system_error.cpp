#include "core/system_error.h"

#include <clocale>
#include <cstring>

namespace vantomel {

std::string errorText(int errnum) {
    // Made once and never freed: strerror_l may be called on any thread.
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!c) return "error " + std::to_string(errnum);
    return ::strerror_l(errnum, c);
}

std::string errorText(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return errorText(error.value());
    return error.message();
}

}  // namespace vantomel
