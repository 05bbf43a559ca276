// Drawing only draws. The renderer names the view whose draw() runs; a
// change made meanwhile to any view's place in the tree, geometry,
// visibility or alpha comes after the frame's layout and damage were
// settled, so it is noted against the drawing view for the layout check.
#pragma once

#include "platform/ui/Forward.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class DrawingScope {
public:
    explicit DrawingScope(View& view);
    ~DrawingScope();
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;

private:
    View* m_previous;
};

struct ChangeWhileDrawing {
    std::weak_ptr<Responder> drawer;
    std::string what; // "adds a subview", "hides (Label)", ...
};

// The views still alive that changed the tree while they drew, each once
// with its first change. Main thread.
std::vector<ChangeWhileDrawing> changesWhileDrawing();

}
