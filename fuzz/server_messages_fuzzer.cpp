// libFuzzer target: any bytes as what a server sends on its control port,
// one message a line, all to one model. The model must neither crash nor
// leak, every error must be one of its own, and what it keeps to be shown
// must be shown safe.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "status/server_model.h"

namespace {

bool isModelMessage(std::string_view m) {
    for (std::string_view prefix :
         {"malformed JSON: ", "a message that does not fit: ", "a message of over 8 MiB"}) {
        if (m.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

[[noreturn]] void fault(const char* what, std::string_view text) {
    std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

// No C0 control, DEL, embedding, override or isolate reaches the screen.
void checkShown(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) fault("a control character kept", text);
    }
    for (std::string_view bidi : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066",
                                  "\u2067", "\u2068", "\u2069"}) {
        if (text.find(bidi) != std::string_view::npos) fault("a bidi control kept", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    vantomel::ServerModel model("3c:7c:3f:10:20:30");
    for (std::size_t at = 0; at <= input.size();) {
        std::size_t end = input.find('\n', at);
        if (end == std::string_view::npos) end = input.size();
        auto answers = model.apply(input.substr(at, end - at));
        at = end + 1;
        if (!answers.ok()) {
            if (!isModelMessage(answers.error().message))
                fault("unexpected error", answers.error().message);
            continue;
        }
        for (const vantomel::Answer& answer : answers.value()) checkShown(answer.errorMessage);
        if (const vantomel::ClientEntry* client = model.client()) {
            if (client->volume.percent < 0 || client->volume.percent > 100)
                fault("a percent out of range", client->name);
            (void)client->group.size();
        }
        if (const vantomel::StreamEntry* stream = model.stream()) {
            for (const std::string* text :
                 {&stream->name, &stream->status, &stream->title, &stream->artist})
                checkShown(*text);
        }
    }
    return 0;
}
