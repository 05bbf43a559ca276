// The cached request template.
#include "Classes/webapi/WebRequestTemplate.h"

#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/UserAgent.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace murrex {

namespace {

// Serves a JSON list from a property-list cache file and refreshes it over HTTP. sendRequest fixes
// the account and save path, has the strategy read and date the file, reports cached entries to
// the delegate, and goes on to sendHttpRequest unless the file is from today. The reply is
// converted by toPlist, saved through the account and then delivered; m_account and the strategy's
// path are read when the reply arrives, not when it was sent. Pictures take a separate route:
// downImage and loadurlImage both get the file name from imagePath, and the queued blocks carry
// copies of what they need instead of the template.
constexpr const char* kTimeFormat = "yyyy-MM-dd HH:mm:ss";

// JSON to property-list values; nullopt for a null anywhere (no
// property-list form), which keeps the old cache file.
std::optional<platform::PlistValue> toPlist(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::object: {
        platform::PlistValue::Dictionary dictionary;
        for (auto& [key, value] : json.items()) {
            auto converted = toPlist(value);
            // One null at any depth fails the whole conversion: {"a": [1, null]} gives nullopt for
            // the array, and so for the object around it.
            if (!converted)
                return std::nullopt;
            dictionary[key] = std::move(*converted);
        }
        return platform::PlistValue(std::move(dictionary));
    }
    case nlohmann::json::value_t::array: {
        platform::PlistValue::Array array;
        for (auto& value : json) {
            auto converted = toPlist(value);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return platform::PlistValue(std::move(array));
    }
    case nlohmann::json::value_t::string:
        return platform::PlistValue(json.get<std::string>());
    case nlohmann::json::value_t::boolean:
        return platform::PlistValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
    // The JSON library types a parsed 5 as unsigned and -5 as signed, so both cases are needed to
    // reach the one integer form.
    case nlohmann::json::value_t::number_unsigned:
        return platform::PlistValue(json.get<int64_t>());
    case nlohmann::json::value_t::number_float:
        return platform::PlistValue(json.get<double>());
    default:
        return std::nullopt;
    }
}

std::string lower(std::string text)
{
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}

int Strategy::verificationStrategy(platform::PlistValue::Dictionary& data) const
{
    if (!platform::fileExists(m_savePath))
        return 0;
    auto file = platform::readPropertyListFile(m_savePath);
    if (!file || !file->dictionary())
        return 0;
    // Entries are copied before the time is judged, so a file with an unreadable time still hands
    // its data to the caller along with the 2. Keys already in data are overwritten, others stay.
    if (auto* cached = file->find("data"); cached && cached->dictionary()) {
        for (const auto& [key, value] : *cached->dictionary())
            data[key] = value;
    }
    std::optional<platform::WallTime> saved;
    if (auto* time = file->find("time"); time && time->string())
        saved = platform::DateFormatter(kTimeFormat).parse(*time->string());
    // A time that cannot be read counts as another day, so the list is
    // fetched again instead of being kept for ever.
    if (!saved)
        return 2;
    // Only a difference of exactly 0 days lets the cache stand alone; any other result asks for a
    // new request.
    return platform::daysBetween(*saved, platform::wallNow()) == 0 ? 1 : 2;
}

bool Strategy::saveStrategy(const platform::PlistValue::Dictionary& data) const
{
    platform::PlistValue::Dictionary file;
    // The entries are copied, not moved, because the reply handler still has to deliver the same
    // dictionary to the delegate after saving.
    file["data"] = platform::PlistValue(data);
    // Must be written with the format that verificationStrategy parses. If the two differ, each
    // file reads as 2 and the list is requested every time.
    file["time"] = platform::DateFormatter(kTimeFormat).format(platform::wallNow());
    // The file writer writes it on a thread of its own; a read meanwhile
    // gets it as saved.
    return platform::writePropertyListFileLater(m_savePath, platform::PlistValue(std::move(file)));
}

WebRequestTemplate::WebRequestTemplate(std::shared_ptr<WebRequestConnectionDelegate> delegate, std::shared_ptr<Strategy> strategy)
    : m_imageQueue(std::make_unique<platform::DispatchQueue>("com.murrex.template.downImage"))
    , m_delegate(std::move(delegate))
    , m_strategy(std::move(strategy))
{
}

std::shared_ptr<WebRequestTemplate> WebRequestTemplate::create(std::shared_ptr<WebRequestConnectionDelegate> delegate,
    std::shared_ptr<Strategy> strategy)
{
    // The constructor is private, so std::make_shared cannot reach it. The object has to be owned
    // by a shared_ptr because sendHttpRequest calls shared_from_this.
    return std::shared_ptr<WebRequestTemplate>(new WebRequestTemplate(std::move(delegate), std::move(strategy)));
}

std::shared_ptr<AsyncHttpRequest> WebRequestTemplate::sendRequest(const std::string& url, const std::string& cacheName,
    std::shared_ptr<WebRequestConnectionDelegate> delegate, std::shared_ptr<Strategy> strategy)
{
    // No one here keeps the new template. If a request goes out, its reply handler holds it; if
    // today's cache was enough, it is released when this statement ends.
    return create(std::move(delegate), std::move(strategy))->sendRequest(url, cacheName);
}

std::filesystem::path WebRequestTemplate::getMainHomePath(const std::string& name)
{
    // A name that cannot be confined falls back to the same folder an empty name gives, "_UNPB"
    // directly under the documents folder.
    std::filesystem::path path = platform::confinedPath(platform::documentsDir(), name + "_UNPB")
                                     .value_or(platform::documentsDir() / "_UNPB");
    std::error_code error;
    // The error_code overload reports failure without throwing. The result is not looked at, so
    // the path is returned even when the folder could not be made, and later reads or writes there
    // have to cope.
    std::filesystem::create_directories(path, error);
    return path;
}

std::filesystem::path WebRequestTemplate::folder() const
{
    return getMainHomePath(m_delegate ? m_delegate->cacheFolderName() : std::string());
}

std::shared_ptr<AsyncHttpRequest> WebRequestTemplate::sendRequest(const std::string& url, const std::string& cacheName)
{
    m_account = platform::UserHandle::current();
    // Has to come before verificationStrategy, which reads from this path; saveStrategy later
    // writes to the same one.
    m_strategy->setSavePath(platform::confinedPath(folder(), cacheName).value_or(folder() / "_"));
    platform::PlistValue::Dictionary cached;
    int model = m_strategy->verificationStrategy(cached);
    // The delegate hears about cached data synchronously, before any request is started, so a
    // screen may get two calls: first 2 with the old entries, later 3 with the new ones. With 0 it
    // hears nothing until the reply.
    if (model != 0 && m_delegate)
        m_delegate->connectionFinishReceiveData(false, cached, model);
    // A null result means no request was needed, not that one failed. This holds without a
    // delegate too.
    if (model == 1)
        return nullptr;
    return sendHttpRequest(url);
}

std::shared_ptr<AsyncHttpRequest> WebRequestTemplate::sendHttpRequest(const std::string& url)
{
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.userAgent = userAgentString();
    request.timeout = std::chrono::seconds(10);
    request.body = "type=focus-c";
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    auto started = AsyncHttpRequest::create(std::move(request));
    // The template (and through it the delegate) stays alive until the
    // reply has been handled.
    auto self = shared_from_this();
    started->start([self](const platform::HttpReply& reply) {
        if (!reply.transportOk()) {
            if (self->m_delegate)
                self->m_delegate->connectionDidFailWithError(reply.errorText);
            return;
        }
        // The third argument turns exceptions off, so malformed text comes back as a discarded
        // value that the next check catches.
        auto json = nlohmann::json::parse(reply.body, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return;
        platform::PlistValue::Dictionary data;
        auto converted = toPlist(json);
        if (converted && converted->dictionary()) {
            data = *converted->dictionary();
            // Saving is started before the delegate is called. The lambda only borrows data, which
            // stays whole for that call.
            self->m_account.write("the list " + self->m_strategy->savePath().filename().string(),
                [&] { return self->m_strategy->saveStrategy(data); });
        } else {
            // Values without a property-list form: deliver what converts,
            // keep the old cache file.
            for (auto& [key, value] : json.items()) {
                // Each top-level entry is converted on its own, so one null costs only the entry
                // that contains it: {"a": 1, "b": [2, null]} delivers just "a".
                if (auto item = toPlist(value))
                    data[key] = std::move(*item);
            }
        }
        // The list is the account's that asked for it: shown to it alone.
        if (self->m_delegate && self->m_account.inUse())
            self->m_delegate->connectionFinishReceiveData(true, data, 3);
    });
    return started;
}

std::optional<std::filesystem::path> WebRequestTemplate::imagePath(const std::string& url) const
{
    size_t slash = url.rfind('/');
    // Without a slash, or with the only one at the very start, there is no address part before the
    // name and so no picture path.
    if (slash == std::string::npos || slash == 0)
        return std::nullopt;
    std::string name = url.substr(slash + 1);
    // Names from addresses keep to a plain character set inside the folder.
    for (char& c : name) {
        // Each other byte becomes one "_", so ".../my pic.png" is stored as "my_pic.png". Two
        // addresses that end in the same name share one file, whatever comes before the last
        // slash.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            c = '_';
    }
    // downImage takes the type from behind the last dot, so a name without one is refused here.
    if (name.find('.') == std::string::npos)
        return std::nullopt;
    return platform::confinedPath(folder(), name);
}

std::filesystem::path WebRequestTemplate::loadurlImage(const std::string& url, const std::filesystem::path& defaultPath) const
{
    // Uses the same name mapping as downImage; changing it in one place only would leave stored
    // pictures unfound.
    auto path = imagePath(url);
    if (path && platform::fileExists(*path))
        return *path;
    return defaultPath;
}

void WebRequestTemplate::downImage(const std::string& url)
{
    auto target = imagePath(url);
    if (!target)
        return;
    std::string name = target->filename().string();
    std::string type = name.substr(name.rfind('.') + 1);
    // A picture the list names comes from the service's own hosts only, and
    // is kept for the account whose screen asked.
    m_imageQueue->async([url, target = *target, name, type, account = platform::UserHandle::current()] {
        // Checked inside the block rather than before queuing: the queue is serial, so a second
        // request for the same picture runs after the first has stored it and skips the download.
        if (platform::fileExists(target))
            return;
        if (auto bytes = fetchServicePicture(url))
            saveImage(*bytes, name, type, target, account);
    });
}

bool WebRequestTemplate::saveImage(const std::string& bytes, const std::string&, const std::string& type,
    const std::filesystem::path& path, const platform::UserHandle& account)
{
    std::string kind = lower(type);
    bool png = kind == "png";
    // The type is checked before decoding, so an unknown one costs no work and writes nothing.
    if (!png && kind != "jpg" && kind != "jpeg") {
        platform::logInfo("webapi", "文件后缀不认识");
        return false;
    }
    // The picture is decoded and stored in the encoding its name promises;
    // bytes that do not decode leave no file behind.
    platform::ui::Image picture = platform::ui::Image::fromData(bytes);
    if (!picture)
        return false;
    std::optional<std::string> encoded = png ? picture.pngData() : picture.jpegData(1.0);
    return encoded && account.writeFile(path, *encoded);
}

void WebRequestTemplate::waitForImageQueue()
{
    // On a serial queue the empty block runs only after everything queued before it, so its return
    // means those downloads are finished.
    m_imageQueue->sync([] { });
}

}
