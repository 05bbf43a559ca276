// The new-feature marks: one flag per feature key in "NewIconPath/newIcon.plist"
// under Documents. True means the user has seen the feature (no mark); false
// or missing means it is new. Screens read a flag when they draw the row or
// button and set it when the feature is used. Some flags are reset once per
// local calendar day (initDateNew, run at start and on every return to the
// foreground), and "share"/"gamelist" feed the new mark of the discover tab.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <filesystem>
#include <optional>
#include <string>

namespace murrex {

// Posted (no object) whenever the flags change what the More tab and the
// about list mark.
inline constexpr const char* kRefreshFeedBackStatus = "refreshFeedBackStatus";

class MurrexNewIconOperate {
public:
    // A store on `path`, checked for the given application build (see
    // buildCheck). The run's store is sharedMurrexNewIconOperate().
    MurrexNewIconOperate(std::filesystem::path path, const std::string& build);
    MurrexNewIconOperate(const MurrexNewIconOperate&) = delete;
    MurrexNewIconOperate& operator=(const MurrexNewIconOperate&) = delete;

    // The store of the run under Documents, built (and checked) on first use.
    // Main thread only.
    static MurrexNewIconOperate& sharedMurrexNewIconOperate();

    bool getDictValueForKey(const std::string& key) const;
    // Stores a flag, marks "share" seen once every share type is, clears the
    // discover tab's mark when "share" and "gamelist" are both seen, saves.
    void setDictValue(bool value, const std::string& key);
    // Memory only; the caller saves with wrietNewIconData.
    void setDictSignValue(platform::PlistValue value, const std::string& key);
    void setAllShareType();
    bool wrietNewIconData() const;
    // The file's dictionary, or an empty one when missing or unreadable.
    platform::PlistValue::Dictionary readNewIconDict() const;
    void setIconDataDict();
    // The daily check (see the file comment).
    void initDateNew();

    const std::filesystem::path& iconDataPath() const { return m_iconDataPath; }
    const platform::PlistValue::Dictionary& dictionary() const { return m_theNewIconDict; }

private:
    void buildCheck(const std::string& build);
    void showTabNew(bool on);

    platform::PlistValue::Dictionary m_theNewIconDict;
    std::filesystem::path m_iconDataPath;
    // What the file holds as far as this run knows: what it was read with
    // or last written with; none for a missing or unreadable file or after
    // a write that failed.
    mutable std::optional<platform::PlistValue::Dictionary> m_written;
};

}
