// The shared number choice sheet: "请选择号码\n" with one button per number
// (at most five) and "取消"; the tapped number goes to the delegate. One
// entry, or two of which one is empty, skip the sheet.
#pragma once

#include "platform/ui/ActionSheet.h"

#include <mutex>
#include <string>
#include <vector>

namespace murrex {

class MultiSelectNumDelegate {
public:
    virtual ~MultiSelectNumDelegate() = default;
    virtual void GiveSelectedNum(const std::string& number) = 0;
};

class MultiSelectNumView {
public:
    static MultiSelectNumView& sharedInstance();

    void setDelegate(MultiSelectNumDelegate* delegate) { m_delegate = delegate; }
    MultiSelectNumDelegate* delegate() const { return m_delegate; }
    // Shows the sheet over the given view (the root's view when null).
    void showSelectView(std::vector<std::string> numbers, platform::ui::View* over = nullptr);
    void hideActionSheet();
    // The sheet's tap (the sheet calls it; tests too).
    void actionSheetClickedButtonAtIndex(int index);

    platform::ui::ActionSheet* actionSheet() const { return m_actionSheet.get(); }
    const std::vector<std::string>& numbers() const { return _numList; }

private:
    MultiSelectNumView() = default;

    std::vector<std::string> _numList;
    platform::ui::Ref<platform::ui::ActionSheet> m_actionSheet;
    MultiSelectNumDelegate* m_delegate { nullptr };
};

}
