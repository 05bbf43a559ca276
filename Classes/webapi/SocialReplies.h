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
#include <optional>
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

// One scene of the list: the element's attributes ("id", "name", "num",
// ...) and "tips", the texts of its "tip" elements joined by "||".
using SceneRecord = std::map<std::string, std::string>;

// The reader of the scene list reply: one record per "scene" element with
// a non-empty "id", with every attribute and "tips", the texts of the
// "tip" elements anywhere inside it, in order, joined by "||" ("" without
// any). Elements outside a kept scene are ignored. A broken reply gives
// the scenes completed before the fault.
class SceneListXmlParser {
public:
    void BSInitParser(std::string_view reply);
    // The scenes in reply order, handed over.
    std::vector<SceneRecord> getSceneArray() { return std::move(_returnArray); }

private:
    std::vector<SceneRecord> _returnArray;
    std::optional<SceneRecord> _curDictionary;
    std::string _curElementName;
    std::string _curTipsList;
    int m_tipsInScene { 0 };
    int m_tipDepth { 0 };
};

// The reader of one scene's details: "background" (the text of the
// "background" element, the last one winning) and "tips" (the texts of the
// "tip" elements, joined by "||", stored when a "tips" element ends; a
// second "tips" element adds behind the first). A key without its element
// is absent.
class SceneInfoXmlParser {
public:
    void BSInitParser(std::string_view reply);
    std::map<std::string, std::string> getSceneInfo() { return std::move(_curDictionary); }

private:
    std::map<std::string, std::string> _curDictionary;
    std::string _curTipsList;
    std::string _curElementName;
    std::string m_background;
    int m_tipCount { 0 };
    bool m_inBackground { false };
    int m_tipDepth { 0 };
};

// What the service tells of one scene: its background picture's address
// and its tips (the reader's "tips" split at "||", empty ones left out).
struct SceneInfo {
    std::string background;
    std::vector<std::string> tips;
};
SceneInfo parseSceneInfo(std::string_view reply);
// The scenes of a list reply (SceneListXmlParser).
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
