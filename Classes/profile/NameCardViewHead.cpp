// The name card's keyboard and scrolling (the large head moves with the
// table) and its head image: choosing a new one and showing it large.
#include "Classes/profile/NameCardView.h"
#include "Classes/profile/NameCardViewParts.h"

#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/common/FixedText.h"
#include "Classes/friends/FriendPageViews.h"
#include "Classes/friends/SignatureRow.h"
#include "Classes/profile/PhotoAlbumStore.h"
#include "Classes/profile/StartsView.h"
#include "Classes/profile/ProfileHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/CommVC.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/TallScreen.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Animator.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

// ---- the keyboard

void NameCardView::keyboardWillShow(const KeyboardInfo& keyboard)
{
    // The field's place is measured in the window, so a page without a table, or with no edited
    // field standing in a window, leaves the table where it is.
    if (!_tableView || !currentTextField || !currentTextField->window())
        return;
    // Both edges are taken in window coordinates, where they can be compared. With the field's
    // bottom at 420 and the keyboard's top at 352, 68 points are hidden and the table scrolls 76
    // further, 8 of them as a gap. A field already clear of the keyboard gives zero or less, and
    // nothing moves.
    Rect field = currentTextField->convertRect(currentTextField->bounds(), nullptr);
    double hidden = field.maxY() - keyboard.endFrame.y();
    if (hidden > 0)
        _tableView->setContentOffset({ 0, _tableView->contentOffset().y + hidden + 8 }, true);
}

void NameCardView::keyboardWillHide()
{
    if (!_tableView || platform::DeviceInfo::current().model() != "iPhone")
        return;
    // The height is the one labelAutoresizeText stored last. On a tall screen the second call sets
    // a new target over the first: a signature of 80 points ends at 36 below the rest there and at
    // 80 elsewhere, while an empty one (44) ends at the rest itself.
    scrollBelowRest(_cellSignHight);
    if (isTallScreen())
        scrollBelowRest(_cellSignHight - 44);
}

// Offsets count from where the table rests under the host's bar, and never
// pass the end of the rows (no empty strip below them).
void NameCardView::scrollBelowRest(double offset)
{
    // With the rest at -64 and a signature of 44 the target is -20; were the end of the rows at
    // -30, it would stop at -30.
    double y = std::min(_tableView->minimumOffset().y + offset, _tableView->maximumOffset().y);
    _tableView->setContentOffset({ 0, y }, true);
    // The scroll is animated, so the hidden large picture is placed from the target y and not from
    // the table's present offset. For y = -20 its top comes to 35.
    if (m_largeHeadView && !isLargeHeadShown())
        m_largeHeadView->setFrame({ 17, 15 - y, 80, 80 });
}

// The hidden large picture waits exactly over the small one in the head row, so that
// ShowLargeHeadImage grows it from there. While it is shown its frame belongs to the opening and
// closing animations, and scrolling must not touch it.
void NameCardView::keepLargeHeadWithTable()
{
    if (!m_largeHeadView || isLargeHeadShown())
        return;
    Rect f = m_largeHeadView->frame();
    m_largeHeadView->setFrame({ f.x(), 15 - _tableView->contentOffset().y, f.width(), f.height() });
}

void NameCardView::scrollViewWillBeginDecelerating(ScrollView&)
{
    if (_cellImage)
        _cellImage->_textField()->resignFirstResponder();
}

// A drag may end with the table still gliding; this place is then provisional, and the end of the
// gliding sets it again.
void NameCardView::scrollViewDidEndDragging(ScrollView&, bool) { keepLargeHeadWithTable(); }

void NameCardView::scrollViewDidEndDecelerating(ScrollView&) { keepLargeHeadWithTable(); }

// ---- the head image

std::vector<std::string> NameCardView::headSheetTitles() const
{
    std::vector<std::string> titles { "手机拍照", "本地图片" };
    std::string headFile;
    {
        // The lock covers just the copy of the name; the file checks below run without it.
        std::lock_guard lock(globalSettingsMutex());
        headFile = fixedString(g_settings.headImageName);
    }
    // Viewing is offered when a picture is on the device, either in the file named after the
    // account or in the one the settings name. With neither, the sheet offers the two sources and
    // "取消".
    if (nameCardDocument(account()) || (!headFile.empty() && documentFileExists(headFile)))
        titles.push_back("查看头像");
    titles.push_back("取消");
    return titles;
}

