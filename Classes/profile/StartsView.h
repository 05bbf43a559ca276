// A person's star level on the profile pages: one to five star pictures in
// a row from the left, or "无" when there is no star.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace murrex {

class StartsView : public platform::ui::View {
public:
    static constexpr int kFirstStarTag = 1000;
    static constexpr double kStarSide = 19;

    explicit StartsView(platform::ui::Rect frame);
    const char* className() const override { return "StartsView"; }

    // Levels below 1 show "无", above 5 count as 5.
    void setStartsLevel(int level);
    int shownStars() const;
    platform::ui::Label* noneLabel() const { return m_noneLabel.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_noneLabel;
};

}
