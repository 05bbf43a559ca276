// The header of every page that shows one person: a background picture
// that grows when the table is pulled down, the round head image, and one
// centred line with the constellation and a sex-and-age badge.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class FriendInfoHeadView : public platform::ui::View {
public:
    static constexpr double kBaseHeight = 184;

    explicit FriendInfoHeadView(platform::ui::Rect frame);
    const char* className() const override { return "FriendInfoHeadView"; }

    void resetAllInfo();
    // sex 1 a man, 0 a woman; nothing changes for another sex or an empty
    // constellation.
    void setUserInfoSex(int sex, const std::string& age, const std::string& constellation);
    void setHeadImage(const platform::ui::Image& image);
    void didScrollTableView(platform::ui::ScrollView& table);

    platform::ui::ImageView* bgImageView() const { return m_bg.get(); }
    platform::ui::ImageView* headImageView() const { return m_head.get(); }
    platform::ui::Label* constellationLabel() const { return m_constellation.get(); }
    platform::ui::Button* sexAgeButton() const { return m_sexAge.get(); }

    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::ImageView> m_bg;
    platform::ui::Ref<platform::ui::ImageView> m_head;
    platform::ui::Ref<platform::ui::Label> m_constellation;
    platform::ui::Ref<platform::ui::Button> m_sexAge;
};

}
