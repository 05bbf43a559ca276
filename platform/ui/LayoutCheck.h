// Looks at a drawn view tree the way a person looks at a screenshot and
// names what is wrong with it: text cut off without an ellipsis, a line of
// Chinese text that starts with a closing mark or ends with an opening one,
// texts drawn over each other or over a button's icon, half covered by an
// opaque view or a button's solid face, a control
// hanging off the window or a view out of its sheet's sides, a tab screen without its whole tab bar, a pushed
// screen with no way back, an artwork placeholder or a blurred picture, a
// view that changed the tree while it drew, text too close in colour to
// what it stands on to be read, two overlays (a progress box, a toast, a
// sheet, an alert) showing at once, text cut by the frame it stands in, by
// a bar over it or by its text view's edge, a progress box's message cut
// short, text touching the screen's edge, a label out of line
// with the column it stands in, a value off its row label's baseline, icons
// of one kind nearly touching, paint a redraw left behind, an index strip
// beside a list with no rows, a control on an opaque tile over video, an
// emoji code ("[/微笑]") shown as text instead of its picture, a line that
// draws a character its text does not hold (a hyphen where a word breaks), a
// control floating over a scrolling list that covers a bubble of its text (a
// message, a tip), a picture set into a line of text (an emoji) standing
// above or below the middle of that line's words.
//
// The headless driver runs it on every script screenshot; a script accepts
// a finding it means with `allow RULE VIEW-PATH # why`.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

// The rules, as scripts name them.
namespace LayoutRule {
inline constexpr const char* ClippedLabel = "clipped-label";
inline constexpr const char* LineBreak = "cjk-line-break";
inline constexpr const char* OverlappingLabels = "overlapping-labels";
inline constexpr const char* Covered = "covered";
inline constexpr const char* OutsideWindow = "outside-window";
inline constexpr const char* TabBar = "tab-bar";
inline constexpr const char* NoWayBack = "no-way-back";
inline constexpr const char* Placeholder = "placeholder-image";
inline constexpr const char* LowScale = "low-scale-image";
inline constexpr const char* ChangesWhileDrawing = "changes-while-drawing";
inline constexpr const char* LowContrast = "low-contrast";
inline constexpr const char* TwoOverlays = "two-overlays";
inline constexpr const char* CutText = "cut-text";
inline constexpr const char* EdgeMargin = "edge-margin";
inline constexpr const char* OutOfLine = "out-of-line";
inline constexpr const char* Baseline = "baseline";
inline constexpr const char* CrowdedIcons = "crowded-icons";
inline constexpr const char* LeftoverPaint = "leftover-paint";
inline constexpr const char* EmptyIndex = "empty-index";
inline constexpr const char* TileOverVideo = "tile-over-video";
inline constexpr const char* RawMarkup = "raw-markup";
inline constexpr const char* AddedText = "added-text";
inline constexpr const char* FloatingOverText = "floating-over-text";
inline constexpr const char* EmojiBaseline = "emoji-baseline";
}
bool isLayoutRule(const std::string& name);

struct LayoutFinding {
    std::string rule;
    std::string path;   // viewPath of the view at fault
    std::string detail; // what a person would see
};

// What the application's screen stack looks like now: the view of the
// screen on top, whether it is a tab screen (and where its tab bar is), and
// whether it is the bottom of the stack (nowhere to go back to).
struct ScreenStackState {
    View* top { nullptr };
    bool tabRoot { false };
    View* tabBar { nullptr };
    bool root { false };
};
using ScreenStackProbe = std::function<std::optional<ScreenStackState>()>;
// Installed by the application that owns the screen stack; main thread.
void setScreenStackProbe(ScreenStackProbe probe);
std::optional<ScreenStackState> currentScreenStack();

// Texts of the controls that lead off a pushed screen besides a navigation
// bar's back button: a back arrow's accessibility label, "关闭", ...
void addWayBackText(std::string text);

// Class names (View::className) of the application's own floating notices,
// looked at as overlays like a progress box: "AlertPanel", ...
void addOverlayClass(std::string className);
// Texts that are a notice of their own while they show (an ended call's
// status on its screen, which then closes by itself): a progress box or a
// toast shown with one is a second notice at once.
void addOverlayText(std::string text);

// Class names of the controllers whose list is one page of fixed rows (a
// profile, a form), not a list of data: such a page less than a row longer
// than its list cuts its head wherever it rests scrolled.
void addPageClass(std::string className);

struct LayoutCheckInput {
    std::vector<View*> windows; // back to front, each a root of its tree
    std::optional<ScreenStackState> stack;
    double scale { 2 };         // the screen's pixels per point
    // The windows as drawn (a screenshot): the colours text stands on are
    // read from it; null: colours are not looked at.
    Image drawn;
    // The same windows drawn afresh, whole: where `drawn` (the screen as
    // redrawn bit by bit) differs from it, a redraw left paint behind or
    // missed some. Null: not compared.
    Image wholeDrawn;
    // The status bar is drawn on it (its clock is text like any other).
    bool statusBar { false };
};

std::vector<LayoutFinding> checkLayout(const LayoutCheckInput& input);
// The screen's windows and the installed stack probe.
std::vector<LayoutFinding> checkScreenLayout();

// A readable address of a view: class names from the nearest controller's
// view down ("FriendInfoView/ScrollView/Label[2]"), the controller named by
// its class, "[n]" counting siblings of one class.
std::string viewPath(const View* view);

}
