// The about page: the service's facts as name / value lines under the
// logo (version, the service assistant's number, which calls it when
// tapped, the QQ number, two links and the copyright line), fetched again
// at every showing; kept by the root for the run. Its update check shows
// what the last server configuration said about a newer client.
#pragma once

#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class AboutViewController final : public platform::ui::ViewController {
public:
    explicit AboutViewController(ScreenContext context);

    void loadView() override;
    void viewDidLoad() override;

    void InitUI();
    void parserXML();
    // A finished download (on the main thread); nullopt: none came.
    void downloadFinished(std::optional<std::vector<std::string>> list);
    void loadElementFromXML();
    void phoneDail();
    void openURL(int tag);
    void ThreadUpdateVersion();
    void onGoBack();

    const std::vector<std::string>& arrFromXMLparser() const { return m_list; }
    const std::vector<std::string>& arrStoreURL() const { return m_storeURL; }
    platform::ui::Label* label_PhoneNum() const { return m_phoneLabel.get(); }
    int32_t showMe() const { return _showMe; }

private:
    void showImageView();

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    std::vector<std::string> m_list;
    std::vector<std::string> m_storeURL;
    platform::ui::Ref<platform::ui::Label> m_phoneLabel;
    int32_t _showMe { 0 };
    bool FirstLogin { false };
};

}
