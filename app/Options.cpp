// The murrex command line's checks. Everything it names is checked here,
// before the program stores or starts anything, so a bad argument ends the
// program with a message and exit code 2 and leaves the data folder as it
// was.
#include "app/Options.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace murrex::app {

namespace {

// An account is a phone number (or a short service number): digits only,
// within what the settings record holds.
constexpr size_t kAccountMinDigits = 4;
constexpr size_t kAccountMaxDigits = 20;

bool isAccountNumber(const std::string& text)
{
    return text.size() >= kAccountMinDigits && text.size() <= kAccountMaxDigits
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The ports file of a local service: a JSON object whose port entries are
// all ports (1-65535), "http" among them.
std::string portsFileProblem(const std::filesystem::path& file)
{
    auto text = platform::readFile(file);
    std::error_code ec;
    if (!text || !std::filesystem::is_regular_file(file, ec))
        return "cannot read the ports file " + file.string();
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("http"))
        return file.string() + " is not a service ports file";
    for (const auto& [key, value] : json.items()) {
        if (key == "host") {
            if (!value.is_string() || value.get<std::string>().empty())
                return file.string() + ": \"host\" is not a host name";
            continue;
        }
        if (key == "sms_inbox" || key == "push_outbox" || key == "control") {
            if (!value.is_string() || value.get<std::string>().empty())
                return file.string() + ": \"" + key + "\" is not a folder";
            continue;
        }
        if (key == "ca_file") {
            if (!value.is_string() || value.get<std::string>().empty())
                return file.string() + ": \"ca_file\" is not a certificate file";
            continue;
        }
        if (!value.is_number_integer() || value.get<int64_t>() < 1 || value.get<int64_t>() > 65535)
            return file.string() + ": \"" + key + "\" is " + value.dump() + ", not a port (1-65535)";
    }
    return {};
}

}

ParseResult parseOptions(const std::vector<std::string>& args)
{
    ParseResult scanned = scanOptions(args);
    if (!scanned.options || scanned.options->showHelp || scanned.options->showVersion)
        return scanned;
    Options o = *scanned.options;

    std::error_code ec;
    if (!o.script.empty() && (!std::filesystem::is_regular_file(o.script, ec) || !platform::readFile(o.script)))
        return { std::nullopt, "--script " + o.script.string() + " is not a readable file" };
    if (!o.account.empty() && !isAccountNumber(o.account))
        return { std::nullopt, "--account \"" + o.account + "\" is not a phone number (" + std::to_string(kAccountMinDigits) + " to "
                + std::to_string(kAccountMaxDigits) + " digits)" };
    if (!o.serviceFile.empty()) {
        if (std::string problem = portsFileProblem(o.serviceFile); !problem.empty())
            return { std::nullopt, "--service: " + problem };
    }
    if (o.dataRoot.empty())
        o.dataRoot = platform::defaultDataRoot();
    if (std::filesystem::exists(o.dataRoot, ec) && !std::filesystem::is_directory(o.dataRoot, ec))
        return { std::nullopt, "--data " + o.dataRoot.string() + " is not a folder" };
    return { o, {} };
}

}
