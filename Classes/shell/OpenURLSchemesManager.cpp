/*
 * Turns a request to open a companion application into one of three outcomes: opened, download
 * offered, or nothing. Both request methods take the same path: webDownload filters the address,
 * m_downUrl keeps what is left, openApplication tries the scheme, and only when that fails does
 * the address matter. One method then asks in an alert, whose button comes back to
 * alertViewClickedButtonAtIndex, while the other opens the address at once. The address has to be
 * stored before the alert is shown, because the button handler reads it from m_downUrl.
 */
#include "Classes/shell/OpenURLSchemesManager.h"

#include "Classes/common/ServiceConfig.h"

#include "platform/foundation/Log.h"

#include "platform/device/Application.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/net/UrlEscape.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace murrex {

using platform::ui::AlertView;

OpenURLSchemesManager& OpenURLSchemesManager::sharedInstance()
{
    static OpenURLSchemesManager manager;
    return manager;
}

OpenURLSchemesManager::Result OpenURLSchemesManager::openUrl(const std::string& link)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = link.find(';', start);
        parts.push_back(link.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    if (parts.size() < 3)
        return Nothing;
    return openUrl_schemes_alterTitle(parts[0], parts[1], parts[2]);
}

bool OpenURLSchemesManager::isCompanionScheme(std::string_view scheme)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold for non-ASCII bytes.
    auto lowered = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return out;
    };
    const std::string wanted = lowered(scheme);
    if (wanted.empty())
        return false;
    const std::string listed = serviceConfigString(kCompanionSchemesKey, kCompanionSchemesDefault);
    size_t start = 0;
    for (;;) {
        size_t end = listed.find(',', start);
        std::string entry = lowered(listed.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!entry.empty() && entry == wanted)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool OpenURLSchemesManager::openApplication(const std::string& scheme)
{
    auto& app = platform::Application::shared();
    // Asked before the list is checked, so the log line below appears only for schemes the
    // platform says it can open.
    if (scheme.empty() || !app.canOpenURL(scheme))
        return false;
    // Only the companions the app knows: a page never opens another
    // application of its choosing.
    if (!isCompanionScheme(scheme)) {
        // The scheme can come from a page, so the cut at 100 bytes bounds what reaches the log.
        platform::logInfo("links", "not a companion application's scheme: " + scheme.substr(0, 100));
        return false;
    }
    return app.openExternalURL(scheme);
}

std::string OpenURLSchemesManager::webDownload(const std::string& downloadUrl)
{
    // A download is a web address only: an installer link
    // ("itms-services://...") or any other scheme is no download here, nor
    // is a text with a blank or control character in it.
    std::string scheme = downloadUrl.substr(0, 8);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t after = scheme.starts_with("http://") ? 7 : scheme.starts_with("https://") ? 8 : 0;
    const bool web = after != 0 && downloadUrl.size() > after
        && std::none_of(downloadUrl.begin(), downloadUrl.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
    // An empty address is returned as it is, without a log line, since a request may simply carry
    // no download.
    if (downloadUrl.empty() || web)
        return downloadUrl;
    platform::logInfo("links", "a download that is no web address is not offered");
    return {};
}

OpenURLSchemesManager::Result OpenURLSchemesManager::openUrl_schemes_alterTitle(
    const std::string& pageDownloadUrl, const std::string& scheme, const std::string& alertText)
{
    const std::string downloadUrl = webDownload(pageDownloadUrl);
    // Replaced on every request, even one that opens the companion or has no download, so an
    // address from an earlier request never lingers.
    m_downUrl = downloadUrl;
    if (openApplication(scheme))
        return OpenedApplication;
    if (downloadUrl.empty())
        return Nothing;
    if (!alertText.empty()) {
        m_alert = platform::ui::make<AlertView>("提示", platform::unescapeQueryValue(alertText, false), this, "取消",
            std::vector<std::string> { "下载" });
        m_alert->show();
    }
    return OfferedDownload;
}

OpenURLSchemesManager::Result OpenURLSchemesManager::openUrl_schemes(const std::string& pageDownloadUrl, const std::string& scheme)
{
    const std::string downloadUrl = webDownload(pageDownloadUrl);
    m_downUrl = downloadUrl;
    if (openApplication(scheme))
        return OpenedApplication;
    if (downloadUrl.empty())
        return Nothing;
    platform::Application::shared().openExternalURL(downloadUrl);
    return OfferedDownload;
}

// Index 0 is the cancel button and 1 the single entry of the alert's button list; any other index
// does nothing.
void OpenURLSchemesManager::alertViewClickedButtonAtIndex(AlertView& alert, int index)
{
    if (index == 0) {
        platform::Analytics::shared().event("DownQiyeCancel");
    } else if (index == 1) {
        platform::Analytics::shared().event("DownQiyeSure");
        // The latest request's address, even from an older alert.
        platform::Application::shared().openExternalURL(m_downUrl);
    }
    (void)alert;
}

}
