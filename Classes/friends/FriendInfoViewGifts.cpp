// The friend page's album strip and received gifts (stored first, then
// fetched), and the presents given from the page.
#include "Classes/friends/FriendInfoView.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;

namespace {

// A page of the album strip reaches this many thumbnails; the page fetches
// them as the strip comes to them.
constexpr size_t kThumbsPerStripPage = 4;
// The album row when the album list could not be had at all.
constexpr const char* kAlbumUnavailable = "相册暂时无法查看";
// An album the service answered without pictures and without a word why.
constexpr const char* kAlbumEmpty = "还没有照片";
// The received gifts are asked for in one request this large; only a full
// reply leads to further pages of 50.
constexpr int kFirstGiftLimit = 500000;
constexpr int kGiftPageLimit = 50;
constexpr const char* kAlbumCachePrefix = "FriendPicListCache";

}

// What the device keeps shows at once: the last album reply and the
// stored received gifts. Nothing of the previous person stays.
void FriendInfoView::loadCachedAlbumAndGifts()
{
    std::string userName = fixedString(_friendInfo->username);
    _isHavePicList = std::atoi(_friendInfo->photo) == 1;
    _friendPicArray.clear();
    m_albumNotice.reset();
    auto& defaults = platform::UserDefaults::account();
    std::string key = kAlbumCachePrefix + encryptWithAccountKey(userName);
    if (defaults.contains(key))
        _friendPicArray = parseFriendPicList(defaults.string(key));
    if (!_friendPicArray.empty())
        _isHavePicList = true;
    _giftArray = m_store ? m_store->GetGiftListByUserName(userName) : std::vector<Gift> {};
    _allGiftCount = 0;
    for (const Gift& gift : _giftArray)
        _allGiftCount += gift._giftCount;
}

void FriendInfoView::calculateGiftRow()
{
    m_giftRows = murrex::calculateGiftRow(static_cast<int>(_giftArray.size()), _IsShowGiftList);
}

// The album list from the service (the cached reply when it fails), then
// the thumbnails of the first strip page that are not cached yet.
void FriendInfoView::loadAlbum()
{
    if (!_friendInfo || _friendInfo == m_roster.assistantRecord())
        return;
    std::string userName = fixedString(_friendInfo->username);
    uint64_t generation = m_fillGeneration;
    auto weak = weakSelf();
    // The album's reply and thumbnails are kept for the account that asked.
    friendInfoForQueue->async([weak, userName, generation, account = platform::UserHandle::current(), credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        auto listed = fetchAlbumList(userName, account);
        std::vector<FriendPic> pictures = listed ? std::move(*listed) : std::vector<FriendPic> {};
        // Without pictures, the reply's word on why (a closed album).
        std::string notice;
        if (listed && pictures.empty()) {
            auto& defaults = account.defaults();
            std::string key = kAlbumCachePrefix + encryptWithAccountKey(userName);
            if (defaults.contains(key))
                notice = xmlTag(defaults.string(key), "msg");
        }
        size_t first = std::min<size_t>(pictures.size(), kThumbsPerStripPage);
        for (size_t i = 0; i < first; ++i) {
            std::string key = friendPicThumbKey(userName, pictures[i]);
            if (!hasCachedImageFile(pictures[i].picThumb, key))
                downloadImageToCache(pictures[i].picThumb, key, account);
        }
        platform::runOnMain([weak, pictures = std::move(pictures), notice, generation, hadReply = listed.has_value()] {
            auto self = weak.lock();
            if (!self || !self->stillFilling(generation))
                return;
            // No answer and nothing kept: the row stops loading and says so.
            if (!hadReply) {
                if (self->_friendPicArray.empty()) {
                    self->m_albumNotice = kAlbumUnavailable;
                    self->reload();
                }
                return;
            }
            self->_friendPicArray = pictures;
            if (pictures.empty()) {
                self->m_albumNotice = notice.empty() ? kAlbumEmpty : notice;
            } else {
                self->m_albumNotice.reset();
                self->_isHavePicList = true;
            }
            self->reload();
        });
    });
}

void FriendInfoView::downLoadSmallFriendPic(int page)
{
    if (_isClickGoBack || !_friendInfo || page < 0)
        return;
    size_t count = std::min(static_cast<size_t>(page + 1) * kThumbsPerStripPage, _friendPicArray.size());
    std::string userName = fixedString(_friendInfo->username);
    uint64_t generation = m_fillGeneration;
    auto weak = weakSelf();
    for (size_t i = 0; i < count; ++i) {
        FriendPic pic = _friendPicArray[i];
        friendInfoForQueue->async([weak, pic, userName, generation, account = platform::UserHandle::current()] {
            std::string key = friendPicThumbKey(userName, pic);
            if (hasCachedImageFile(pic.picThumb, key) || !downloadImageToCache(pic.picThumb, key, account))
                return;
            platform::runOnMain([weak, generation] {
                auto self = weak.lock();
                if (self && self->stillFilling(generation))
                    self->reload();
            });
        });
    }
}

