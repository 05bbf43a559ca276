// Product-list reading, the list files and the icon cache.
#include "Classes/commerce/PaymentResourceManager.h"

#include "Classes/webapi/Digest.h"
#include "Classes/webapi/ServiceHosts.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/XmlParser.h"

#include <cctype>
#include <cmath>
#include <chrono>

namespace murrex {

namespace {

constexpr const char* kPaymentHomeFolder = "PaymentMainHome_UNPB";

std::string trimmed(const std::string& text)
{
    // The casts matter: isspace is undefined for negative char values, which UTF-8 bytes can be.
    // Text of blanks alone comes back empty.
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// A pair of hex digits, read as far as its characters are hex digits.
int hexPair(std::string_view pair)
{
    // "1G" gives 1 and "G1" gives 0, since reading stops at the first other character. Small
    // letters stop it too, so hexStringToColor makes the text upper case first.
    int value = 0;
    for (char c : pair) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        value = value * 16 + digit;
    }
    return value;
}

// Whether the bytes start as a picture file does (PNG, JPEG, GIF, WebP).
bool looksLikePicture(std::string_view head)
{
    // The WebP mark sits at bytes 8 to 11, after the RIFF size, which is why callers need to pass
    // at least 12 bytes for it to be recognised.
    return head.starts_with("\x89PNG") || head.starts_with("\xFF\xD8\xFF") || head.starts_with("GIF8")
        || (head.starts_with("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP");
}

// Icons were once kept beside the list files under a name cut from their
// address's last part, so that two addresses could share one file: those
// files hold pictures of uncertain address and go, once, when the icon
// folder is first made. The list files stay.
void dropIconsOfOldNames(const std::filesystem::path& home)
{
    // A home folder that does not exist yet sets the error code and gives an empty loop instead of
    // an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(home, ec)) {
        std::error_code kind;
        if (!entry.is_regular_file(kind))
            continue;
        auto bytes = platform::readFile(entry.path());
        if (bytes && looksLikePicture(std::string_view(*bytes).substr(0, 12)))
            std::filesystem::remove(entry.path(), kind);
    }
}

// The icon folder inside the payment cache folder of a user's folder.
std::filesystem::path iconFolderIn(const std::filesystem::path& documents)
{
    const std::filesystem::path home = documents / kPaymentHomeFolder;
    const std::filesystem::path folder = home / "Icons";
    std::error_code ec;
    // The folder's existence is the mark that the clean-up has run. It is therefore made after the
    // clean-up: if the process ends in between, the next call starts the clean-up again.
    if (!std::filesystem::is_directory(folder, ec)) {
        dropIconsOfOldNames(home);
        std::filesystem::create_directories(folder, ec);
    }
    return folder;
}

std::filesystem::path iconFolder() { return iconFolderIn(platform::documentsDir()); }

}

bool PaymentResourceManager::processXMLwithDataArray(const std::optional<ConditionalReply>& reply, const std::string& parserKey,
    const std::string& timeKey, const std::string& arrayFile)
{
    if (parserKey.empty() || timeKey.empty() || arrayFile.empty() || !reply || reply->lastModified.empty())
        return false;
    const std::string& stamp = reply->lastModified;
    const platform::UserHandle& account = m_account;
    const platform::UserDefaults& defaults = account.defaults();
    const std::filesystem::path home = account.folder() / kPaymentHomeFolder;
    // The stamp of the last stored list decides whether there is work: an equal one means this
    // list was handled before, and false tells the caller that nothing changed.
    if (stamp == defaults.string(timeKey))
        return false;
    const std::string& body = reply->body;
    if (body.empty())
        return false;

    m_parserKey = parserKey;
    // The old list goes before parsing, so a reply that fails to parse leaves m_storeArray with
    // whatever was read up to then, not with the previous list.
    m_storeArray.clear();
    platform::XmlParser parser;
    // The delegate's button calls happen while parsing runs, so they can come even when the method
    // returns false in the end, for example for a reply with a "morepay" but no list entries. The
    // list element is tested first and wins if parserKey is itself "morepay" or "button".
    parser.onStartElement = [this, &account](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name == m_parserKey) {
            platform::PlistValue::Dictionary entry;
            for (const auto& [key, value] : attributes)
                entry[key] = value;
            m_storeArray.push_back(std::move(entry));
        } else if (name == "morepay") {
            auto it = attributes.find("attribute");
            if (it != attributes.end() && !it->second.empty()) {
                account.setDefault(kShowMoreButtonKey, it->second);
                if (m_delegate)
                    m_delegate->PaymentResourceManagerShowMoreButton();
            }
        } else if (name == "button" && attributes.size() >= 2) {
            auto title = attributes.find("name");
            if (title != attributes.end() && !title->second.empty() && m_delegate) {
                auto link = attributes.find("url");
                m_delegate->PaymentResourceManagerShowNewButtonTitle(title->second, link == attributes.end() ? std::string() : link->second);
            }
        }
    };
    if (!parser.parse(body) || m_storeArray.empty())
        return false;

