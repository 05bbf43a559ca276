// Anything that takes part in the responder chain: views, controllers.
//
// Touches a responder does not handle go to its next responder (a view's
// controller, else its superview). One responder at a time is first
// responder: the one that receives typed text.
#pragma once

#include "platform/ui/Forward.h"
#include "platform/ui/Touch.h"

#include <memory>
#include <string>

namespace murrex::platform::ui {

class Responder : public std::enable_shared_from_this<Responder> {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const { return s_firstResponder == this; }
    static Responder* firstResponder() { return s_firstResponder; }

    // Text typed on the keyboard reaches the first responder here.
    virtual void insertText(const std::string&) { }
    virtual void deleteBackward() { }
    virtual bool hasText() const { return false; }

    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);

    // Edit-menu actions (copy, paste, select all) the responder offers.
    virtual bool canPerformAction(const std::string& action) const;
    virtual void performAction(const std::string& action);

protected:
    // Hooks around a first-responder change.
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }

private:
    static inline Responder* s_firstResponder { nullptr };
};

}
