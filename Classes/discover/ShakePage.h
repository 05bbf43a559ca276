// The shake page: the shake view with the feature's description; a shake of
// the phone wobbles the phone picture and asks the question steps one at a
// time (the message with its two answer buttons; the first step's left
// button goes back to the description), then shows the result card with a
// person picked from the own address book: call, conversation suggestions,
// an invitation to the person.
#pragma once

#include "Classes/discover/ShakeCallView.h"
#include "Classes/discover/ShakeView.h"
#include "Classes/discover/ShakeXMLModel.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

class ShakePage final : public platform::ui::ViewController {
public:
    struct Actions {
        std::function<void()> hide;
        std::function<void(const std::string& number)> call;
        std::function<void(const std::string& number)> invite;
        // The people of the address book to pick from.
        std::function<std::vector<ContactInfo*>()> contacts;
        // Picks one of n (a random one by default).
        std::function<size_t(size_t n)> pick;
    };

    ShakePage(std::string name, Actions actions, std::unique_ptr<ShakeXMLModel> model = nullptr);
    ~ShakePage() override;
    const char* className() const { return "ShakePage"; }

    void loadView() override;
    void viewDidLoad() override;

    // The phone was shaken.
    void shaken();
    // An answer button of the question on show (left or right).
    void answer(bool right);
    void closeCard();

    ShakeView* shakeView() const { return m_shake.get(); }
    ShakeCallView* card() const { return m_card.get(); }
    // The question on show, counted from 1; 0 while none shows.
    size_t questionStep() const { return m_question; }
    const ShakeObject& texts() const { return m_model->obj(); }

private:
    void showQuestion(size_t step);
    void showDescription();
    void showResult();
    platform::ui::Ref<ShakeCallView> makeCard();

    std::string m_name;
    Actions m_actions;
    std::unique_ptr<ShakeXMLModel> m_model;
    platform::ui::Ref<ShakeView> m_shake;
    platform::ui::Ref<platform::ui::Button> m_leftButton, m_rightButton;
    platform::ui::Ref<ShakeCallView> m_card;
    size_t m_question { 0 };
    platform::ObserverScope m_observers;
};

}
