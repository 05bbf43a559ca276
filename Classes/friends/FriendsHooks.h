// What the friends screens and the roster download need of subsystems that
// are built apart from them (address book, conversations, call records,
// chat, calls, the SMS composer). The application fills them at start-up;
// one left empty is a safe no-op, so tests set only what they look at.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/FriendPic.h"
#include "Classes/common/Gift.h"
#include "Classes/friends/FriendInfoSections.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

struct FriendsHooks {
    // The address-book name of a number ("" when it is no contact's).
    std::function<std::string(const std::string& number)> addressBookName;
    // The numbers of the address-book person holding this number (empty
    // when it is no contact's).
    std::function<std::vector<std::string>(const std::string& number)> contactNumbers;
    // The address-book record id of the person holding this number (0 when
    // it is no contact's).
    std::function<int64_t(const std::string& number)> contactRecordId;
    // The same person's name, and numbers with the kind and the region of
    // each in address-book order (both empty when the number is no
    // contact's).
    std::function<ContactCard(const std::string& number)> contactCard;
    // The region of a number ("" when unknown).
    std::function<std::string(const std::string& number)> numberAttribution;
    // Adds a person with this name and number to the phone's address book
    // unless the number is already a contact's (a friend request the user
    // accepted).
    std::function<void(const std::string& name, const std::string& number)> addToAddressBook;
    // The address book's contacts (name, numbers), in its order.
    std::function<std::vector<std::pair<std::string, std::vector<std::string>>>()> addressBookContacts;
    // Friend deleted: its conversations and call records go too.
    std::function<void(const std::string& userName)> deleteConversations;
    std::function<void(const std::string& userName)> deleteCallRecords;
    // Open the chat with a user; place a call to a number.
    std::function<void(const std::string& userName)> openChat;
    std::function<void(const std::string& number)> makeCall;
    // Runs the roster download after login off the main thread, on a
    // worker its owner ends before the store closes; false (and nothing
    // run) once the application is ending. Unset: a global dispatch queue.
    std::function<bool(std::function<void()> download)> runRosterDownload;
    // Runs a short download (a request page's head image) on the same
    // counted workers; false (and nothing run) once ending. Unset: a
    // global dispatch queue.
    std::function<bool(std::function<void()> download)> runHeadDownload;
    // A page of the roster download has been read (on the download's
    // worker): the root fetches the page's head images.
    std::function<void(const std::vector<FriendInfo>& page)> rosterPageLoaded;
    // The add-friend menu's matching: the full address-book upload, with the
    // roster fetched again afterwards; false (nothing sent, done never
    // called) while the upload setting is off. done hears on the main
    // thread whether the service took the contacts.
    std::function<bool(std::function<void(bool uploaded)> done)> uploadAddressBook;
    // The root's profile refresh of a user (a stranger's or a friend's, by
    // the record's flag): it stores what the service answers into the
    // roster and posts "gsjalUserSign" and "dkkk647xx".
    std::function<void(const FriendInfo& record)> refreshProfile;
    // The service's show-me switch (0 while the store reviews the build).
    std::function<int32_t()> showMe;
    // Put a tip line into the chat with a user (shown as from them).
    std::function<void(const std::string& userName, const std::string& text)> chatTip;
    // The profiles' widgets the friend page shows. The star level in a
    // frame.
    std::function<platform::ui::Ref<platform::ui::View>(platform::ui::Rect frame, int level)> makeStarsView;
    // A user's head picture big over a page of that frame, grown out of the
    // tapped head; showAlbum runs on a swipe to the left (may be empty).
    // Null when the user is not in the roster.
    std::function<platform::ui::Ref<platform::ui::View>(platform::ui::Rect frame, platform::ui::Rect headFrame,
        const std::string& userName, std::function<void()> showAlbum)> makeBigHeadView;
    // The album row of a user's page, of that size: the strip of the
    // user's thumbnails, its loading view while there are none, or the
    // notice that stands for an empty or closed album. A tapped thumbnail
    // reports its index, a scroll of the strip the page in view.
    struct AlbumRow {
        std::vector<FriendPic> pictures;
        std::string userName;
        std::optional<std::string> notice;
        std::function<void(int index)> onTap;
        std::function<void(int page)> onPage;
    };
    std::function<platform::ui::Ref<platform::ui::TableViewCell>(platform::ui::Size row, AlbumRow content)> makeAlbumRow;
    // The gifts (built later): the confirmation sheet of a gift the page
    // offers ("赠送" runs send), and the sending itself with the page's view
    // for the fly-in. Unset: the page's own sheet, and the gift pages.
    std::function<void(const Gift& gift, platform::ui::ViewController& page, std::function<void()> send)> confirmGift;
    std::function<void(const Gift& gift, const std::string& userName, platform::ui::View* over)> sendGift;
    // Fills a received-gift row with the gifts' tiles (the gifts' own
    // builder); onTap gets a tapped tile's gift. Unset: the row's own tiles.
    std::function<void(platform::ui::View& row, const std::vector<Gift>& gifts, std::function<void(const Gift&)> onTap)> fillGiftRow;
};

// The hooks of the run.
FriendsHooks& friendsHooks();

}
