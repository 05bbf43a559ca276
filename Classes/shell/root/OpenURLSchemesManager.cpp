/*
 * Opens another application by its scheme and falls back to a download address when that fails. A
 * link such as "download;scheme;text" is cut into fields and takes the variant that can ask in an
 * alert, while openUrl_schemes opens the download at once. Both variants put the address in
 * m_downUrl first, and the alert's button handler reads it from there later.
 */
#include "Classes/shell/root/OpenURLSchemesManager.h"

#include "platform/device/Application.h"
#include "platform/kits/analytics/Analytics.h"
#include "platform/net/UrlEscape.h"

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
    // Fields after the third are ignored, so "a;b;c;d" uses a, b and c.
    if (parts.size() < 3)
        return Nothing;
    return openUrl_schemes_alterTitle(parts[0], parts[1], parts[2]);
}

bool OpenURLSchemesManager::openApplication(const std::string& scheme)
{
    auto& app = platform::Application::shared();
    // An empty scheme counts as an application that cannot be opened, which sends the caller on to
    // the download.
    if (scheme.empty() || !app.canOpenURL(scheme))
        return false;
    return app.openExternalURL(scheme);
}

OpenURLSchemesManager::Result OpenURLSchemesManager::openUrl_schemes_alterTitle(
    const std::string& downloadUrl, const std::string& scheme, const std::string& alertText)
{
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

OpenURLSchemesManager::Result OpenURLSchemesManager::openUrl_schemes(const std::string& downloadUrl, const std::string& scheme)
{
    m_downUrl = downloadUrl;
    if (openApplication(scheme))
        return OpenedApplication;
    if (downloadUrl.empty())
        return Nothing;
    platform::Application::shared().openExternalURL(downloadUrl);
    return OfferedDownload;
}

void OpenURLSchemesManager::alertViewClickedButtonAtIndex(AlertView& alert, int index)
{
    // Index 0 is the alert's cancel button and 1 the first entry of its list of other buttons, the
    // download.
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
