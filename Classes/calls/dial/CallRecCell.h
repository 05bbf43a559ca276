// The dial list's line of one group of calls (one number on one day):
// the name or number, what kind of call and which way, the time, and how
// many calls the group holds.
#pragma once

#include "Classes/calls/dial/OpenCell.h"
#include "Classes/common/CallRec.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace murrex {

class DB;

class CallRecCell final : public OpenCell {
public:
    static constexpr int kGroupCountTag = 110;

    // store: where the group's calls are counted (null: no count).
    explicit CallRecCell(DB* store);
    const char* className() const override { return "CallRecCell"; }

    void UpdateCell(const CallRec* record);
    const CallRec* GetRec() const { return m_rec; }
    void addGroupCountLabel(int count);

    platform::ui::Label* labelName() const { return m_labelName.get(); }
    platform::ui::Label* labelDetail() const { return m_labelDetail.get(); }
    platform::ui::Label* labelTime() const { return m_labelTime.get(); }
    platform::ui::ImageView* imgFlag() const { return m_imgFlag.get(); }
    // The name of the direction mark shown ("" for none).
    const std::string& flagName() const { return m_flagName; }

private:
    void placeMark(const char* name);

    DB* m_store;
    const CallRec* m_rec { nullptr };
    platform::ui::Ref<platform::ui::Label> m_labelName;
    platform::ui::Ref<platform::ui::Label> m_labelDetail;
    platform::ui::Ref<platform::ui::Label> m_labelTime;
    platform::ui::Ref<platform::ui::ImageView> m_imageDir;
    platform::ui::Ref<platform::ui::ImageView> m_imgFlag;
    std::string m_flagName;
};

}