// The received gifts from the service, page after page while pages come
// full; they replace the stored ones. A failed or empty reply changes
// nothing.
void FriendInfoView::loadGifts()
{
    if (!_friendInfo || _friendInfo == m_roster.assistantRecord())
        return;
    std::string userName = fixedString(_friendInfo->username);
    uint64_t generation = m_fillGeneration;
    DB* store = m_store;
    auto weak = weakSelf();
    // The gifts go into the store of the account signed in now: a reply that
    // comes after a sign-out writes nothing (the one store is then another
    // account's file, or none).
    friendInfoForQueue->async([weak, userName, generation, store, account = platform::UserHandle::current()] {
        std::vector<Gift> all;
        int offset = 0;
        int limit = kFirstGiftLimit;
        while (true) {
            std::vector<Gift> page = fetchGiftPage(userName, offset, limit, account);
            all.insert(all.end(), page.begin(), page.end());
            // The next page starts after what came, so no gift is counted twice.
            if (page.empty() || static_cast<int>(page.size()) < limit)
                break;
            offset += static_cast<int>(page.size());
            limit = kGiftPageLimit;
        }
        if (all.empty())
            return;
        int64_t total = 0;
        for (const Gift& gift : all)
            total += gift._giftCount;
        if (store)
            account.write("a friend's received gifts", [&] {
                store->deleteGiftByFriendName(userName);
                store->insertFriendGiftArray(all, userName);
                return true;
            });
        platform::runOnMain([weak, all = std::move(all), total, generation] {
            auto self = weak.lock();
            if (!self || !self->stillFilling(generation))
                return;
            self->_giftArray = all;
            self->_allGiftCount = total;
            self->calculateGiftRow();
            self->reload();
        });
    });
}

// ---- presents

void FriendInfoView::onMurrexSendPresent()
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无需给自己赠送礼物"))
        return;
    if (onSendPresent)
        onSendPresent(fixedString(_friendInfo->username));
}

void FriendInfoView::sendGiftToFriendClickButton(const Gift& gift)
{
    if (friendsHooks().confirmGift) {
        auto weak = weakSelf();
        friendsHooks().confirmGift(gift, *this, [weak, gift] {
            if (auto self = weak.lock())
                self->sendGift(gift);
        });
        return;
    }
    std::string name = gift._giftName && !gift._giftName->empty() ? *gift._giftName : "礼物";
    auto sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "赠送" });
    // The gift itself above the button, as the present sheet shows it.
    double width = Screen::main().bounds().width() - 16;
    auto card = make<View>(Rect { 0, 0, width, 84 });
    card->setBackgroundColor(Color::whiteColor());
    card->setCornerRadius(8);
    auto picture = make<ImageView>(Rect { 16, 12, 60, 60 });
    picture->setContentMode(ContentMode::AspectFit);
    Image image = gift._giftImageName && !gift._giftImageName->empty() ? loadCachedImageFile(*gift._giftImageName, "gift") : Image();
    picture->setImage(image.isNull() ? giftPlaceholderImage() : image);
    card->addSubview(picture);
    auto title = make<Label>(Rect { 90, 18, width - 106, 24 });
    title->setText(name);
    title->setFont(Font::boldSystemFont(17));
    card->addSubview(title);
    auto detail = make<Label>(Rect { 90, 44, width - 106, 20 });
    detail->setText(gift._giftPrice > 0 ? std::to_string(gift._giftPrice) + " Zorbit" : "已收到 " + std::to_string(gift._giftCount) + " 个");
    detail->setFont(Font::systemFont(14));
    detail->setTextColor(Color::white(107 / 255.0));
    card->addSubview(detail);
    sheet->setContentView(card);
    auto weak = weakSelf();
    sheet->onClick = [weak, gift, sheet = sheet.get()](int index) {
        auto self = weak.lock();
        if (self && sheet->buttonTitleAtIndex(index) == "赠送")
            self->sendGift(gift);
    };
    if (isViewLoaded())
        sheet->showInView(view());
}

void FriendInfoView::sendGift(const Gift& gift)
{
    if (!_friendInfo || refuseOwnAccount("抱歉,您无需给自己赠送礼物"))
        return;
    std::string userName = fixedString(_friendInfo->username);
    if (friendsHooks().sendGift)
        friendsHooks().sendGift(gift, userName, isViewLoaded() ? view() : nullptr);
    else if (onSendPresent)
        onSendPresent(userName);
}

void FriendInfoView::sendGiftFinished(int64_t giftId, const std::string& userName)
{
    if (userName.empty())
        return;
    if (m_store) {
        // The stored list is written again with that gift's count raised
        // (or the gift added), so the table keeps one row per gift kind.
        std::vector<Gift> stored = m_store->GetGiftListByUserName(userName);
        auto it = std::find_if(stored.begin(), stored.end(), [giftId](const Gift& g) { return g._giftID == giftId; });
        if (it != stored.end()) {
            it->_giftCount = m_store->getGiftCountByUidAndGifId(userName, static_cast<int32_t>(giftId)) + 1;
        } else {
            Gift gift;
            gift._giftID = giftId;
            gift._giftCount = 1;
            stored.push_back(gift);
        }
        m_store->deleteGiftByFriendName(userName);
        m_store->insertFriendGiftArray(stored, userName);
    }
    // The page may show somebody else by now: only that user's grid and
    // total change.
    if (!_friendInfo || fixedText(_friendInfo->username) != userName)
        return;
    for (Gift& gift : _giftArray) {
        if (gift._giftID == giftId) {
            ++gift._giftCount;
            ++_allGiftCount;
        }
    }
    calculateGiftRow();
    reload();
}

}
