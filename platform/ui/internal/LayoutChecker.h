// What the files of the layout check share: the note the walk keeps of every
// visible view, the helpers that describe what it finds, and the checker
// whose rules read the notes. The walk, the questions the rules ask of the
// notes and the public entries are in LayoutCheck.cpp; the rules, one file
// per family: text (LayoutCheckText.cpp), texts over each other and views
// covered (LayoutCheckCovering.cpp), the screen's frame, its stack and
// video (LayoutCheckScreen.cpp), lines and spacing
// (LayoutCheckAlignment.cpp), the drawn pixels (LayoutCheckPixels.cpp).
// Never included by a public header.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/Font.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/internal/TextEngine.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace murrex::platform::ui {
struct LayoutCheckInput;
struct LayoutFinding;
}

namespace murrex::platform::ui::layoutcheck {

// What the application registered (LayoutCheck.h, which every file of
// the check includes first).
std::set<std::string>& overlayClasses();
std::set<std::string>& overlayTexts();
std::set<std::string>& pageClasses();
std::set<std::string>& wayBackTexts();

// The class of the nearest controller whose view holds `v`.
std::string controllerClass(const View* v);

struct Note {
    View* view { nullptr };
    Rect rect;       // on screen, unclipped
    Rect visible;    // what the clipping ancestors and the window leave
    Rect unwindowed; // what the clipping ancestors leave, the window aside
    Rect window;     // the window it belongs to, on screen
    Rect cover;      // what it hides of the views under it, on screen
    double alpha { 1 };
    int layer { 0 };  // views of one layer are looked at together
    bool backdrop { false }; // dims what lies under it and starts a layer
    Point origin;     // where its window's coordinates start on screen
    int order { 0 };
    // What the clipping frames that stay put leave of it: the window and the
    // clipping ancestors up to the nearest scrolling view (whose own edges
    // and whatever lies beyond them cut its content as it scrolls).
    Rect fixedClip;
    View* scroller { nullptr }; // the nearest scrolling ancestor
};

// The first line of a one-line label, on screen: where its text starts and
// ends (spaces aside, by the characters' advances) and its baseline.
struct LineBox {
    double left { 0 }, right { 0 }, top { 0 }, bottom { 0 }, baseline { 0 };
    double size { 0 }; // the font's size
    double centre() const { return (left + right) / 2; }
};

// A label's text as drawn: the layout, where it sits in the label, and the
// ink of each line on screen.
struct LabelText {
    LayoutHandle layout;
    Rect textRect;               // in the label's bounds
    std::vector<Rect> lineInk;   // on screen, clipped as drawn
    std::vector<Rect> wordInk;   // on screen, clipped by the label alone
    // The ink of each stretch of one colour (a run of an attributed text
    // coloured its own way), as lineInk is clipped, with the colour drawn.
    std::vector<std::pair<Color, Rect>> colouredInk;
    std::optional<LineBox> line; // one line of text, not cut by a line count
    // Every line shown: its box from the top of its line to the bottom,
    // and its baseline, on screen.
    struct Line {
        double top { 0 }, bottom { 0 }, baseline { 0 };
    };
    std::vector<Line> lines;
};

inline bool meaningful(const Rect& r) { return r.width() > 1 && r.height() > 1; }
// A word may be one thin stroke (a dash, "一"): it shows when it reaches
// past a point either way.
inline bool showsMark(const Rect& r) { return r.width() > 0 && r.height() > 0 && (r.width() > 1 || r.height() > 1); }

inline bool covers(const Rect& outer, const Rect& inner, double slack = 0.5)
{
    return inner.minX() >= outer.minX() - slack && inner.maxX() <= outer.maxX() + slack && inner.minY() >= outer.minY() - slack
        && inner.maxY() <= outer.maxY() + slack;
}

std::string describe(const Rect& r);
std::string quoted(const std::string& text);

class Checker {
public:
    explicit Checker(const LayoutCheckInput& input);

    std::vector<LayoutFinding> run();

private:
    struct Fixed {
        Rect clip;
        View* scroller;
    };

