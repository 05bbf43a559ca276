/*
 * Checks one statement about the service's state, written as "KIND:...:EXPECTED". expectState()
 * splits it at the colons, picks the branch for the kind, and asks the store or the web API's
 * parts for the value actually held. That value is turned into text, and verdict() compares it
 * with the last field. A wrong number of fields or an unknown kind gives an error that shows the
 * expected form.
 */
#include "testing/service/StateChecks.h"

#include "testing/service/AccountStore.h"
#include "testing/service/Albums.h"
#include "testing/service/Clusters.h"
#include "testing/service/Friendships.h"
#include "testing/service/HeadImageEndpoints.h"
#include "testing/service/SettingsEndpoints.h"
#include "testing/service/WebApi.h"
#include "testing/service/WebApiCatalogue.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace murrex::testing {

namespace {

// Keeps empty fields, so n marks always give n + 1 fields: "remark:A:B:" has four, the last one
// empty. The result has at least one field even for an empty value, which is what lets
// expectState() take front().
std::vector<std::string> fieldsOf(const std::string& value, char mark)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t at = value.find(mark, start);
        fields.push_back(value.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return fields;
        start = at + 1;
    }
}

// Plain text comparison, so an expected "Yes" does not match a held "yes".
SaysAnswer verdict(const std::string& what, const std::string& expected, const std::string& held)
{
    if (expected == held)
        return { SaysAnswer::Kind::Ok, what + ": " + held };
    return { SaysAnswer::Kind::Error, what + ": expected " + expected + ", the service holds " + held };
}

std::string yesNo(bool value) { return value ? "yes" : "no"; }

}

SaysAnswer expectState(const std::string& value, WebApi& web, AccountStore& store)
{
    const std::vector<std::string> f = fieldsOf(value, ':');
    const std::string& kind = f.front();
    // Builds the answer for a malformed statement; each branch checks its field count first,
    // before it indexes into f.
    auto wrong = [&](const char* form) { return SaysAnswer { SaysAnswer::Kind::Error, std::string("--expect ") + form }; };
    Friendships& friendships = web.friendships();
    if (kind == "friends" || kind == "shields" || kind == "blocks") {
        if (f.size() != 4)
            return wrong("friends|shields|blocks:A:B:yes|no");
        bool held = kind == "friends" ? friendships.areFriends(f[1], f[2])
            : kind == "shields"       ? friendships.shields(f[1], f[2])
                                      : friendships.blocks(f[1], f[2]);
        return verdict(value, f[3], yesNo(held));
    }
    if (kind == "remark") {
        // The text itself cannot contain a colon, since that would make a fifth field and be
        // refused here. The same goes for group names, nicknames and signatures.
        if (f.size() != 4)
            return wrong("remark:A:B:TEXT");
        return verdict(value, f[3], friendships.remark(f[1], f[2]));
    }
    if (kind == "member") {
        if (f.size() != 4)
            return wrong("member:GROUP:ACCOUNT:yes|no");
        auto members = web.clusters().members(f[1]);
        // A group that does not exist counts as "no" here, unlike "muted" below, which reports it
        // as "(no group)".
        bool held = members && std::find(members->begin(), members->end(), f[2]) != members->end();
        return verdict(value, f[3], yesNo(held));
    }
    if (kind == "group") {
        if (f.size() != 3)
            return wrong("group:GROUP:NAME");
        // Text that is not a number converts to 0 and is looked up as group 0.
        auto name = web.clusters().name(uint32_t(std::strtoul(f[1].c_str(), nullptr, 10)));
        return verdict(value, f[2], name.value_or("(no group)"));
    }
    if (kind == "album") {
        if (f.size() != 3)
            return wrong("album:A:D1|D2|...");
        std::string held;
        // Descriptions are joined in the order albumOf() gives them, so two photos "a" and "b"
        // must be expected as "a|b", and an empty album as nothing after the last colon.
        for (const Albums::Photo& photo : web.albums().albumOf(f[1]))
            held += (held.empty() ? "" : "|") + photo.description;
        return verdict(value, f[2], held);
    }
    if (kind == "head") {
        if (f.size() != 3)
            return wrong("head:A:yes|no");
        return verdict(value, f[2], yesNo(web.headImages().headImageOf(f[1]).has_value()));
    }
    if (kind == "nickname") {
        if (f.size() != 3)
            return wrong("nickname:A:TEXT");
        auto account = store.find(f[1]);
        // The placeholder takes part in the comparison, so a test can expect "(no account)" to
        // state that an account is absent.
        return verdict(value, f[2], account ? account->nickname : std::string("(no account)"));
    }
    if (kind == "sign" || kind == "sex") {
        if (f.size() != 3)
            return wrong("sign:A:TEXT|sex:A:male|female");
        auto account = store.find(f[1]);
        // The missing account is tested first, as the later choices read through it. A nonzero sex
        // is male.
        std::string held = !account ? std::string("(no account)") : kind == "sign" ? account->signature : account->sex ? "male" : "female";
        return verdict(value, f[2], held);
    }
    if (kind == "hidden") {
        if (f.size() != 3)
            return wrong("hidden:A:yes|no");
        return verdict(value, f[2], yesNo(web.catalogue().hiddenInScenes(f[1])));
    }
    if (kind == "ads") {
        if (f.size() != 3)
            return wrong("ads:A:receive|refuse|unset");
        auto flag = web.settings().receiveFlag(f[1]);
        // The first test asks whether the flag was ever set, the second reads its value, so a
        // stored 0 is "refuse" and not "unset".
        return verdict(value, f[2], !flag ? "unset" : *flag ? "receive" : "refuse");
    }
    if (kind == "display") {
        if (f.size() != 3)
            return wrong("display:A:show|hide");
        return verdict(value, f[2], web.catalogue().numberShown(f[1]) ? "show" : "hide");
    }
    if (kind == "upload") {
        if (f.size() != 3)
            return wrong("upload:A:on|off|unset");
        auto setting = web.catalogue().uploadSetting(f[1]);
        // Any stored setting other than "1" counts as off.
        return verdict(value, f[2], !setting ? "unset" : *setting == "1" ? "on" : "off");
    }
    if (kind == "muted") {
        if (f.size() != 4)
            return wrong("muted:GROUP:A:yes|no");
        auto muted = web.clusters().muted(uint32_t(std::strtoul(f[1].c_str(), nullptr, 10)), f[2]);
        // muted() gives an optional yes or no; the empty one is reported as a missing group.
        return verdict(value, f[3], !muted ? "(no group)" : yesNo(*muted));
    }
    if (kind == "background") {
        if (f.size() != 4)
            return wrong("background:A:ID:yes|no");
        // Asks about purchases, not access: a free background such as 101 is never recorded as
        // bought, so it is "no" even for an account that uses it.
        return verdict(value, f[3], yesNo(web.settings().bought(f[1], std::atoi(f[2].c_str()))));
    }
    // A new kind needs its name added to this text as well as a branch above.
    return wrong("KIND:... with KIND friends, shields, blocks, remark, member, group, album, head, nickname, sign, sex, hidden, ads, display, upload, muted or background");
}

}