void NameCardView::SetMyPicture()
{
    if (!isViewLoaded())
        return;
    auto titles = headSheetTitles();
    // The sheet takes its cancel button as an argument of its own, so the last title is dropped
    // here or "取消" would be there twice.
    titles.pop_back();
    auto sheet = make<ActionSheet>("请选择设置方式", nullptr, "取消", "", titles);
    auto weak = weakSelf();
    // The handler is stored in the sheet itself: a counted reference in it would make the sheet
    // keep itself alive, hence the plain pointer.
    auto* raw = sheet.get();
    sheet->onClick = [weak, raw](int index) {
        auto self = weak.lock();
        if (!self)
            return;
        // Compared by title because "查看头像" is not in every sheet, which shifts the indexes after
        // it. "取消" matches no branch and does nothing.
        std::string title = raw->buttonTitleAtIndex(index);
        if (title == "手机拍照")
            self->_pickerBind->pickerGetImgFrom(1);
        else if (title == "本地图片")
            self->_pickerBind->pickerGetImgFrom(0);
        else if (title == "查看头像")
            self->ShowLargeHeadImage();
    };
    sheet->showInView(view());
}

// Takes the large picture from memory, then from the account's file, then from the network. While
// the download runs, the smaller file from the settings stands in, and SetMyLargeHeadImage swaps
// the picture when the bytes arrive.
void NameCardView::ShowLargeHeadImage()
{
    std::string headFile, largeAddress;
    {
        std::lock_guard lock(globalSettingsMutex());
        headFile = fixedString(g_settings.headImageName);
        largeAddress = fixedString(g_settings.largeHeadImage);
    }
    bool downloading = false;
    if (!_largeImgData)
        _largeImgData = nameCardDocument(account());
    if (_largeImgData) {
        _indicator->stopAnimating();
        _indicator->setHidden(true);
        m_largeHeadView->setImage(Image::fromData(*_largeImgData));
    } else {
        // Leaves before any view is unhidden, so the page looks as it did.
        if (headFile.empty())
            return;
        if (documentFileExists(headFile))
            m_largeHeadView->setImage(Image::fromFile(documentFilePath(headFile)));
        _indicator->startAnimating();
        downloading = true;
        auto weak = weakSelf();
        // The thread holds copies, a weak page and a share of the cancel token, so it neither
        // keeps the page alive nor reads its members.
        platform::detachThread("namecard-head", [weak, largeAddress, cancel = m_transfers] {
            platform::HttpCancelScope transfers(cancel);
            std::optional<std::string> bytes;
            // With no address there is no transfer, but the answer is still posted, since it is
            // what stops the indicator.
            if (!largeAddress.empty()) {
                platform::HttpReply reply = downloadImage(largeAddress);
                if (reply.transportOk() && reply.status == 200 && !reply.body.empty())
                    bytes = reply.body;
            }
            platform::runOnMain([weak, bytes] {
                auto self = weak.lock();
                if (!self)
                    return;
                // After a failure the bytes stay unset, so the next opening tries the download
                // again.
                if (bytes)
                    self->_largeImgData = bytes;
                self->SetMyLargeHeadImage(bytes ? Image::fromData(*bytes) : Image());
            });
        });
    }
    // From this line isLargeHeadShown() is true and the scrolling methods leave the picture's
    // frame alone. The background is brought to the front first and the picture after it, or it
    // would cover the picture.
    m_bgView->setHidden(false);
    m_largeHeadView->setHidden(false);
    view()->bringSubviewToFront(m_bgView.get());
    view()->bringSubviewToFront(m_largeHeadView.get());
    Size screen = Screen::main().bounds().size;
    Animator::animate(0.3, [this, screen] {
        // On a 320 x 568 screen this gives x = 0 and y = (568 - 320 - 64) / 2 = 92.
        m_largeHeadView->setFrame({ (screen.width - 320) / 2, (screen.height - 320 - 64) / 2, 320, 320 });
        m_bgView->setAlpha(1);
    }, [weak = weakSelf(), downloading](bool) {
        auto self = weak.lock();
        // The indicator appears once the picture has grown, and only if the download still runs:
        // an earlier answer has already stopped it.
        if (self && downloading && self->_indicator->isAnimating())
            self->_indicator->setHidden(false);
    });
}

void NameCardView::SetMyLargeHeadImage(const Image& image)
{
    // An empty image means the download failed; the picture already on show stays.
    if (image)
        m_largeHeadView->setImage(image);
    _indicator->stopAnimating();
    _indicator->setHidden(true);
}

void NameCardView::closeLargeHeadImage()
{
    if (!isLargeHeadShown())
        return;
    double offset = _tableView->contentOffset().y;
    auto weak = weakSelf();
    // The picture shrinks back over the head row's small one. Both views are hidden only when the
    // animation ends, so isLargeHeadShown() holds until then and scrolling does not move the frame
    // meanwhile.
    Animator::animate(0.3, [this, offset] {
        _indicator->setHidden(true);
        m_largeHeadView->setFrame({ 17, 15 - offset, 80, 80 });
        m_bgView->setAlpha(0);
    }, [weak](bool) {
        if (auto self = weak.lock()) {
            self->m_bgView->setHidden(true);
            self->m_largeHeadView->setHidden(true);
        }
    });
}

}