    // The file is written before the stamp is stored. If writing fails, the old stamp stays and
    // the same reply is taken up again next time; the reverse order would mark a list as stored
    // that is not on disk. The result is still true, as m_storeArray holds the new list.
    auto path = platform::confinedPath(home, arrayFile);
    if (path && account.writePropertyList(*path, m_storeArray)) {
        account.setDefault(timeKey, stamp);
    } else {
        platform::logWarning("commerce", "payment list " + arrayFile + " not written");
    }
    if (m_delegate)
        m_delegate->PaymentResourceManagerXMLparserDidFinish();
    return true;
}

std::filesystem::path PaymentResourceManager::getPayMentMainHomePath()
{
    // Reading the path also creates the folder, so callers can use it at once.
    auto path = platform::documentsDir() / kPaymentHomeFolder;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return path;
}

std::optional<std::string> PaymentResourceManager::getTimeCache(const char* name)
{
    if (!name)
        return std::nullopt;
    return std::string(name) + "_unpb";
}

std::optional<std::string> PaymentResourceManager::getimageNameFromUrl(const std::string& url)
{
    if (url.empty())
        return std::nullopt;
    // The digest covers the whole address, so addresses that differ only in their path or query
    // get different names, and characters such as "/" or "?" never reach the file system.
    return "icon-" + md5HexOfBytes(url);
}

platform::ui::Image PaymentResourceManager::getImageFromLocalCacheWithUrl(const std::string& url)
{
    auto name = getimageNameFromUrl(url);
    if (!name)
        return {};
    // A missing or empty file gives an empty image, as does an empty address.
    auto bytes = platform::readFile(iconFolder() / *name);
    if (!bytes || bytes->empty())
        return {};
    return platform::ui::Image::fromData(*bytes);
}

bool PaymentResourceManager::storeImageForUrl(const std::string& url, const std::string& bytes, const platform::UserHandle& account)
{
    auto name = getimageNameFromUrl(url);
    if (!name || bytes.empty())
        return false;
    // The folder comes from the account passed in, not from documentsDir() as in the lookup, so
    // the icon lands with the user it was fetched for.
    return account.write("a payment icon", [&] { return platform::writeFileAtomically(iconFolderIn(account.folder()) / *name, bytes); });
}

std::optional<std::string> PaymentResourceManager::downLoadImagesElement(const std::string& url)
{
    if (url.empty())
        return std::nullopt;
    return fetchServicePicture(url);
}

platform::ui::Color PaymentResourceManager::hexStringToColor(const std::string& text)
{
    std::string hex = trimmed(text);
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto black = platform::ui::Color::rgb(0, 0, 0);
    // This early test only rules out short text; the exact length is checked after the prefix is
    // gone. "#12345" passes here with six characters and turns black below with five.
    if (hex.size() < 6)
        return black;
    // The text is upper case by now, so "0X" also matches "0x": "0xff8800" becomes "FF8800" and
    // gives 255, 136, 0.
    if (hex.starts_with("0X"))
        hex.erase(0, 2);
    if (hex.starts_with("#"))
        hex.erase(0, 1);
    if (hex.size() != 6)
        return black;
    std::string_view view(hex);
    return platform::ui::Color::rgb(hexPair(view.substr(0, 2)), hexPair(view.substr(2, 2)), hexPair(view.substr(4, 2)));
}

platform::ui::Color PaymentResourceManager::rowTextColor(const std::string& text)
{
    platform::ui::Color c = text.empty() ? platform::ui::Color::rgb(0, 0, 0) : hexStringToColor(text);
    // This is the usual sRGB relative luminance, which takes channels as fractions from 0 to 1.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const platform::ui::Color& x) { return 0.2126 * channel(x.r) + 0.7152 * channel(x.g) + 0.0722 * channel(x.b); };
    // White's luminance is 1: the ratio is 1.05 / (L + 0.05).
    constexpr double kReadable = 4.5;
    // The loop darkens the colour until it reads well on white, which means a luminance of at most
    // 1.05 / 4.5 - 0.05, about 0.183. Scaling the three channels alike keeps the hue. It must end,
    // as black reaches a ratio of 21; pure white takes 38 passes and stops at a grey of about
    // 0.46.
    while (1.05 / (luminance(c) + 0.05) < kReadable)
        c = { c.r * 0.98, c.g * 0.98, c.b * 0.98, c.a };
    return c;
}

bool PaymentResourceManager::deleteFileWithPath(const std::string& name, const platform::UserHandle& account)
{
    // A name for which confinedPath gives no path touches no file and returns false; writeHomeFile
    // follows the same rule.
    auto path = platform::confinedPath(account.folder() / kPaymentHomeFolder, name);
    return path && account.removeFile(*path);
}

bool PaymentResourceManager::writeHomeFile(const std::string& name, const platform::PlistValue& value, const platform::UserHandle& account)
{
    auto path = platform::confinedPath(account.folder() / kPaymentHomeFolder, name);
    return path && account.writePropertyList(*path, value);
}

platform::PlistValue::Array PaymentResourceManager::readArrayFile(const std::string& arrayFile)
{
    // A missing file, an unreadable one and one whose top value is not an array all give an empty
    // list, so callers cannot tell them from a stored empty list.
    auto path = platform::confinedPath(getPayMentMainHomePath(), arrayFile);
    if (!path || !platform::fileExists(*path))
        return {};
    auto value = platform::readPropertyListFile(*path);
    if (!value || !value->array())
        return {};
    return *value->array();
}

}
