// The person editor: a new contact or the edit of one person, with the
// last and first name and a row per number (its label and the number); a
// row more for each "添加电话". "完成" hands over the person as edited (the
// fields it does not show stay as they were), "取消" hands over none.
#pragma once

#include "Classes/widgets/NavigationBar2.h"

#include "platform/device/Person.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class PersonEditorView : public platform::ui::ViewController {
public:
    PersonEditorView(platform::Person person, std::string title);

    // Called once, with the saved person or none.
    std::function<void(std::optional<platform::Person>)> onDone;

    void loadView() override;
    void viewDidLoad() override;

    // The person as the fields now read (numbers left empty are dropped).
    platform::Person editedPerson() const;
    void addNumberRow();
    void done();
    void cancel();

private:
    struct NumberRow {
        std::string label;
        platform::ui::Ref<platform::ui::Button> labelButton;
        platform::ui::Ref<platform::ui::TextField> field;
    };
    platform::ui::Ref<platform::ui::TextField> makeField(const std::string& placeholder, const std::string& text);
    void appendNumberRow(std::string label, const std::string& number);
    void layoutRows();
    void finish(std::optional<platform::Person> person);

    platform::Person m_person;
    platform::ui::Ref<NavigationBar2> m_bar;
    platform::ui::Ref<platform::ui::TextField> m_lastName;
    platform::ui::Ref<platform::ui::TextField> m_firstName;
    std::vector<NumberRow> m_numbers;
    platform::ui::Ref<platform::ui::Button> m_addNumber;
    platform::ui::Ref<platform::ui::View> m_numberCard;
    std::vector<platform::ui::Ref<platform::ui::View>> m_separators;
    bool m_finished { false };
};

}
