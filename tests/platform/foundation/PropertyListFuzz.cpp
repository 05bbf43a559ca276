// Fuzz target of the property-list reader and the user-defaults loader:
// any bytes as a stored preferences file. A list that loads must write and
// load again.
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace murrex::platform;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto value = parsePropertyList(bytes)) {
        if (!parsePropertyList(propertyListXml(*value)))
            std::abort();
    }

    static const auto file = std::filesystem::temp_directory_path() / ("murrex-plist-fuzz-" + std::to_string(::getpid()) + ".plist");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    UserDefaults defaults(file);
    for (const char* key : { "username", "password", "" }) {
        (void)defaults.string(key);
        (void)defaults.integer(key);
        (void)defaults.real(key);
        (void)defaults.boolean(key);
        (void)defaults.data(key);
        (void)defaults.date(key);
        (void)defaults.array(key);
        (void)defaults.dictionary(key);
    }
    return 0;
}
