/*
 * Lays out one gallery row of fixed picture buttons and decides what a tap on one does. The row's
 * records are shared with the buttons, so a record marked as downloaded is seen here at the next
 * tap. Depending on the record's state, a tap is ignored, reported to the delegate as a choice,
 * turned into a download or passed on as a request.
 */
#include "Classes/settings/CustomBKGCell.h"


namespace murrex {

using namespace platform::ui;

CustomBKGCell::CustomBKGCell(ScreenRouter* router)
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    for (int k = 0; k < kButtons; ++k) {
        // Buttons are 100 wide with gaps of 5, so they start at x = 5, 110, 215 and so on.
        auto button = make<AsyncImageViewOfMurrex>(Rect(5 + 105 * k, 2, 100, 100));
        button->setCornerRadius(5);
        button->setClipsToBounds(true);
        button->setRouter(router);
        // The button stores this handler, so a counted reference to itself would never be
        // released.
        AsyncImageViewOfMurrex* raw = button.get();
        button->addTarget(this, ControlEvent::TouchUpInside, [this, raw](Control&) { imageViewClick(*raw); });
        button->setHidden(true);
        contentView()->addSubview(button);
        m_buttons[size_t(k)] = button;
    }
}

void CustomBKGCell::setDataSourceArray(const std::vector<std::shared_ptr<WaterflowData>>& row)
{
    m_row = row;
    for (int k = 0; k < kButtons; ++k) {
        auto& button = m_buttons[size_t(k)];
        if (size_t(k) < row.size()) {
            button->setHidden(false);
            button->setInternalData(row[size_t(k)]);
        } else {
            // A short last row hides its spare buttons, which keep their old records.
            button->setHidden(true);
        }
    }
}

void CustomBKGCell::fullImageChosen(const std::shared_ptr<WaterflowData>& record, const platform::UserHandle& account)
{
    if (auto chosen = delegate())
        chosen->cellSelectedImageData(*this, record, account);
}

void CustomBKGCell::imageViewClick(AsyncImageViewOfMurrex& button)
{
    std::shared_ptr<WaterflowData> record;
    for (int k = 0; k < kButtons && size_t(k) < m_row.size(); ++k)
        if (m_buttons[size_t(k)].get() == &button)
            record = m_row[size_t(k)];
    auto delegate = m_delegate.lock();
    if (!record || !delegate)
        return;
    if (record->selected)
        return;
    if (record->downloaded) {
        delegate->cellSelectedImageData(*this, record, platform::UserHandle::current());
        return;
    }
    if (record->price() < 1) {
        if (!delegate->networkAvailable()) {
            delegate->showMessage("网络连接失败");
            return;
        }
        if (!record->largeImageUrl.empty()) {
            button.downloadImage(record->largeImageUrl, false);
            return;
        }
    }
    // Priced images not yet downloaded come here even when their address is known, as do free ones
    // without an address. A record priced 5 is passed on; one priced 0 with an address was
    // downloaded above.
    delegate->cellUploadImageData(*this, record, button);
}

}
