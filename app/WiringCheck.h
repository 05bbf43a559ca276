// The wiring check (`murrex --check-wiring`): after the real start-up, it
// lists every hook of the app (the fields of the hook structs, the hooks
// filled through static setters and accessors, the callbacks a class
// leaves for its owner to set, and the optional methods of interfaces,
// whose default does nothing) and finds every hook field that nothing
// installed, every hook filled through a static setter or accessor that is
// still empty, every callback that no code of the app sets, every optional
// method that no class overrides, and every screen name that some
// code asks the router for (its `show("...")` literals in Classes/ and app/,
// found in the sources when the program is built, the root's screen
// catalogue and the tab bar's roots and pages) that no subsystem
// registered. Whatever is found must be on the waiting list
// (app/WaitingList.cpp), which names the subsystem still to come for each
// entry; anything else, and any waiting entry that is wired by now, fails
// the check.
//
// It also fails every data member of Classes/ and app/ whose type holds a
// platform::Timer (found in the sources with its file and line): that
// handle leaves its timer running when the member goes, so a callback
// reaching the owner runs on a freed object. No waiting entry excuses one;
// the member is made a platform::ScopedTimer.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::app {

class HeadlessSession;

// What a subsystem still to come will wire: hook fields as
// "Struct.field" ("Struct.*" for all of a struct's fields) and screen names
// as they are asked for.
struct WaitingEntry {
    std::string_view subsystem;
    std::vector<std::string_view> names;
};

const std::vector<WaitingEntry>& waitingList();
// The static setters whose empty state is the real behaviour.
const std::vector<std::string>& defaultedStaticHooks();
// The callbacks whose empty state is the real behaviour (tests set them),
// and those of views no screen makes: "Class.field" for every object of
// the class, "Class.field of FILE NAME" for one object.
const std::vector<std::string>& defaultedCallbacks();
// The optional methods that hosts leave to their default on purpose:
// "Interface::method" for every host, "Interface::method in Host" for one.
const std::vector<std::string>& unoverriddenMethods();

// One callback on one object the app makes of its class.
struct ObjectCallback {
    std::string name;        // "FriendsView.showMessage"
    std::string object;      // "Classes/cluster/ClusterInviteView.cpp:68 _friendsView"; "": no code makes one
    std::string installedAt; // where it is set on that object; "": nowhere
};

// One optional method in one host that derives from its interface.
struct HostMethod {
    std::string name; // "ChatMediaHost::showErrorMsg"
    std::string host; // "TalkView"; "": no class derives from the interface
    bool overridden { false };
};

struct WiringInputs {
    // Every hook struct the sources declare, with its fields.
    std::map<std::string, std::vector<std::string>> declared;
    // The unset fields of each struct's live instance; a struct missing
    // here (or nullopt) has no instance the check could look at.
    std::map<std::string, std::optional<std::vector<std::string>>> unset;
    // Hooks filled through a static setter or accessor
    // ("LocalNotification::setSleepQuery"), with whether start-up filled them.
    std::vector<std::pair<std::string, bool>> staticHooks;
    // Static setters whose empty state is the real behaviour (tests put
    // their own transport there): left empty by start-up on purpose.
    std::vector<std::string> defaulted;
    // Callbacks a class leaves for its owner, judged on each object the
    // app makes, and those left empty on purpose.
    std::vector<ObjectCallback> callbacks;
    std::vector<std::string> defaultedCallbacks;
    // Optional methods of interfaces, judged in each host, and those left
    // to their default on purpose.
    std::vector<HostMethod> optionalMethods;
    std::vector<std::string> unoverridden;
    // Screen names asked for, each with where (a source line or the catalogue).
    std::vector<std::pair<std::string, std::string>> asked;
    // Data members holding a platform::Timer, each with its file and line.
    std::vector<std::pair<std::string, std::string>> timerMembers;
    std::function<bool(std::string_view name)> registered;
};

struct WiringFinding {
    std::string name;       // "RootHooks.showTab", "ShowPayView"
    std::string detail;     // where a screen name is asked for; why a struct is unseen
    std::string waitingFor; // the subsystem on the waiting list; empty: a fault
};

struct WiringReport {
    // Every hook of the app, one line each, with how it is filled.
    std::vector<std::string> listed;
    std::vector<WiringFinding> hooks;
    std::vector<WiringFinding> screens;
    // Data members holding a platform::Timer: faults, whatever waits.
    std::vector<WiringFinding> timers;
    // Waiting entries whose names are wired or registered by now (or no
    // longer exist): the list must drop them.
    std::vector<std::string> stale;

    bool ok() const;
};

WiringReport compareWiring(const WiringInputs& inputs, const std::vector<WaitingEntry>& waiting);

// The inputs of the running application that `session` started.
WiringInputs runningWiring(const HeadlessSession& session);

// Prints the report; returns the exit code (0 all wired or waiting, 1 not).
int printWiringReport(const WiringReport& report, std::FILE* out);

}
