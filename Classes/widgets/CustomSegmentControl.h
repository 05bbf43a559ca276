// Two image segments in one of three looks (contacts, message, centre).
// A tap changes the segment through the delegate; the notifications
// "CustomSegment_contact", "CustomSegment_message" and
// "CustomSegment_center" (object: the segment number) switch every control
// of their look without asking anyone.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

enum CustomSegmentType : int { CustomSegmentContact = 0, CustomSegmentMessage = 1, CustomSegmentCenter = 2 };

class CustomSegmentControl;

class CustomSegmentControlDelegate {
public:
    virtual ~CustomSegmentControlDelegate() = default;
    // Told the chosen segment; a delegate that does not answer leaves the images.
    virtual bool answersClickButtonTag() const { return true; }
    virtual void CustomSegmentControl_clickButtonTag(CustomSegmentControl&, int tag) = 0;
    // Asked first in the message look; not answering refuses the tap.
    virtual bool answersCanClick() const { return false; }
    virtual bool cliclButtonCanClick(CustomSegmentControl&, int tag) { (void)tag; return false; }
};

class CustomSegmentControl : public platform::ui::View {
public:
    CustomSegmentControl(platform::ui::Rect frame, std::vector<std::string> items, int type);
    explicit CustomSegmentControl(platform::ui::Rect frame);
    ~CustomSegmentControl() override;
    const char* className() const override { return "CustomSegmentControl"; }

    void buttonClick(int tag);
    void changeCustomStyleWithButtonTag(int tag);
    void changeButtonImage(int tag);

    int customSegmentType() const { return m_customSegmentType; }
    int currentSegment() const;
    const std::vector<platform::ui::Ref<platform::ui::Button>>& buttons() const;
    const std::vector<std::string>& _itemArray() const { return m_itemArray; }
    CustomSegmentControlDelegate* delegate() const { return m_delegate; }
    void setDelegate(CustomSegmentControlDelegate* d) { m_delegate = d; }

    static constexpr const char* kContactNotification = "CustomSegment_contact";
    static constexpr const char* kMessageNotification = "CustomSegment_message";
    static constexpr const char* kCenterNotification = "CustomSegment_center";

private:
    void observe();
    void notificationChange(int type, const platform::Notification& n);
    int& currentFor(int type);
    std::vector<platform::ui::Ref<platform::ui::Button>>& buttonsFor(int type);
    void setImages(int type, int tag);

    std::vector<std::string> m_itemArray;
    int m_customSegmentType { 0 };
    std::vector<platform::ui::Ref<platform::ui::Button>> m_buttonArray_contact;
    std::vector<platform::ui::Ref<platform::ui::Button>> m_buttonArray_message;
    std::vector<platform::ui::Ref<platform::ui::Button>> m_buttonArray_center;
    int m_currentButtonTag_contact { 0 };
    int m_currentButtonTag_message { 0 };
    int m_currentButtonTag_center { 0 };
    CustomSegmentControlDelegate* m_delegate { nullptr };
};

}
