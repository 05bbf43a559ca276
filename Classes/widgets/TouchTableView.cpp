// The table's own handling always comes first.
#include "Classes/widgets/TouchTableView.h"

namespace murrex {

using namespace platform::ui;

void TouchTableView::touchesBegan(const Touches& touches)
{
    TableView::touchesBegan(touches);
    // The delegate is asked again for each event, so its answer may change over time. It is held
    // as a plain pointer: it must outlive its use here or be cleared with
    // setTouchDelegate(nullptr).
    if (m_touchDelegate && m_touchDelegate->answersTouchesBegan())
        m_touchDelegate->tableViewTouchesBegan(*this, touches);
}

void TouchTableView::touchesMoved(const Touches& touches)
{
    TableView::touchesMoved(touches);
    if (m_touchDelegate && m_touchDelegate->answersTouchesMoved())
        m_touchDelegate->tableViewTouchesMoved(*this, touches);
}

void TouchTableView::touchesEnded(const Touches& touches)
{
    TableView::touchesEnded(touches);
    if (m_touchDelegate && m_touchDelegate->answersTouchesEnded())
        m_touchDelegate->tableViewTouchesEnded(*this, touches);
}

void TouchTableView::touchesCancelled(const Touches& touches)
{
    TableView::touchesCancelled(touches);
    // A cancelled touch does not arrive as an ended one, so a delegate that keeps state from the
    // beginning needs both reports.
    if (m_touchDelegate && m_touchDelegate->answersTouchesCancelled())
        m_touchDelegate->tableViewTouchesCancelled(*this, touches);
}

}
