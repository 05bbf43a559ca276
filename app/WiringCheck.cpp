/*
 * Checks, at run time, that the hooks, callbacks, optional methods and screens the sources declare
 * or ask for are really filled, and reports those that are not. runningWiring gathers the facts,
 * joining the generated scan tables with the live objects reached from a started session.
 * compareWiring turns these facts and the waiting list into a report without touching the live
 * objects itself, except through the registered function it is handed. printWiringReport writes
 * that report out and gives the exit status. The live singletons are read as they stand, so
 * gathering has to come after start-up has installed the hooks.
 */
#include "app/WiringCheck.h"

#include "app/HeadlessSession.h"
#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/calls/control/SoundPlay.h"
#include "Classes/chat/input/ChatInputHooks.h"
#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/ConversationHooks.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/chat/screens/TalkViewHooks.h"
#include "Classes/commerce/CommerceScreens.h"
#include "Classes/discover/DiscoverHooks.h"
#include "Classes/discover/MSLocationManager.h"
#include "Classes/discover/RankListModule.h"
#include "Classes/friends/FriendsHooks.h"
#include "Classes/games/gifts/GiftsHooks.h"
#include "Classes/games/gifts/TalkViewGifts.h"
#include "Classes/games/trueheart/TrueHeartCallStage.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/profile/ProfileHooks.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/root/MurrexAppDelegate.h"
#include "Classes/root/MurrexViewController.h"
#include "Classes/root/ScreenCatalogue.h"
#include "Classes/root/TabController.h"
#include "Classes/widgets/WidgetHooks.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/WebView.h"

#include "WiringFields.h" // generated from Classes/ by murrex_wiring_scan

#include <algorithm>
#include <set>

