// The grid of member heads at the top of the group info screen: a head and
// a name for every member, then the add button and, for the creator of a
// group of three or more, the delete button. A long press on a head or the
// delete button puts the grid into delete mode, where a badge on every
// other member's head asks the owner to remove that member; a tap on a
// head opens that member's profile.
//
// The grid works on its own copy of the group, taken each time a group is
// shown; the owner builds a new grid whenever the group changes.
#pragma once

#include "Classes/cluster/ClusterInfo.h"
#include "Classes/widgets/TouchedImageView.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class ClusterListView : public platform::ui::View, public TouchedImageViewDelegate {
public:
    static constexpr int kAddTag = 10001;
    static constexpr int kDeleteTag = 10002;

    explicit ClusterListView(platform::ui::Rect frame);
    ~ClusterListView() override;
    const char* className() const override { return "ClusterListView"; }

    // Clears the grid, copies the group from the group list and lays it out
    // (an empty grid for a group the list does not hold).
    void ShowCluster(uint32_t clusterId);
    // The height the grid needs for a group of the group list (20 points
    // for one it does not hold).
    static double CalculateHeight(uint32_t clusterId);
    void showDelete(bool on);
    void ResetImageHighLight();
    void Clear();

    bool deleteMode() const { return _deleteMode; }
    const ClusterInfo& shownCluster() const { return _clusterInfo; }
    // The grid's entries in order: member user names, then "+" and "-" for the buttons.
    std::vector<std::string> entries() const;
    platform::ui::View* headOf(const std::string& userName) const;
    platform::ui::View* badgeOf(const std::string& userName) const;

    // Outward calls (the owner).
    std::function<void()> onClusterMemberInvite;
    std::function<void(const std::string& userName)> onClusterMemberDelete;
    // A member's head was tapped (own: the user's own head).
    std::function<void(const ClusterMember& member, bool own)> onOpenMember;

    void onTouchedImageViewTouched(TouchedImageView& view) override;
    void onTouchedImageViewLongPressed(TouchedImageView& view) override;
    void touchesEnded(const platform::ui::Touches& touches) override;
    void draw(platform::ui::GraphicsContext& context) override;

private:
    struct Entry {
        int marker { 0 }; // 0: a member; kAddTag or kDeleteTag: a button
        ClusterMember member;
    };
    void InternalShow();
    void onMemberUpdate(const ClusterMember& member);
    bool isOwn(const ClusterMember& member) const;

    ClusterInfo _clusterInfo;
    std::vector<Entry> _entries;
    std::vector<platform::ui::Ref<TouchedImageView>> _images;
    std::vector<platform::ui::Ref<TouchedImageView>> _deletes;
    std::vector<platform::ui::Ref<platform::ui::Label>> _labels;
    bool _deleteMode { false };
    platform::ObserverScope m_observers;
};

}
