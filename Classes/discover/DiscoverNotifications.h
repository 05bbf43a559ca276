// The events between the discover tab's pager and its ranking pages, with
// the objects they carry (the user-info keys as field names).
#pragma once

#include "Classes/discover/RankEntities.h"

#include <optional>
#include <string>

namespace murrex {

// Posted by the tab bar when the discover tab is selected: reload the
// rankings.
inline constexpr const char* kForceReloadFindMenuData = "ForceReloadFindMenuDataNotification";
// Pager → the page of FilterRankId: reload with FilterParameterDic.
inline constexpr const char* kFilterParameterChange = "FilterParameterChangeNotification";
// Pager → the page of FilterRankId: the online / invisible switch changed.
inline constexpr const char* kSwitchUserOnLineStateSuccess = "SwitchUserOnLineStateSuccessNotification";

struct FilterParameterChange {
    std::string FilterRankId;
    std::optional<FilterParameters> FilterParameterDic;
};

struct SwitchUserOnLineState {
    std::string FilterRankId;
};

}
