// The screen registry: how the root opens screens that live in later
// subsystems without including them.
//
// The root opens most screens by the name of a Show operation
// ("ShowFriendInfo:::", spelt as its catalogue spells it) and closes them by
// the matching Hide operation ("HideFriendInfo"). The shell's catalogue
// (root/ScreenCatalogue) knows, for each Show name, the slot, when the screen
// is created, how it is pushed, whether it is released when popped, its
// precondition and its analytics event. What the shell cannot know is the
// screen itself: each subsystem folder offers one registration function
// that maps the names of its screens to makers,
//
//     // Classes/friends/FriendsScreens.h
//     #include "Classes/shell/ScreenRegistry.h"
//     namespace murrex { void registerFriendsScreens(ScreenRegistry& registry); }
//
//     // Classes/friends/FriendsScreens.cpp
//     void registerFriendsScreens(ScreenRegistry& registry)
//     {
//         registry.add("ShowFriendInfo:::", {
//             .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
//                 return platform::ui::make<FriendInfoView>(context);
//             },
//             .beforePush = [](ViewController& screen, const ScreenArgs& args) {
//                 static_cast<FriendInfoView&>(screen).showFriend(args.text(0), args.flag(1), args.text(2));
//             },
//         });
//     }
//
// and app/ calls every such function at start-up, before the root is built
// (app/ScreenRegistrations.cpp finds them by the file name
// Classes/<folder>/<Name>Screens.h; `murrex --check-wiring` names any Show asked for that nobody registered). A Show
// whose name nobody registered logs one clear line and does nothing.
//
// Screens that no Show opens (tab roots, the login screen the root presents,
// a child page) register under their class name ("LoginViewController") and
// are built with ScreenRouter::make. Names the catalogue does not list carry
// their own rules in the maker.
#pragma once

#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "platform/ui/Forward.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

using platform::ui::Ref;
using platform::ui::ViewController;

// When the root creates the screen of a slot.
enum class ScreenCreation {
    StartUp,     // when the root is built (and again when a Show finds the slot empty)
    OnEmptySlot, // at a Show that finds the slot empty ("nib" and "plain" alike)
    EachTime,    // a new screen at every Show
};

// How a Show pushes and what happens after the pop: the catalogue's columns.
struct ScreenRules {
    std::string hide;      // the Hide operation that pops this slot; empty: none
    std::string slot;      // Shows naming one slot share one screen; empty: the Show's own name
    ScreenCreation creation { ScreenCreation::OnEmptySlot };
    bool releaseOnPop { true }; // empty the slot after its screen was popped
    int pushKind { 3 };    // the view stack's slide: 0 down, 1 up from the bottom, 2 from the left, 3 from the right
    bool pushFlag { true }; // the current screen slides away (true) or stays under the new one (false)
};

struct ScreenMaker {
    // Builds the screen. Called once per slot (or at every Show, see
    // ScreenCreation); null means the screen cannot be made now.
    std::function<Ref<ViewController>(ScreenContext& context, const ScreenArgs& args)> create;
    // The catalogue's "set-up before push" and "after push" calls, made at
    // every Show (also when the slot's screen is reused).
    std::function<void(ViewController& screen, const ScreenArgs& args)> beforePush;
    std::function<void(ViewController& screen, const ScreenArgs& args)> afterPush;
    // Asked instead of pushing when the slot's screen is already on top of
    // the stack: true when it took the arguments in place and no push
    // follows (a chat screen switching peers). Unset: the Show pushes anyway
    // and the view stack ignores the push of the top screen.
    std::function<bool(ViewController& screen, const ScreenArgs& args)> updateInFront;
    // Turns the words of a driver script's `show` line into the Show's
    // arguments (a peer's account into its FriendInfo record). Unset: the
    // words are passed as texts, which ScreenArgs reads as numbers and flags
    // too. nullopt: the words do not name anything (the line fails).
    std::function<std::optional<ScreenArgs>(ScreenContext& context, const std::vector<std::string>& words)> fromScript;
    // Only for names the shell's catalogue does not list.
    std::optional<ScreenRules> rules;
};

class ScreenRegistry {
public:
    // Registers the maker of a Show name or screen name; a second
    // registration of a name replaces the first (and says so in the log).
    void add(std::string name, ScreenMaker maker);
    const ScreenMaker* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    std::vector<std::string> names() const;

    // Builds the screen of a name; null when nothing is registered under it
    // or its maker gives none.
    Ref<ViewController> make(std::string_view name, ScreenContext& context, const ScreenArgs& args = {}) const;

private:
    std::map<std::string, ScreenMaker, std::less<>> m_makers;
};

}