namespace murrex::app {

namespace {

using Unset = std::optional<std::vector<std::string>>;

// Keeps two cases apart: a null pointer gives nullopt, meaning no instance exists, while an
// instance with all its hooks filled gives an empty list. compareWiring reports the first as a
// finding for the whole struct and the second as fully set.
template <class T>
Unset unsetOf(const T* hooks)
{
    if (!hooks)
        return std::nullopt;
    return wiring::unsetFields(*hooks);
}

// Where each hook struct of the run lives. A struct the sources declare and
// this table does not reach fails the check, so a new one is added here.
std::map<std::string, Unset> liveHookStructs(const HeadlessSession& session)
{
    // Either shared object can be null, so each use below is guarded and passes nullptr on to
    // unsetOf. The IM protocol is reached through the root controller, so without a root its
    // services count as not reached too.
    auto* root = MurrexViewController::shared();
    auto* delegate = MurrexAppDelegate::shared();
    const IMProtocol* im = root ? root->launchServices().imProtocol : nullptr;
    // The ranking data's access layers all take the standard environment.
    static const RankListModuleDAO::Environment discoverEnvironment = RankListModuleDAO::Environment::standard();
    // Every payment runner of the screens takes this environment.
    static const PaymentMethodBundle::Environment payments = paymentEnvironment(root);
    // Function statics are built on the first call and reused afterwards. The first call therefore
    // fixes which root controller the payment rows describe, and a later call with another root
    // does not rebuild them.
    static const PaymentOrderServices orders = paymentOrderServices(root);
    return {
        { "RootHooks", unsetOf(&session.rootHooks()) },
        { "MurrexAppDelegate::Services", unsetOf(delegate ? &delegate->services() : nullptr) },
        { "MurrexViewController::Services", unsetOf(root ? &root->launchServices() : nullptr) },
        { "ImServices", unsetOf(im ? &im->services() : nullptr) },
        { "WidgetHooks", unsetOf(&widgetHooks()) },
        { "BubbleHooks", unsetOf(&bubbleHooks()) },
        { "ConversationHooks", unsetOf(&conversationHooks()) },
        { "TalkViewHooks", unsetOf(&talkViewHooks()) },
        { "SMSScreensHooks", unsetOf(&smsScreensHooks()) },
        { "ChatMediaHooks", unsetOf(&chatMediaHooks()) },
        { "ChatInputHooks", unsetOf(&chatInputHooks()) },
        { "CallHooks", unsetOf(&calls::callHooks()) },
        { "SoundPlayHooks", unsetOf(&calls::SoundPlay::sharedInstance().hooks()) },
        { "CallGameHooks", unsetOf(&calls::callGameHooks()) },
        { "CallCompanionHooks", unsetOf(&calls::callCompanionHooks()) },
        { "CallScreenEnvironment", unsetOf(&calls::callScreenEnvironment()) },
        { "TrueHeartEnvironment", unsetOf(&trueHeartEnvironment()) },
        { "DialHooks", unsetOf(&dialHooks()) },
        { "DialDirectory", unsetOf(&dialDirectory()) },
        { "DialPadHooks", unsetOf(&dialPadHooks()) },
        { "ContactsHooks", unsetOf(ContactsList::shared() ? &ContactsList::shared()->hooks() : nullptr) },
        { "MurrexContactOperate::Hooks", unsetOf(MurrexContactOperate::shared() ? &MurrexContactOperate::shared()->hooks() : nullptr) },
        { "FriendsHooks", unsetOf(&friendsHooks()) },
        { "AccountHooks", unsetOf(&accountHooks()) },
        { "ProfileHooks", unsetOf(&profileHooks()) },
        { "TalkViewGifts::Environment", unsetOf(&games::TalkViewGifts::shared().environment()) },
        { "GiftsHooks", unsetOf(&games::giftsHooks()) },
        { "MSLocationManager::Services", unsetOf(&MSLocationManager::sharedInstance().services()) },
        { "RankListModuleDAO::Environment", unsetOf(&discoverEnvironment) },
        { "PaymentMethodBundle::Environment", unsetOf(&payments) },
        { "PaymentOrderServices", unsetOf(&orders) },
        { "DiscoverHooks", unsetOf(&discoverHooks()) },
        { "SettingsHooks", unsetOf(&settingsHooks()) },
    };
}

// Finds the first waiting entry that names the hook itself or, when wholeStruct is given, its
// struct as a whole: "WidgetHooks.*" covers each unset field of WidgetHooks. Callers with no
// struct to fall back on pass an empty wholeStruct. The result points into the waiting vector, so
// it must not outlive it; null means nobody is waiting for this name.
const WaitingEntry* waitingFor(const std::vector<WaitingEntry>& waiting, std::string_view name, std::string_view wholeStruct)
{
    for (const auto& entry : waiting)
        for (auto n : entry.names)
            if (n == name || (!wholeStruct.empty() && n == wholeStruct))
                return &entry;
    return nullptr;
}

// One kind of hook that is filled, or left empty on purpose: each is
// listed with how it is filled; an empty one off the purpose list is a
// finding, and a name on that list that is filled by now, or gone, is stale.
template <class Value>
void compareFilled(const std::vector<std::pair<std::string, Value>>& hooks, const std::vector<std::string>& onPurpose,
    const std::function<std::string(const Value&)>& filledAs, const char* kind, const char* purpose, const char* emptyDetail,
    const std::vector<WaitingEntry>& waiting, WiringReport& report, std::set<std::string, std::less<>>& found)
{
    // The purpose list is checked in its own pass, because a name that is gone from hooks would
    // never come up in the loop below.
    for (const auto& name : onPurpose) {
        auto hook = std::ranges::find(hooks, name, &std::pair<std::string, Value>::first);
        if (hook == hooks.end() || !filledAs(hook->second).empty())
            report.stale.push_back(name + " (" + purpose + ")");
    }
    // filledAs returns text for a filled hook and an empty string for an unfilled one; that
    // emptiness is the whole test. With "a" set, "b" empty and on the purpose list, and "c" empty
    // and unlisted, "a" and "b" go to listed and "c" becomes a finding.
    for (const auto& [name, value] : hooks) {
        const std::string how = filledAs(value);
        const bool excused = how.empty() && std::ranges::find(onPurpose, name) != onPurpose.end();
        if (!how.empty() || excused) {
            report.listed.push_back(std::string(kind) + " \"" + name + "\" " + (excused ? std::string(purpose) : how));
            continue;
        }
        const WaitingEntry* entry = waitingFor(waiting, name, {});
        report.hooks.push_back({ name, emptyDetail, entry ? std::string(entry->subsystem) : "" });
        // Entered for findings only. A waiting entry for a hook that is filled, or excused by the
        // purpose list, is thus missing from found and ends up stale.
        found.insert(name);
    }
}

}

// Findings that wait for a named subsystem are tolerated, but one without a subsystem fails the
// check. Stale entries and timer members fail it outright, since neither can be excused by the
// waiting list.
bool WiringReport::ok() const
{
    if (!stale.empty() || !timers.empty())
        return false;
    for (const auto* list : { &hooks, &screens })
        for (const auto& f : *list)
            if (f.waitingFor.empty())
                return false;
    return true;
}

// Builds the report one kind at a time: struct hooks, static hooks, callbacks, optional methods,
// screens, timers. Each step but the timers adds its unfilled names to found, which the last loop
// compares with the waiting list, so that loop has to stay at the end.
WiringReport compareWiring(const WiringInputs& inputs, const std::vector<WaitingEntry>& waiting)
{
    WiringReport report;
    std::set<std::string, std::less<>> found;
    for (const auto& [name, fields] : inputs.declared) {
        const std::string wholeStruct = name + ".*";
        auto live = inputs.unset.find(name);
        // A struct absent from the live table and one whose instance was null are treated alike.
        // Just an entry for "Name.*" covers this case: one naming a single field does not match,
        // and is reported stale as well, because no field names are added to found here.
        if (live == inputs.unset.end() || !live->second) {
            const WaitingEntry* entry = waitingFor(waiting, wholeStruct, {});
            report.hooks.push_back({ wholeStruct, "no instance of it was reached after start-up", entry ? std::string(entry->subsystem) : "" });
            found.insert(wholeStruct);
            continue;
        }
        // With fields a and b of struct S and only b unset, S.b becomes a finding, S.a is listed
        // as set, and both "S.b" and "S.*" enter found. A whole-struct entry so stays valid until
        // the last field is filled.
        bool any = false;
        for (const auto& field : *live->second) {
            const std::string full = name + "." + field;
            const WaitingEntry* entry = waitingFor(waiting, full, wholeStruct);
            report.hooks.push_back({ full, {}, entry ? std::string(entry->subsystem) : "" });
            found.insert(full);
            any = true;
        }
        if (any)
            found.insert(wholeStruct);
        for (const auto& field : fields)
            if (std::ranges::find(*live->second, field) == live->second->end())
                report.listed.push_back("hook \"" + name + "." + field + "\" set");
    }

    // Static hooks carry just a flag, so the lambda maps false to the empty string that
    // compareFilled reads as unfilled.
    compareFilled<bool>(inputs.staticHooks, inputs.defaulted, [](const bool& set) { return set ? std::string("set") : std::string(); }, "hook",
        "left empty on purpose", "filled through a static function, and nothing fills it", waiting, report, found);
    // A callback on each object: its key names the object without its
    // line ("FriendsView.showMessage of Classes/cluster/ClusterInviteView.cpp
    // _friendsView"), so that the purpose list survives edits above it.
    std::vector<std::pair<std::string, std::string>> callbacks;
    // Both maps share the keys built below: callbackNames leads back to the class-wide name,
    // objects to the full place with its line. When two objects share a key, the later one
    // overwrites the place that is printed.
    std::map<std::string, std::string> callbackNames, objects;
    for (const auto& c : inputs.callbacks) {
        std::string key = c.name;
        if (!c.object.empty()) {
            const size_t colon = c.object.find(':');
            const size_t space = c.object.find(' ');
            key += " of " + c.object.substr(0, colon) + (space == std::string::npos ? "" : c.object.substr(space));
        }
        callbackNames[key] = c.name;
        objects[key] = c.object;
        // Two objects under one name in one file are judged together.
        auto same = std::ranges::find(callbacks, key, &std::pair<std::string, std::string>::first);
        // The first object's place is kept while all objects under the key are set. One unset
        // object clears it, and nothing fills it again, so a set object cannot hide an unset one
        // whichever comes first.
        if (same == callbacks.end())
            callbacks.emplace_back(key, c.installedAt);
        else if (c.installedAt.empty())
            same->second.clear();
    }
    // A class-wide entry stands for each of its objects left unset.
    std::vector<std::string> defaultedCallbacks;
    // Expands a class-wide name into the keys compareFilled compares by. Objects whose callback is
    // set are left out, since on the purpose list they would be called stale.
    for (const auto& name : inputs.defaultedCallbacks) {
        bool any = false;
        for (const auto& [key, where] : callbacks)
            if (key != name && callbackNames[key] == name && where.empty()) {
                defaultedCallbacks.push_back(key);
                any = true;
            }
        // A name that matched no unset object is passed through unchanged. It may be a full key or
        // a callback without an object; if it is neither, or is filled by now, compareFilled
        // reports it as stale.
        if (!any)
            defaultedCallbacks.push_back(name);
    }
    compareFilled<std::string>(callbacks, defaultedCallbacks,
        [](const std::string& where) { return where.empty() ? where : "set at " + where; }, "callback", "left empty on purpose",
        "a callback that no code of the app sets on this object", waiting, report, found);
    // Replaces the general detail with the exact place, line number included. This has to follow
    // compareFilled, which needs the keys without lines to match the purpose and waiting lists.
    for (auto& finding : report.hooks)
        if (auto object = objects.find(finding.name); object != objects.end())
            finding.detail = object->second.empty() ? "a callback of a class that no code of the app makes"
                                                    : "no code of the app sets it on the object made at " + object->second;
    // The closing quote and space are part of the prefix, so a key that merely begins another key
    // does not match. The place is inserted right after the quoted key, ahead of how the callback
    // was filled.
    for (auto& line : report.listed)
        for (const auto& [key, object] : objects)
            if (!object.empty() && line.starts_with("callback \"" + key + "\" "))
                line.insert(std::string("callback \"" + key + "\"").size(), " (made at " + object + ")");

    // A method is judged per host, under the name "method in host", so one host overriding it does
    // not cover another that leaves the default.
    std::vector<std::pair<std::string, bool>> methods;
    for (const auto& m : inputs.optionalMethods)
        methods.emplace_back(m.host.empty() ? m.name : m.name + " in " + m.host, m.overridden);
    // Follows the same scheme as the class-wide callbacks: a bare method name stands for each host
    // that does not override it, and a name that expands to nothing goes through as it is, to be
    // matched whole or found stale.
    std::vector<std::string> unoverridden;
    for (const auto& name : inputs.unoverridden) {
        bool any = false;
        for (const auto& m : inputs.optionalMethods)
            if (m.name == name && !m.host.empty() && !m.overridden) {
                unoverridden.push_back(m.name + " in " + m.host);
                any = true;
            }
        if (!any)
            unoverridden.push_back(name);
    }
    compareFilled<bool>(methods, unoverridden, [](const bool& overridden) { return overridden ? std::string("overridden") : std::string(); },
        "optional method", "left to its default on purpose", "an optional method that this host does not override: its default does nothing",
        waiting, report, found);

    // Gives one finding per missing screen, however often it is asked for: the first request
    // creates it and later ones add their place, as in "asked for at A, B". This keeps the count
    // of faults to screens, not requests.
    std::set<std::string, std::less<>> reported;
    // Without a registered function, no name counts as registered and each screen asked for is
    // reported. Registered names skip found, so a waiting entry for one of them turns stale.
    for (const auto& [name, where] : inputs.asked) {
        if (inputs.registered && inputs.registered(name))
            continue;
        found.insert(name);
        if (!reported.insert(name).second) {
            for (auto& f : report.screens)
                if (f.name == name)
                    f.detail += ", " + where;
            continue;
        }
        const WaitingEntry* entry = waitingFor(waiting, name, {});
        report.screens.push_back({ name, "asked for at " + where, entry ? std::string(entry->subsystem) : "" });
    }

    // The subsystem is left empty and the waiting list is not consulted, as a timer that outlives
    // its owner is not something a later subsystem would resolve.
    for (const auto& [member, where] : inputs.timerMembers)
        report.timers.push_back({ member,
            "at " + where + " holds a platform::Timer, which runs on when its owner goes: make the member a platform::ScopedTimer", "" });

    // Names are checked one by one, so an entry with three names of which one is wired by now
    // gives one stale line, while the other two still excuse their findings.
    for (const auto& entry : waiting)
        for (auto n : entry.names)
            if (!found.contains(n))
                report.stale.push_back(std::string(n) + " (" + std::string(entry.subsystem) + ")");
    return report;
}

// Takes the facts compareWiring needs from three sources: the generated scan tables, the live
// objects, and the purpose lists. The result keeps a pointer to the session's registry, so it must
// not be used after the session is gone.
WiringInputs runningWiring(const HeadlessSession& session)
{
    WiringInputs inputs;
    for (const auto& s : wiring::hookStructs())
        inputs.declared[s.name] = std::vector<std::string>(s.fields.begin(), s.fields.end());
    // The loop keeps the returned temporary map alive, so its values can be moved out. The keys of
    // a map are const and are copied.
    for (auto& [name, unset] : liveHookStructs(session))
        inputs.unset[name] = std::move(unset);
    // isSet is called here, so the result is a snapshot: a hook filled afterwards still shows as
    // empty.
    for (const auto& h : wiring::staticHooks())
        inputs.staticHooks.emplace_back(h.name, h.isSet());
    // The hooks of platform/ that start-up fills: the scanner reads only
    // Classes/ and app/, so each is named here with whether it is set.
    inputs.staticHooks.emplace_back("WebView::setResourceFetcher", platform::ui::WebView::hasResourceFetcher());
    inputs.staticHooks.emplace_back("WebView::setRedirectRule", platform::ui::WebView::hasRedirectRule());
    inputs.staticHooks.emplace_back("WebView::setLoadFailureText", platform::ui::WebView::hasLoadFailureText());
    inputs.staticHooks.emplace_back("HttpClient::setRedirectRule", platform::HttpClient::hasRedirectRule());
    inputs.defaulted = defaultedStaticHooks();
    for (const auto& c : wiring::callbacks())
        inputs.callbacks.push_back({ c.name, c.object, c.installedAt });
    inputs.defaultedCallbacks = defaultedCallbacks();
    for (const auto& m : wiring::optionalMethods())
        inputs.optionalMethods.push_back({ m.name, m.host, m.overridden });
    inputs.unoverridden = unoverriddenMethods();
    for (const auto& a : wiring::askedScreens())
        inputs.asked.emplace_back(a.name, a.where);
    for (const auto& t : wiring::timerMembers())
        inputs.timerMembers.emplace_back(t.name, t.where);
    // Screens named in data are added to those the scan found in code, each with a label in place
    // of a source position. A name from several sources is merged into one finding later.
    for (const auto& row : ScreenCatalogue::rows())
        inputs.asked.emplace_back(row.show, "the screen catalogue");
    for (const auto& name : TabController::rootScreenNames())
        inputs.asked.emplace_back(name, "the tab bar");
    const ScreenRegistry* registry = &session.registry();
    // The registry is captured as a pointer and asked when compareWiring runs, unlike the
    // snapshots above. Names that the root controller operates itself count as registered although
    // the registry need not hold them.
    inputs.registered = [registry](std::string_view name) {
        return registry->contains(name) || MurrexViewController::operatesItself(name);
    };
    return inputs;
}

// Returns 0 when the report is ok and 1 otherwise, so the result can serve as an exit status.
// Stale entries and timer members lead to 1 even when the count of unwired names is zero.
int printWiringReport(const WiringReport& report, std::FILE* out)
{
    size_t faults = 0, waiting = 0;
    // Prints one finding and counts it in the same step, so the totals in the summary are right
    // only after both loops over hooks and screens have run.
    auto line = [&](const char* kind, const WiringFinding& f) {
        if (f.waitingFor.empty())
            ++faults;
        else
            ++waiting;
        // The strings joined here are temporaries that live until the end of the full expression,
        // which is long enough for fprintf to read them. Storing one of these c_str pointers for
        // later use would leave it dangling.
        std::fprintf(out, "%s \"%s\"%s%s%s\n", kind, f.name.c_str(), f.detail.empty() ? "" : (" " + f.detail).c_str(),
            f.waitingFor.empty() ? "  <- NOT WIRED" : "  (waits for ", f.waitingFor.empty() ? "" : (f.waitingFor + ")").c_str());
    };
    for (const auto& l : report.listed)
        std::fprintf(out, "%s\n", l.c_str());
    for (const auto& f : report.hooks)
        line("unset hook", f);
    for (const auto& f : report.screens)
        line("unregistered screen", f);
    for (const auto& s : report.stale)
        std::fprintf(out, "waiting list entry that is wired by now (remove it): %s\n", s.c_str());
    for (const auto& t : report.timers)
        std::fprintf(out, "timer member \"%s\" %s  <- OUTLIVES ITS OWNER\n", t.name.c_str(), t.detail.c_str());
    // The first number leaves screens out, while the next two include them. With 10 listed lines,
    // 3 unset hooks of which 1 waits, and 1 unregistered screen that waits for nothing, it prints
    // 13 listed, 3 not wired and 1 waiting.
    std::fprintf(out, "wiring: %zu hooks listed, %zu not wired, %zu waiting for subsystems to come, %zu stale waiting entries, %zu timer members that outlive their owners\n",
        report.listed.size() + report.hooks.size(), faults, waiting, report.stale.size(), report.timers.size());
    return report.ok() ? 0 : 1;
}

}
