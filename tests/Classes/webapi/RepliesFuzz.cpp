// Fuzz target of the web interface's readers of reply bytes: the tag and
// attribute readers, the XML-to-dictionary parser, Base64 and TEA decoding,
// and the settings record loaded from any bytes as the "username" file.
// The first byte picks the reader, the rest is its input.
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/XMLParser.h"
#include "Classes/webapi/XmlReply.h"
#include "platform/foundation/Log.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace murrex;

namespace {

void walk(const XmlDictionaryPtr& node, int depth)
{
    if (!node || depth > 64)
        return;
    for (const auto& [key, value] : node->entries) {
        if (auto* child = std::get_if<XmlDictionaryPtr>(&value))
            walk(*child, depth + 1);
        else if (auto* list = std::get_if<std::shared_ptr<XmlDictionaryList>>(&value); list && *list)
            for (const auto& item : **list)
                walk(item, depth + 1);
    }
}

void tags(std::string_view text)
{
    // Walk every record the way the reply readers do: each search starts
    // behind the previous one's end.
    int32_t at = 0;
    for (int i = 0; i < 64 && at >= 0; ++i) {
        int32_t end = -1;
        (void)xmlTagValue(text, "<item>", "</item>", at, &end);
        (void)xmlAttributeValue(text, "<item", "name", at);
        (void)xmlAttributeValueKeepingEquals(text, "<item", "url", at);
        if (end <= at)
            break;
        at = end;
    }
    (void)xmlTagValue(text, "[[", "]]");
    (void)xmlTagInt(text, "code", -1);
    (void)xmlTag(text, "result");
}

void tea(std::string_view bytes)
{
    if (bytes.size() < 16)
        return;
    auto key = teaKeyFromText(bytes.substr(0, 16));
    if (!key)
        return;
    auto body = bytes.substr(16);
    std::vector<unsigned char> out(body.size() + 16);
    size_t outLength = out.size();
    (void)teaDecryptBytes(reinterpret_cast<const unsigned char*>(body.data()), body.size(), *key, out.data(), outLength);
    (void)teaDecryptHexString(body, bytes.substr(0, 16));
}

void base64(std::string_view text)
{
    auto decoded = base64DecodeData(text);
    if (decoded && base64DecodeData(base64EncodeString(*decoded)) != decoded)
        std::abort();
    (void)base64DecodeString(text);
    std::vector<unsigned char> out(static_cast<size_t>(base64DecodedSize(text.size())) + 4);
    size_t size = out.size();
    (void)base64DecodeBytes(text.data(), text.size(), out.data(), size);
}

void settings(std::string_view bytes)
{
    static const auto file = std::filesystem::temp_directory_path() / ("murrex-settings-fuzz-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    GlobalSettingsRecord record;
    loadGlobalSettingsFrom(record, file);
    // Text fields are read through their bounded readers: a file without
    // terminators must never lead a reader past the field.
    (void)fixedString(record.account);
    (void)fixedString(record.password);
    (void)fixedString(record.headImageName);
    (void)fixedString(record.areaCode);
    if (!saveGlobalSettingsTo(record, file))
        return;
    GlobalSettingsRecord again;
    loadGlobalSettingsFrom(again, file);
    if (std::memcmp(&record, &again, sizeof record) != 0)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (platform::setLogThreshold(platform::LogLevel::Error), true);
    (void)quiet;
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        tags(input);
        break;
    case 1:
        walk(XMLParser::parseDocument(input), 0);
        break;
    case 2:
        tea(input);
        break;
    case 3:
        base64(input);
        break;
    case 4:
        settings(input);
        break;
    }
    return 0;
}
