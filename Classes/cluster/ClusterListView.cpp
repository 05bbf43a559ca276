// The member grid.
#include "Classes/cluster/ClusterListView.h"

#include "Classes/cluster/ClusterList.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

// Shows a group's members as a grid of heads, four to a row, followed by an add cell and, for the
// creator of a group of three or more, a delete cell. ShowCluster() copies the group into _entries
// and InternalShow() builds the views, whose tags lead a touch back to its entry. Taps and long
// presses either switch delete mode or go out through the callbacks; the grid itself does not
// change the group. A head stored later arrives as a notification and replaces the picture in its
// cell.
ClusterListView::ClusterListView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(true);
    setBackgroundColor(Color::clear());
    m_observers.observe(ClusterNotifications::GridMemberHead, [this](const platform::Notification& n) {
        if (auto* member = n.objectAs<ClusterMember>())
            onMemberUpdate(*member);
    });
}

ClusterListView::~ClusterListView() = default;

bool ClusterListView::isOwn(const ClusterMember& member) const { return fixedString(member.username) == storedAccount(); }

void ClusterListView::Clear()
{
    // InternalShow() adds views without removing earlier ones, so this must run before each new
    // layout.
    for (auto& v : _deletes)
        v->removeFromSuperview();
    for (auto& v : _images)
        v->removeFromSuperview();
    for (auto& v : _labels)
        v->removeFromSuperview();
    _deletes.clear();
    _images.clear();
    _labels.clear();
    _entries.clear();
    _clusterInfo = ClusterInfo {};
    _deleteMode = false;
}

void ClusterListView::ShowCluster(uint32_t clusterId)
{
    Clear();
    auto group = ClusterList::shared().FindCluster(clusterId);
    if (!group) {
        // With no entries this lays out nothing and asks for a redraw, leaving the grid empty.
        InternalShow();
        return;
    }
    // A copy: later changes in the group list show up after another ShowCluster().
    _clusterInfo = *group;
    for (const auto& m : _clusterInfo.members)
        _entries.push_back({ 0, m });
    bool creator = fixedString(_clusterInfo.creator) == storedAccount();
    _entries.push_back({ kAddTag, {} });
    if (_clusterInfo.members.size() >= 3 && creator)
        _entries.push_back({ kDeleteTag, {} });
    InternalShow();
}

double ClusterListView::CalculateHeight(uint32_t clusterId)
{
    auto group = ClusterList::shared().FindCluster(clusterId);
    if (!group)
        return 20;
    // The creator counts two extra cells even below three members, where ShowCluster() adds one.
    // The height is the same: 2 members make 4 or 3 cells, one row either way.
    size_t n = group->members.size() + (fixedString(group->creator) == storedAccount() ? 2 : 1);
    // Seven members seen by someone else make 8 cells, two rows and 200 points; seen by the
    // creator they make 9 cells, three rows and 290.
    return 90.0 * std::ceil(double(n) / 4.0) + 20;
}

void ClusterListView::InternalShow()
{
    _deleteMode = false;
    double w = bounds().width();
    // For a width of 320 the column c is 75 and the margin d is 8.5, which centres a 58-point head
    // in its column. Entry 5 then lies at x = 10 + 75 + 8.5 = 93.5 and y = 10 + 90 + 8.5 + 1 =
    // 109.5.
    double c = std::floor((w - 20) / 4);
    double d = (c - 58) / 2;
    FriendList* roster = FriendList::shared();
    for (size_t i = 0; i < _entries.size(); ++i) {
        const Entry& e = _entries[i];
        double x = 10 + c * double(i % 4) + d;
        double y = 10 + 90 * double(i / 4) + d + 1;
        auto head = make<TouchedImageView>(Rect { x, y, 58, 58 });
        head->setDelegate(this);
        if (e.marker != 0) {
            head->setImage(Image::named(e.marker == kAddTag ? "cluster_member_add.png" : "cluster_member_del.png"));
            head->setTag(e.marker);
            addSubview(head);
            _images.push_back(head);
            continue;
        }
        head->EnableLongPress();
        // The tag is the index in _entries. Head and badge of a member share it, and user data 1
        // tells the badge apart when touched.
        head->setTag(int(i));
        head->setImage(clusterMemberHeadImage(e.member));
        Image flag = Image::named("cluster_member_del_flag.png");
        double bw = flag.isNull() ? 22 : flag.size().width, bh = flag.isNull() ? 22 : flag.size().height;
        // Shifted by a third of its size, the badge hangs over the head's top left corner; it is
        // added after the head so that it lies above it.
        auto badge = make<TouchedImageView>(Rect { x - bw / 3, y - bh / 3, bw, bh });
        badge->setImage(flag);
        badge->setTag(int(i));
        badge->setUserData(1);
        badge->setDelegate(this);
        badge->setHidden(true);
        addSubview(head);
        addSubview(badge);
        _deletes.push_back(badge);
        // 12 points wider than the head and moved 6 to the left, so the name is centred under it.
        auto label = make<Label>(Rect { x - 6, y + 63, 70, 15 });
        label->setBackgroundColor(Color::clear());
        label->setTextColor(Color::rgb(110, 110, 110));
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::boldSystemFont(12));
        FriendInfo* known = roster ? roster->FindFriendByPhoneNumber(e.member.username) : nullptr;
        std::string shown = known && !fixedText(known->showName).empty() ? fixedString(known->showName) : fixedString(e.member.name);
        label->setText(shown);
        addSubview(label);
        _labels.push_back(label);
        _images.push_back(head);
    }
    setNeedsDisplay();
}