    // The walk and the questions every rule asks of its notes
    // (LayoutCheck.cpp).
    void walk(View* v, const Rect& window, const Rect& clip, std::optional<Rect> ownClip, double alpha, Fixed fixed);
    static Rect toScreen(const Note& n, const View* v, const Rect& r) { return v->convertRect(r, nullptr).offset(n.origin.x, n.origin.y); }
    static Rect coverOf(const Note& n, View* v, const Rect& visible, double alpha);
    static bool looksOpaque(const Image& image);
    void add(const char* rule, const View* v, std::string detail);
    bool related(const View* a, const View* b) const { return a == b || a->isDescendantOf(b) || b->isDescendantOf(a); }
    bool isOpaque(const Note& n) const { return meaningful(n.cover); }
    std::vector<Rect> shownParts(const Note& n) const;
    bool hiddenUnder(View* v);
    bool hiddenUnderUncached(View* v);
    bool hiddenAfter(const Note& after, View* own, const Rect& r) const;
    bool coveredWhole(const Note& n) const;
    bool onScreenWhole(const Note& n) const { return meaningful(n.visible) && covers(n.window, n.rect, 1); }
    static bool insideProgressBox(const View& v);
    static bool near(View* a, View* b, int levels);
    static bool inControl(View* v);
    static bool onProgressBox(View* v);

    // Text: does it fit, where does it break, is it cut or crowding the
    // screen's edge (LayoutCheckText.cpp).
    LabelText layoutOf(const Note& n, Label& label);
    void checkLabel(const Note& n, Label& label);
    // A line that draws a character its text does not hold (a hyphen put
    // where a word breaks): `shown` names the text in the finding.
    void checkDrawnAsWritten(View* view, PangoLayout* layout, const std::string& shown);
    void checkTextView(const Note& n, TextView& view);
    // Text a view draws itself (DrawnText.h): each run's lines' ink.
    void readDrawnText(const Note& n, const DrawsText& view);
    // Text drawn into a picture the view shows (an image view's, a
    // button's background) drawn into `drawnAt` in the view's bounds, its
    // colour faded by `alpha`, cut by `clip` (in the bounds) if given.
    void readPictureText(const Note& n, const Image& picture, const Rect& drawnAt, double alpha, std::optional<Rect> clip);
    struct DrawnRun {
        std::string text;
        Color colour;
        Font font;
        std::vector<Rect> ink; // on screen, clipped as drawn
    };
    // Runs laid out as drawText lays them out, each line's ink placed in
    // the view's bounds by `place` (from the runs' own space; the font
    // grows and shrinks with it) and then on screen.
    std::vector<DrawnRun> inkOfRuns(const Note& n, const std::vector<TextRun>& runs, const std::function<Rect(const Rect&)>& place);
    void checkCutText();
    std::string cutAtListTop(const Note& n, const std::vector<Rect>& words) const;
    void checkEdgeMargin();
    static constexpr double kNearlyFits = 44; // less than one row
    // Text needs a few points between it and the screen's side edges.
    static constexpr double kEdgeMargin = 4;

    // Texts over each other, views covered, overlays at once
    // (LayoutCheckCovering.cpp).
    void checkOverlaps();
    void checkTextOverPictures(const std::vector<std::pair<View*, std::vector<Rect>>>& labels);
    // A control that floats over a scrolling list (not on a bar of its
    // own) and covers a bubble of the list's text that no rest of the list
    // brings out from under it.
    void checkFloatingOverText();
    std::optional<Rect> bubbleOf(View* label, const Note& list) const;
    bool onOwnPanel(View* later, View* earlier, const Rect& where);
    bool backedBetween(View* earlier, View* later, const Rect& where);
    void checkCovered();
    void checkOverlays();
    bool showsSomething(const Note& root) const;

    // The screen's frame: controls off the window, the stack's way back,
    // changes while drawing, an empty list's index, tiles over video
    // (LayoutCheckScreen.cpp).
    void checkControl(const Note& n);
    void checkInSheet(const Note& n);
    void checkStack();
    void checkDrawing();
    void checkEmptyIndex();
    void checkTilesOverVideo();
    std::optional<Rect> opaqueFace(const Note& n) const;
    bool onBar(const Note& video, const Note& n) const;
    bool standsOnCover(const Note& video, const Note& n) const;

