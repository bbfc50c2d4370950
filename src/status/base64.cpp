/*
 * Decodes base64 in one pass through OpenSSL's streaming decoder, whose context the unique_ptr
 * frees on every return.
 */
#include "status/base64.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace vantomel {

Expected<std::vector<std::uint8_t>> fromBase64(std::string_view text) {
    const std::unique_ptr<EVP_ENCODE_CTX, decltype(&EVP_ENCODE_CTX_free)> context(
        EVP_ENCODE_CTX_new(), EVP_ENCODE_CTX_free);
    if (!context || text.size() > INT_MAX) return Error{"not base64"};
    EVP_DecodeInit(context.get());
    // Three bytes for each four characters, plus three for a partial group: 10 characters reserve
    // 9 bytes.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    int written = 0, last = 0;
    // Only a negative result is an error; 0 from the update reports that the data has ended.
    if (EVP_DecodeUpdate(context.get(), bytes.data(), &written,
                         reinterpret_cast<const unsigned char*>(text.data()),
                         static_cast<int>(text.size())) < 0 ||
        EVP_DecodeFinal(context.get(), bytes.data() + written, &last) < 0)
        return Error{"not base64"};
    bytes.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return bytes;
}

}  // namespace vantomel
