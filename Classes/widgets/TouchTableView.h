// A table that also reports raw touches to a second delegate, after its
// own handling (scrolling, selection) (the new-friends list).
#pragma once

#include "platform/ui/TableView.h"

namespace murrex {

class TouchTableViewDelegate {
public:
    virtual ~TouchTableViewDelegate() = default;
    // Which reports the delegate wants; the others are not sent.
    virtual bool answersTouchesBegan() const { return false; }
    virtual bool answersTouchesMoved() const { return false; }
    virtual bool answersTouchesEnded() const { return false; }
    virtual bool answersTouchesCancelled() const { return false; }
    virtual void tableViewTouchesBegan(platform::ui::TableView&, const platform::ui::Touches&) { }
    virtual void tableViewTouchesMoved(platform::ui::TableView&, const platform::ui::Touches&) { }
    virtual void tableViewTouchesEnded(platform::ui::TableView&, const platform::ui::Touches&) { }
    virtual void tableViewTouchesCancelled(platform::ui::TableView&, const platform::ui::Touches&) { }
};

class TouchTableView : public platform::ui::TableView {
public:
    using TableView::TableView;
    const char* className() const override { return "TouchTableView"; }

    TouchTableViewDelegate* touchDelegate() const { return m_touchDelegate; }
    void setTouchDelegate(TouchTableViewDelegate* d) { m_touchDelegate = d; }

    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    void touchesCancelled(const platform::ui::Touches& touches) override;

private:
    TouchTableViewDelegate* m_touchDelegate { nullptr };
};

}
