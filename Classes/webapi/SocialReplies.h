// Readers of the social endpoints' list replies: received gifts ("gift"
// elements), album pictures ("pic"), the scene list ("scene" with "tip"
// children) and one scene's background and tips. The request functions of
// WebApiSocial.h hand back what these read.
//
// The friend-list page is read into the run's roster, which the friends
// feature owns: it installs that reader at start-up and the friend-list
// request uses it.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/common/FriendPic.h"
#include "Classes/common/Gift.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// The "gift" elements (id, num, money, image, name) in reply order; one
// without "id" or "num" is skipped.
std::vector<Gift> parseGiftList(std::string_view reply);

// The album list reply: every "pic" element, wherever it stands, is one
// picture (id, thumb, large, desc, praise, egg), in reply order; one
// without an "id" attribute is dropped, a missing address is "", a missing
// or empty count 0. Numbers are read as the integer the text starts with
// (blanks skipped). A broken reply keeps what was read before the fault.
class FriendPicListXmlParser {
public:
    // Parses the text at once; nothing for an empty one.
    void BSInitParser(std::string_view reply);
    // The pictures read, or a new empty list.
    std::vector<FriendPic> getAllServerArray() const { return m_pictures; }

private:
    std::vector<FriendPic> m_pictures;
};
std::vector<FriendPic> parseFriendPicList(std::string_view reply);

// What the service tells of one scene: its background picture's address and
// its tips (repeated "tip" elements, or one "tips" text joined by "||").
struct SceneInfo {
    std::string background;
    std::vector<std::string> tips;
};
SceneInfo parseSceneInfo(std::string_view reply);

// One scene of the list: the element's attributes ("id", "name", "num",
// ...) and "tips", the texts of its "tip" children joined by "||".
using SceneRecord = std::map<std::string, std::string>;
// The "scene" elements with a non-empty "id", in reply order.
std::vector<SceneRecord> parseSceneList(std::string_view reply);

// One page of the friend list as the roster took it: the roster's records
// of the page (the roster owns them) and how many "buddy" elements the
// reply held, kept or not (a pager's measure of a full page).
struct FriendInfoListPage {
    std::vector<FriendInfo*> records;
    int elements { 0 };
};
inline constexpr int kFriendInfoListFriends = 0;
inline constexpr int kFriendInfoListStrangers = 1;
using FriendInfoListReader = std::function<FriendInfoListPage(std::string_view reply, int listType)>;
// Installed by the friends feature at start-up; unset, a page reads as empty.
void setFriendInfoListReader(FriendInfoListReader reader);
FriendInfoListReader friendInfoListReader();

}
