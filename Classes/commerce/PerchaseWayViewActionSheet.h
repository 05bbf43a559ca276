// The sheet that asks the user to confirm paying with Zorbit: the privilege
// being bought (a title and a picture by its key: "vip", "red", "yellow",
// "blue", "touchuan"), a tips text, "确定" and "取消". Only a confirmed
// dismissal reaches the delegate.
#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <functional>
#include <string>

namespace murrex {

class PerchaseWayViewActionSheetDelegate {
public:
    virtual ~PerchaseWayViewActionSheetDelegate() = default;
    virtual void userDidConformPerchase() = 0;
};

class PerchaseWayViewActionSheet : public platform::ui::ActionSheet, public platform::ui::ActionSheetDelegate {
public:
    PerchaseWayViewActionSheet(const std::string& key, const std::string& tips);
    const char* className() const override { return "PerchaseWayViewActionSheet"; }

    static std::string getActionSheetTitle(const std::string& key);
    static std::string getActionSheetImage(const std::string& key);

    void setDelegate_(PerchaseWayViewActionSheetDelegate* delegate) { delegate_ = delegate; }
    const std::string& _key() const { return m_key; }
    const std::string& _tips() const { return m_tips; }
    bool conformPerchase() const { return m_conformPerchase; }
    platform::ui::ImageView* _imageView() const { return m_imageView.get(); }
    platform::ui::Label* tipsLabel() const { return m_tipsLabel.get(); }

    void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet&, int index) override;
    void willPresentActionSheet(platform::ui::ActionSheet&) override;
    void actionSheetDidDismiss(platform::ui::ActionSheet&, int index) override;

private:
    void loadCustomElement();

    std::string m_key;
    std::string m_tips;
    bool m_conformPerchase { false };
    PerchaseWayViewActionSheetDelegate* delegate_ { nullptr };
    platform::ui::Ref<platform::ui::ImageView> m_imageView;
    platform::ui::Ref<platform::ui::Label> m_tipsLabel;
};

}
