// The people of a scene as the service sends them (one page per reply) and
// the row that shows one person.
//
// A reply carries the own profile as text tags ("<verified>", "<name>",
// ...) and the page as attributes: `<buddies offset="N">` echoes the page
// asked for, and each `<buddy username=... name=... .../>` is one person,
// its user name enciphered with the account key. A page whose offset is
// not the one asked for yields nobody; a person whose name does not
// decipher is skipped; a reply that breaks off keeps the people read so
// far.
#pragma once

#include "Classes/common/FriendInfo.h"
#include "Classes/widgets/CustomLabel.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

class SceneFriendInfoListXmlParser {
public:
    using Decipher = std::function<std::string(std::string_view hex)>;
    // Whether the roster knows the user as a friend.
    using IsFriend = std::function<bool(const std::string& userName)>;

    explicit SceneFriendInfoListXmlParser(Decipher decipher = {}, IsFriend isFriend = {});

    // Parses the whole reply before returning.
    void BSInitParser(std::string_view reply, int32_t offset);
    // The records of the page in reply order; the caller owns them.
    std::vector<std::unique_ptr<FriendInfo>> getAllServerArray() { return std::move(serverArray); }

private:
    void startElement(const std::string& name, const std::map<std::string, std::string>& attributes);

    Decipher m_decipher;
    IsFriend m_isFriend;
    std::vector<std::unique_ptr<FriendInfo>> serverArray;
    int32_t currentOffet { 0 };
    bool isNeedParser { true };
};

// The own profile's fields of a people reply ("verified", "username",
// "sex", "address", "small", "large", "birthday", "sign", and
// "lastmodified" only when not empty).
std::map<std::string, std::string> peopleReplyProfile(std::string_view reply);

// A person's head image for a row: the head-image file decoded once and
// kept in memory (a file written again is read again), else the default.
platform::ui::Image sceneHeadImage(const FriendInfo& info);
// Forgets the kept picture of a user (a new file arrived).
void forgetSceneHeadImage(const std::string& userName);

class ScenePersonalsLisCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "ScenePersonalsLisCell";
    static constexpr double kHeight = 87;

    ScenePersonalsLisCell();
    const char* className() const override { return "ScenePersonalsLisCell"; }

    // Fills the row from a record; head: the picture to show now (the
    // head-image file or the default).
    void fill(const FriendInfo& info, const platform::ui::Image& head);
    // Replaces the signature view with the one prepared for the person.
    void setExternalFriendCellData(platform::ui::Ref<platform::ui::View> signView);
    void refreshImageViewsFrame();

    const std::string& userName() const { return m_userName; }
    platform::ui::ImageView* headImage() const { return _headImage.get(); }
    platform::ui::Label* nameLabel() const { return _nameLabel.get(); }
    platform::ui::ImageView* sexImage() const { return _sexImage.get(); }
    platform::ui::Label* ageLabel() const { return _uiAgeLabel.get(); }
    platform::ui::Label* constellationLabel() const { return _uiConstellationLabel.get(); }
    platform::ui::ImageView* photoImageView() const { return _photoImageView.get(); }
    platform::ui::ImageView* blueDioamd() const { return _blueDioamd.get(); }
    platform::ui::ImageView* yellowDioamd() const { return _yellowDioamd.get(); }
    platform::ui::ImageView* redDioamd() const { return _redDioamd.get(); }
    platform::ui::ImageView* vipDioamd() const { return _vipDioamd.get(); }

private:
    std::string m_userName;
    platform::ui::Ref<platform::ui::ImageView> _headImage;
    platform::ui::Ref<platform::ui::Label> _nameLabel;
    platform::ui::Ref<platform::ui::ImageView> _sexImage;
    platform::ui::Ref<platform::ui::View> _friendSignView;
    platform::ui::Ref<platform::ui::Label> _uiSexLabel;
    platform::ui::Ref<platform::ui::ImageView> _sexImageView;
    platform::ui::Ref<platform::ui::Label> _uiAgeLabel;
    platform::ui::Ref<platform::ui::Label> _uiConstellationLabel;
    platform::ui::Ref<platform::ui::ImageView> _photoImageView, _blueDioamd, _yellowDioamd, _redDioamd, _vipDioamd;
};

}