    // Lines and spacing: columns, baselines, crowded icons
    // (LayoutCheckAlignment.cpp).
    std::vector<std::pair<View*, LineBox>> shownLines();
    static int alignedEdge(const Label& l);
    void checkColumns();
    void checkBaselines();
    static std::optional<Rect> inkOf(const Image& image, const Rect& drawn);
    void checkCrowdedIcons();
    // A picture set into a line of text (an emoji among words) stands in
    // that line as a character does: its middle level with the middle of
    // the line's words, its foot a little below their baseline.
    void checkInlinePictures();
    static constexpr double kInlinePictureSlack = 2;

    // What the drawn pixels show: placeholders and blurred pictures, text
    // too close in colour to its ground, paint a redraw left behind
    // (LayoutCheckPixels.cpp).
    void checkImage(const Note& n, ImageView& view);
    static bool looksUniform(const Image& image);
    void checkContrast();
    static double channelLuminance(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
    struct Rgb {
        double r, g, b;
        double luminance() const { return 0.2126 * channelLuminance(r) + 0.7152 * channelLuminance(g) + 0.0722 * channelLuminance(b); }
    };
    std::optional<Rgb> pixelAt(double x, double y) const;
    // Text in `view`, faded by `alpha` (its colour's and its views').
    std::optional<std::string> unreadable(const std::vector<Rect>& ink, const Color& text, double alpha, double least, const View* view = nullptr);
    // Whether the text's ink passes: judged on the pixels of the drawn
    // screen, or by the list of colours of a label's stretches.
    void judgeContrast(const Note& n, const std::string& text, const std::vector<std::pair<Color, Rect>>& inks, const Font& font);
    // A faded view is drawn whole and then laid over what lies under it at
    // its alpha: its text's ink shows what lies under the view, not the
    // view's own ground. The outermost faded view holding `v` (null: none)
    // and that view drawn unfaded.
    static const View* fadedGroup(const View* v);
    const Image& unfadedDrawing(const View* group);
    std::map<const View*, Image> m_unfaded;
    // The web's contrast rule for text: large text (18 points and up, or
    // bold from 14) reads at 3:1, smaller text needs 4.5:1.
    static constexpr double kBodyTextContrast = 4.5;
    static constexpr double kLargeTextContrast = 3;
    static constexpr double kLargeText = 18;
    static constexpr double kLargeBoldText = 14;
    static bool isLargeText(const Font& font);
    static bool inDisabledControl(const View* v);
    // What a view drawn after the text paints dark enough over it to hide
    // it (a panel's ground, a progress box's box, a button's opaque face).
    Rect veilOf(const Note& n) const;
    bool underVeil(const Note& text, const Rect& ink) const;
    // A ground this faint over text leaves it to be read through.
    static constexpr double kHidingVeil = 0.3;
    // The clock is no screen's faint look: white reads on the bars' blue
    // (2.8:1), not on a grey lighter than mid (under 2:1).
    static constexpr double kReadableClock = 2;
    void checkLeftoverPaint();
    // Colour steps a redraw may differ by (none are known), and how many
    // pixels that differ more make a fault a person sees.
    static constexpr int kPaintSlack = 8;
    static constexpr int kLeftoverPixels = 8;

    const LayoutCheckInput& m_input;
    std::set<size_t> m_windowStarts;
    std::vector<uint32_t> m_pixels;
    int m_pixelWidth { 0 }, m_pixelHeight { 0 };
    double m_pixelScale { 1 };
    int m_layer { 0 };
    Point m_origin;
    std::vector<Note> m_notes;
    std::map<View*, size_t> m_index;
    std::map<View*, std::vector<Rect>> m_labelInk;
    std::map<View*, std::vector<Rect>> m_wordInk;
    std::map<View*, std::vector<std::pair<Color, Rect>>> m_colouredInk;
    std::map<View*, LineBox> m_lines;
    std::map<View*, std::vector<LabelText::Line>> m_textLines;
    std::map<View*, std::vector<DrawnRun>> m_drawnText;
    std::map<View*, bool> m_hidden;
    std::vector<LayoutFinding> m_findings;
};

}
