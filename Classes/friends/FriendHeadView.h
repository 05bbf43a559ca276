// The head block of the friend request page: the requester's head, name
// with a sex mark, age and constellation, the shield mark while blocked,
// and up to four member badges in a row (a tap on one offers the VIP
// screen).
#pragma once

#include "Classes/common/FriendInfo.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <array>
#include <functional>

namespace murrex {

class FriendHeadView : public platform::ui::View {
public:
    static constexpr double kHeight = 100;
    static constexpr double kAgeX = 108;

    explicit FriendHeadView(platform::ui::Rect frame);
    const char* className() const override { return "FriendHeadView"; }

    // 1 hides the shield mark, sex, age and constellation; 2 the signature
    // and the no-account name; 3 the sex, age and constellation.
    void setHeadMode(int mode);
    // "icon_boy.png" for 1, "icon_girl.png" for 0, nothing otherwise; the
    // mark stands after a name of that width (at x 280 for a long one).
    void setSexImageAndImageWidth(int sex, double nameWidth);
    // The constellation follows an age text of that width.
    void setAgeLabelAndXingZuoLabelWidth(double ageWidth);
    // The badges the record has (VIP, red, yellow, blue), left to right in
    // the free slots; each badge's tag is its slot.
    void refreshDioamdImageView(const FriendInfo* info);

    platform::ui::Label* _lblName() const { return m_name.get(); }
    platform::ui::Label* _tvSign() const { return m_sign.get(); }
    platform::ui::ImageView* _ivHead() const { return m_head.get(); }
    platform::ui::Label* _lblNoMurrexName() const { return m_noAccountName.get(); }
    platform::ui::ImageView* _shiledImage() const { return m_shield.get(); }
    platform::ui::ImageView* _sexImage() const { return m_sex.get(); }
    platform::ui::Label* _lblAge() const { return m_age.get(); }
    platform::ui::Label* _lblXingZuo() const { return m_constellation.get(); }
    // VIP, red, yellow, blue.
    const std::array<platform::ui::Ref<platform::ui::Button>, 4>& badges() const { return m_badges; }

    // A badge was tapped.
    std::function<void()> diomandActions;

private:
    platform::ui::Ref<platform::ui::Label> m_name;
    platform::ui::Ref<platform::ui::Label> m_sign;
    platform::ui::Ref<platform::ui::ImageView> m_head;
    platform::ui::Ref<platform::ui::Label> m_noAccountName;
    platform::ui::Ref<platform::ui::ImageView> m_shield;
    platform::ui::Ref<platform::ui::ImageView> m_sex;
    platform::ui::Ref<platform::ui::Label> m_age;
    platform::ui::Ref<platform::ui::Label> m_constellation;
    std::array<platform::ui::Ref<platform::ui::Button>, 4> m_badges;
};

}
