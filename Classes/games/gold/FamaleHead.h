// One queue user's tile in the gold room (63 x 88): a framed head picture
// with the name under it. The name stays invisible until the room fades it
// in; the head shows the default picture until the room puts the
// downloaded one in.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace murrex {

class FamaleHead : public platform::ui::View {
public:
    explicit FamaleHead(platform::ui::Rect frame);
    const char* className() const override { return "FamaleHead"; }
    platform::ui::ImageView* _FamaleHeadVW() const { return m_FamaleHeadVW.get(); }
    platform::ui::Label* _FamaleName() const { return m_FamaleName.get(); }

private:
    platform::ui::Ref<platform::ui::ImageView> m_FamaleHeadVW;
    platform::ui::Ref<platform::ui::Label> m_FamaleName;
};

}
