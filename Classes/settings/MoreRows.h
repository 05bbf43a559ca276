// The rows of the More tab and of the two settings lists, by title: the
// titles are the rows' identity, so icon, new-item badge key, second label
// and tap action are all chosen by comparing the title. Plain data, so the
// row layouts are tested without any view.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

using RowSections = std::vector<std::vector<std::string>>;

inline constexpr const char* kHeadSectionTitle = "HeadSectionTitle";

// The More tab: section 0 is the head row; then the rows the show-me value
// (0 or -1 short form), the review accounts (always the short form) and
// bit 0 of the sex flag (clear: the points-exchange row) give.
RowSections moreHomeSections(int32_t showMe, bool reviewAccount, uint8_t sexFlag);
// The general settings' sign-out row, and its row of the address-book
// upload consent.
inline constexpr const char* kSignOutTitle = "退出登录";
inline constexpr const char* kUploadAddressBookTitle = "手机通讯录匹配";
// The general settings list: two sections of settings, then the sign-out
// row alone.
RowSections commenModifySections(int32_t showMe, bool reviewAccount);
// The about list: one section; only a show-me of 0 (or a review account)
// drops the rating row.
std::vector<std::string> aboutMurrexRows(int32_t showMe, bool reviewAccount);

struct MoreRowLook {
    const char* icon { nullptr };      // null: none
    const char* badgeKey { nullptr };  // new-item badge shown while this key is unseen
    const char* secondLabel { nullptr };
    double secondLabelWidth { 0 };
};

// The look of a More-tab row; every field null for an unknown title.
MoreRowLook moreRowLook(std::string_view title);
// The icon of a row of the settings lists; null for an unknown title.
const char* settingsRowIcon(std::string_view title);
// The rows of the settings lists that need the network before they act.
bool settingsRowNeedsNetwork(std::string_view title);

// Replaces the one title "免费获取Zorbit" with another; false when no row
// has it.
bool replaceMoreTitle(RowSections& sections, const std::string& title);

// The store page of the application's own id ("itms-apps" address).
std::string appStorePage(const std::string& appId);

}
