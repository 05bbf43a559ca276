// The page of the messages tab: the title "消息", a button that opens the
// message composer, and the conversation list filling the page.
#pragma once

#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/CommVC.h"

namespace murrex {

class MessageHomeView : public CommVC, public MurrexMessageViewControllerDelegate {
public:
    explicit MessageHomeView(ScreenContext context);

    void viewDidLoad() override;
    void InitUI();
    void onWriteSMS();
    // The tab's bar stays shown whatever the list asks.
    void MurrexMessageViewController_isShowNavigationBar(MurrexMessageViewController&, bool) override { }

    MurrexMessageViewController* list() const { return _murrexMessageViewController.get(); }

private:
    ScreenContext m_context;
    platform::ui::Ref<MurrexMessageViewController> _murrexMessageViewController;
};

}