void ClusterListView::showDelete(bool on)
{
    // There is one badge per member, so this refuses delete mode for groups of fewer than three.
    if (_deletes.size() < 3) {
        _deleteMode = false;
        return;
    }
    _deleteMode = on;
    for (auto& badge : _deletes) {
        size_t i = size_t(badge->tag());
        bool own = i < _entries.size() && isOwn(_entries[i].member);
        // The user's own badge stays hidden in delete mode, so the grid offers no way to remove
        // oneself.
        badge->setHidden(!on || own);
    }
    // The add and delete cells disappear during delete mode and come back when it ends.
    for (auto& image : _images) {
        if (image->tag() == kAddTag || image->tag() == kDeleteTag)
            image->setHidden(on);
    }
}

void ClusterListView::ResetImageHighLight()
{
    for (auto& image : _images)
        image->setHighlighted(false);
}

void ClusterListView::touchesEnded(const Touches& touches)
{
    View::touchesEnded(touches);
    // A touch that ends on the grid leaves delete mode.
    if (_deleteMode)
        showDelete(false);
}

void ClusterListView::onTouchedImageViewTouched(TouchedImageView& view)
{
    // The touch ended on the grid too: delete mode is over before the tap counts.
    if (_deleteMode)
        showDelete(false);
    // The view keeps its tag and user data when showDelete(false) hides the badges, so a tapped
    // badge is still recognised below.
    int tag = view.tag();
    if (tag == kAddTag) {
        if (onClusterMemberInvite)
            onClusterMemberInvite();
        return;
    }
    if (tag == kDeleteTag) {
        showDelete(true);
        return;
    }
    // The tag is checked against the entries before it is used as an index, and marker entries
    // hold no member.
    if (tag < 0 || size_t(tag) >= _entries.size() || _entries[size_t(tag)].marker != 0)
        return;
    const ClusterMember& member = _entries[size_t(tag)].member;
    if (view.userData() == 1) {
        if (onClusterMemberDelete)
            onClusterMemberDelete(fixedString(member.username));
        return;
    }
    bool own = isOwn(member);
    if (!own) {
        // A member missing from the roster gets a record with name and face address before
        // onOpenMember runs. If none can be made, the member is opened all the same.
        if (FriendList* roster = FriendList::shared(); roster && !roster->FindFriendByPhoneNumber(member.username)) {
            if (FriendInfo* stranger = roster->CreateFriend(member.username, true)) {
                setFixedText(stranger->showName, fixedText(member.name));
                setFixedText(stranger->faceUrl, fixedText(member.faceUrl));
            }
        }
    }
    if (onOpenMember)
        onOpenMember(member, own);
}

void ClusterListView::onTouchedImageViewLongPressed(TouchedImageView& view)
{
    if (view.tag() == kAddTag || view.tag() == kDeleteTag)
        return;
    bool creator = fixedString(_clusterInfo.creator) == storedAccount();
    // Two members and the add cell make 3 entries, three members with both markers make 5, so more
    // than 3 means at least three members, as showDelete() requires.
    if (_entries.size() > 3 && creator && !_deleteMode)
        showDelete(true);
}

void ClusterListView::onMemberUpdate(const ClusterMember& member)
{
    for (size_t i = 0; i < _entries.size(); ++i) {
        // Members are matched by user name, since the notification may concern a group that is not
        // on show; without a match nothing changes.
        if (_entries[i].marker != 0 || fixedText(_entries[i].member.username) != fixedText(member.username))
            continue;
        for (auto& image : _images) {
            if (image->tag() == int(i)) {
                Image head = clusterMemberHeadImage(member);
                image->setImage(TouchedImageView::grayscale(head, -1));
                image->setHighlightedImage(TouchedImageView::grayscale(head, 0));
            }
        }
        return;
    }
}

void ClusterListView::draw(GraphicsContext& context)
{
    Rect b = bounds();
    // CalculateHeight() gives 20 for an unknown group, and the 10-point inset on each side would
    // leave the background no height.
    if (b.height() <= 20)
        return;
    context.drawImage(Image::named("cluster_head_backgnd.png"), Rect { 10, 10, b.width() - 20, b.height() - 20 });
}

std::vector<std::string> ClusterListView::entries() const
{
    std::vector<std::string> out;
    for (const auto& e : _entries)
        out.push_back(e.marker == kAddTag ? "+" : e.marker == kDeleteTag ? "-" : fixedString(e.member.username));
    return out;
}

View* ClusterListView::headOf(const std::string& userName) const
{
    for (size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].marker == 0 && fixedText(_entries[i].member.username) == userName)
            for (auto& image : _images)
                if (image->tag() == int(i))
                    return image.get();
    return nullptr;
}

View* ClusterListView::badgeOf(const std::string& userName) const
{
    for (auto& badge : _deletes) {
        size_t i = size_t(badge->tag());
        if (i < _entries.size() && fixedText(_entries[i].member.username) == userName)
            return badge.get();
    }
    return nullptr;
}

}
