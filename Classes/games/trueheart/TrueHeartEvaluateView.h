// The level and good-rate badge shown under each player of a TrueHeart
// call: whose rate it is, the good rate ("无" when the service has none) and
// the level, the part after its one colon coloured.
#pragma once

#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class TrueHeartEvaluateView : public platform::ui::View {
public:
    static constexpr double kWidth = 83, kHeight = 76;
    explicit TrueHeartEvaluateView(platform::ui::Rect frame);
    const char* className() const override { return "TrueHeartEvaluateView"; }

    void setDengJiAndHaoPinValue(const std::string& haoPin, const std::string& dengJi, bool isSelf);
    void changeHAlignment();

    platform::ui::Label* tipLabel() const { return m_tipLabel.get(); }
    CustomLabel* dengJiLabel() const { return m_dengJiLabel.get(); }
    platform::ui::Label* haoPinLabe() const { return m_haoPinLabe.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_tipLabel;
    platform::ui::Ref<CustomLabel> m_dengJiLabel;
    platform::ui::Ref<platform::ui::Label> m_haoPinLabe;
};

}
