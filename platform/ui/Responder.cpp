// The responder chain and the first responder.
#include "platform/ui/Responder.h"

namespace murrex::platform::ui {

// Keeps one shared first responder, and hands touches and actions up the chain until a responder
// overrides them or the chain ends. Taking the role first asks the current holder to resign, and
// either side can refuse.
Responder::~Responder()
{
    // The shared pointer must not outlive its object; no resign hook runs here.
    if (s_firstResponder == this)
        s_firstResponder = nullptr;
}

bool Responder::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // If the holder refuses, it keeps the role and this call changes nothing.
    if (s_firstResponder && !s_firstResponder->resignFirstResponder())
        return false;
    s_firstResponder = this;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (!canResignFirstResponder())
        return false;
    // Cleared before the hook, which therefore already finds no first responder set.
    s_firstResponder = nullptr;
    didResignFirstResponder();
    return true;
}

void Responder::touchesBegan(const Touches& t) { if (auto* n = nextResponder()) n->touchesBegan(t); }
void Responder::touchesMoved(const Touches& t) { if (auto* n = nextResponder()) n->touchesMoved(t); }
void Responder::touchesEnded(const Touches& t) { if (auto* n = nextResponder()) n->touchesEnded(t); }
void Responder::touchesCancelled(const Touches& t) { if (auto* n = nextResponder()) n->touchesCancelled(t); }

bool Responder::canPerformAction(const std::string& action) const
{
    auto* n = nextResponder();
    // At the end of the chain the answer is false.
    return n && n->canPerformAction(action);
}

void Responder::performAction(const std::string& action)
{
    if (auto* n = nextResponder())
        n->performAction(action);
}

}
