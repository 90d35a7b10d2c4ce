// Any bytes given as the configuration file: decoding and reading end in a configuration or a
// refusal, never in a crash, a leak or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "config/Config.hpp"
#include "config/TextDecoding.hpp"
#include "contracts/Meta.hpp"
#include "platform/text/Utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text = Valdrome::Configs::DecodeText({reinterpret_cast<const char*>(data), size});
    // The decoder hands the reader valid UTF-8 only.
    if (!Valdrome::Utf8::IsValid(text)) std::abort();
    try {
        const auto config = Valdrome::Meta::Read<Valdrome::Configs::Config>(text);
        if (config && config->FileSource && config->FileSource->ExtensionNames) {
            for (const auto& name : *config->FileSource->ExtensionNames) (void)(name ? name->size() : 0);
        }
    } catch (const Valdrome::JsonError&) {
    }
    return 0;
}
