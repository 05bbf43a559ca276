// The quick replies: ready-made chat texts from the store (17 defaults,
// reseeded when the build changes), newest id first. A tap sends the text
// into the open chat and closes the list; "添加" and a long press's
// "编辑" open the one-field editor; "删除" and a swipe delete a text.
#pragma once

#include "Classes/common/QuickReplyMessageEntity.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>
#include <vector>

namespace murrex {

class DB;
class ScreenRouter;

class QuickReplyMessageCell : public platform::ui::TableViewCell {
public:
    QuickReplyMessageCell();
    const char* className() const override { return "QuickReplyMessageCell"; }
    platform::ui::Label* _labelDetail() const { return m_label.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_label;
};

class QuickReplyViewController : public platform::ui::ViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
public:
    QuickReplyViewController(DB* store, ScreenRouter* router);
    ~QuickReplyViewController() override;

    // The program's quick-reply list, once its view has loaded (the editor
    // hands its result here).
    static QuickReplyViewController* current();

    void loadView() override;
    void viewDidLoad() override;

    void onAddButton();
    void onGoBack();
    // The long press at a point of the table: the edit / delete sheet for
    // the row there; nothing off the rows.
    void dialCellLongPress(platform::ui::Point pointInTable);
    void actionSheetDidDismissWithButtonIndex(int index);
    // The editor's result: mode 0 adds, 1 changes the pressed row.
    void modifyOrAddQuickReplyMessage(int32_t mode, const std::string& id, const std::string& text);
    void quickReplySendMessage(const std::string& text);

    const std::vector<QuickReplyMessageEntity>& entries() const { return _tableArray; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }
    platform::ui::Label* hintLabel() const { return _uiLabel.get(); }
    platform::ui::ActionSheet* sheet() const { return m_sheet.get(); }

    int numberOfSections(platform::ui::TableView&) override;
    int numberOfRows(platform::ui::TableView&, int) override { return static_cast<int>(_tableArray.size()); }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 44; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    bool canEditRow(platform::ui::TableView&, platform::ui::IndexPath) override { return true; }
    void commitEditingStyle(platform::ui::TableView&, platform::ui::TableViewCellEditingStyle, platform::ui::IndexPath indexPath) override;

private:
    void reload();

    DB* m_store;
    ScreenRouter* m_router;
    std::vector<QuickReplyMessageEntity> _tableArray;
    std::optional<QuickReplyMessageEntity> _quickReply;
    size_t indexRow { 0 };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::Label> _uiLabel;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    platform::ui::Ref<platform::ui::LongPressGestureRecognizer> m_longPress;
    platform::ScopedTimer m_enableTimer;
};

}
