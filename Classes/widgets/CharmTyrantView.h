// A strip of two equal columns: a person's charm value over the caption
// "魅力值" on the left, the tyrant value over "土豪值" on the right, a short
// separator between them and a hairline along the bottom. The values are
// the service's texts, shown as they come. The friend page, the name card
// and discovery show the same strip.
#pragma once

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class CharmTyrantView : public platform::ui::View {
public:
    explicit CharmTyrantView(platform::ui::Rect frame);
    const char* className() const override { return "CharmTyrantView"; }

    // Shows both values (each label sized to its text) and lays out again.
    void setCharm(const std::string& charm, const std::string& tyrant);
    // Centres value-over-caption in each half; the tyrant column takes the
    // charm column's top.
    void layoutSubviews() override;

    std::string charmText() const { return _charmValueLabel->text(); }
    std::string tyrantText() const { return _tyrantValueLabel->text(); }
    platform::ui::Label* charmValueLabel() const { return _charmValueLabel.get(); }
    platform::ui::Label* charmDescLabel() const { return _charmDescLabel.get(); }
    platform::ui::Label* tyrantValueLabel() const { return _tyrantValueLabel.get(); }
    platform::ui::Label* tyrantDescLabel() const { return _tyrantDescLabel.get(); }

private:
    platform::ui::Ref<platform::ui::View> _contentView;
    platform::ui::Ref<platform::ui::View> _bottomView;
    platform::ui::Ref<platform::ui::View> _lineView;
    platform::ui::Ref<platform::ui::Label> _charmValueLabel;
    platform::ui::Ref<platform::ui::Label> _charmDescLabel;
    platform::ui::Ref<platform::ui::Label> _tyrantValueLabel;
    platform::ui::Ref<platform::ui::Label> _tyrantDescLabel;
};

}
