// One place to share the application to (a share row) and the rows of the
// share screen: a fixed default set, or the set the service's share
// configuration names, each kind registered with the sharing kit it needs;
// the rows that need an account binding; the new-item badges of the kinds.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <string>
#include <vector>

namespace murrex {

// The number by which the sharing kit knows a platform.
enum ShareTargetKind {
    ShareTargetQzone = 10,
    ShareTargetSina = 11,
    ShareTargetTencentWeibo = 12,
    ShareTargetWeixinFriend = 15,
    ShareTargetWeixinTimeline = 16,
    ShareTargetSms = 19,
    ShareTargetQQ = 20,
};

struct ShareObject {
    std::string img;   // the picture to share; its last path part names the cached copy
    std::string link;  // where the share points
    std::string msg;   // the share text
    std::string title;
    std::string shareName; // the row's name
    std::string sort;      // as sent; compared as an integer
    int snsType { 0 };     // ShareTargetKind

    // The built-in text, title and share page.
    static ShareObject initData();
    // Copies "img", "msg", "title" and "link" where they are texts.
    static void toShareObjFromDic(const platform::PlistValue& value, ShareObject& row);
    // "title=..&body=..&url=.." ("+" for blanks, percent escapes).
    static void toShareObjFromNSString(const std::string& text, ShareObject& row);
    // Archived: only the four texts.
    platform::PlistValue::Dictionary archive() const;
    static ShareObject unarchive(const platform::PlistValue::Dictionary& archived);
};

class ShareAdapter {
public:
    // The six default rows, registering the kits they need.
    std::vector<ShareObject> initArrayData();
    // The rows of a share configuration, sorted by their sort value.
    std::vector<ShareObject> dicToArray(const platform::PlistValue::Dictionary& configuration);
    // The rows without those that share with no account binding.
    static std::vector<ShareObject> arrayRemoveSNS(const std::vector<ShareObject>& rows);
    // Every share kind the rows offer is marked new, the others not.
    static void arraySaveShareType(const std::vector<ShareObject>& rows);
    // The badge key of a kind, empty for none.
    static std::string badgeKey(int snsType);
};

// The service's share page address ("index.php/share?id=4" on its web site).
std::string defaultSharePageAddress();

}
