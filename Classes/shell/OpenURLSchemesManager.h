// Opening a companion application by its URL scheme, or, when it is not
// installed, offering its download page. Links from web pages and banners
// come whole as "download;scheme;alert text"; the discovery menu passes the
// three parts apart.
//
// The companion is opened with its bare scheme: the account's password (or
// any sign-in) is never put into a URL that another application receives,
// since any installed application may claim a scheme. Only the companions
// the app lists are opened ("companion.schemes" of the service
// configuration, comma-separated), and only a web address is offered or
// opened as a download: a page's installer link or other scheme is refused.
#pragma once

#include "platform/ui/AlertView.h"

#include <string>
#include <string_view>

namespace murrex {

inline constexpr std::string_view kCompanionSchemesKey = "companion.schemes";
inline constexpr std::string_view kCompanionSchemesDefault = "murrexqiye://";

class OpenURLSchemesManager final : public platform::ui::AlertViewDelegate {
public:
    enum Result { OpenedApplication = 0, OfferedDownload = 1, Nothing = 2 };

    static OpenURLSchemesManager& sharedInstance();

    // "download;scheme;text": fewer than three parts answer Nothing.
    Result openUrl(const std::string& link);
    // Opens the companion when installed; otherwise asks with `alertText`
    // (percent-escaped) whether to download it.
    Result openUrl_schemes_alterTitle(const std::string& downloadUrl, const std::string& scheme, const std::string& alertText);
    // As above, but opens the download address at once instead of asking.
    Result openUrl_schemes(const std::string& downloadUrl, const std::string& scheme);

    const std::string& downUrl() const { return m_downUrl; }
    // The alert of the last request that asked, or null.
    platform::ui::AlertView* alert() const { return m_alert.get(); }

    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    // The scheme is one of the listed companions' (any case).
    static bool isCompanionScheme(std::string_view scheme);
    // The download address when it is a web address, else "".
    static std::string webDownload(const std::string& downloadUrl);

private:
    bool openApplication(const std::string& scheme);

    std::string m_downUrl;
    platform::ui::Ref<platform::ui::AlertView> m_alert;
};

}
