/*
 * Shows a form for one person's names and phone numbers and reports the outcome through onDone.
 * viewDidLoad fills the form from m_person, and from then on the text lives in the fields and each
 * number's label in m_numbers. Adding a row appends to m_numbers and then lays all the rows out
 * again, because appending sets no frames. Both bar buttons end in finish, which lets a single
 * result out: the person read back from the fields, or nullopt.
 */
#include "Classes/contacts/PersonEditorView.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr double kRowHeight = 44;
// The 64-point bar plus a gap of 20, the same gap layoutRows leaves between the two cards.
constexpr double kTop = 84;
constexpr double kLabelWidth = 80;

// Cuts spaces and tabs from both ends and keeps inner ones: " 12 3\t" has a = 1 and b = 4, so four
// characters remain, "12 3". Text of blanks alone gives an empty string, which editedPerson relies
// on to drop a row.
std::string trimmedBlanks(const std::string& text)
{
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

}

PersonEditorView::PersonEditorView(platform::Person person, std::string title)
    : m_person(std::move(person))
{
    setTitle(std::move(title));
}

void PersonEditorView::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, 568 }));
}

// The field joins the view here but without a frame, which the caller must set. Any background has
// to be added before it, or it would cover the field.
Ref<TextField> PersonEditorView::makeField(const std::string& placeholder, const std::string& text)
{
    auto field = make<TextField>();
    field->setPlaceholder(placeholder);
    field->setText(text);
    field->setFont(Font::systemFont(16));
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    view()->addSubview(field);
    return field;
}

void PersonEditorView::viewDidLoad()
{
    View& root = *view();
    root.setBackgroundColor(Color::groupTableBackground());

    auto card = make<View>(Rect { 0, kTop, kContactsScreenWidth, kRowHeight * 2 });
    card->setBackgroundColor(Color::whiteColor());
    root.addSubview(card);
    m_lastName = makeField("姓", m_person.lastName);
    m_firstName = makeField("名", m_person.firstName);
    m_lastName->setFrame({ 15, kTop, kContactsScreenWidth - 30, kRowHeight });
    m_firstName->setFrame({ 15, kTop + kRowHeight, kContactsScreenWidth - 30, kRowHeight });
    // The line takes the last half point of the upper row, 127.5 to 128.
    auto line = make<View>(Rect { 15, kTop + kRowHeight - 0.5, kContactsScreenWidth - 15, 0.5 });
    line->setBackgroundColor(Color::separator());
    root.addSubview(line);

    for (const auto& phone : m_person.phones)
        appendNumberRow(phone.label, phone.value);
    if (m_person.phones.empty())
        appendNumberRow(platform::PhoneLabel::Mobile, "");

    m_addNumber = make<Button>();
    m_addNumber->setTitle("添加电话");
    m_addNumber->setTitleColor(Color::hex(0x0066d6));
    m_addNumber->setBackgroundColor(Color::whiteColor());
    m_addNumber->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
    m_addNumber->setContentEdgeInsets({ 0, 15, 0, 0 });
    m_addNumber->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { addNumberRow(); });
    root.addSubview(m_addNumber);
    // Needs m_addNumber to exist already, since this call gives the button its first frame.
    layoutRows();

    m_bar = make<NavigationBar2>(Rect { 0, 0, kContactsScreenWidth, 64 });
    TWAppUtils::customizeNavigationBar(*m_bar);
    m_bar->setTopInset(20);
    navigationItem().setTitle(title());
    NavigationActionGenerate::setLeftButtonForNavagationItem(navigationItem(), "取消", [this] { cancel(); });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "完成", [this] { done(); });
    m_bar->setItems({ &navigationItem() });
    // Added last so that the bar lies above the form.
    root.addSubview(m_bar);
}

// Adds the row's views and its m_numbers entry but no frames, so layoutRows must follow.
void PersonEditorView::appendNumberRow(std::string label, const std::string& number)
{
    NumberRow row;
    row.label = std::move(label);
    row.labelButton = make<Button>();
    // An empty label only looks like "电话"; row.label stays empty and is saved that way unless the
    // button is tapped.
    row.labelButton->setTitle(row.label.empty() ? std::string("电话") : ContactsList::NumLabelToHanZiStr(row.label));
    row.labelButton->setTitleColor(Color::hex(0x0066d6));
    row.labelButton->setBackgroundColor(Color::whiteColor());
    row.labelButton->titleLabel()->setFont(Font::systemFont(14));
    // A tap moves the label on to the next one of the cycle.
    size_t index = m_numbers.size();
    // The handler keeps an index, not a reference, because a later push_back can move the rows in
    // memory. The index is the slot this row is about to take, and it stays right as long as rows
    // are only appended.
    row.labelButton->addTarget(this, ControlEvent::TouchUpInside, [this, index](Control&) {
        NumberRow& r = m_numbers[index];
        r.label = MurrexContactOperate::NumLabelToNextNumLabelStr(r.label).value_or(platform::PhoneLabel::Mobile);
        r.labelButton->setTitle(ContactsList::NumLabelToHanZiStr(r.label));
    });
    view()->addSubview(row.labelButton);
    row.field = makeField("电话", number);
    row.field->setKeyboardType(KeyboardType::PhonePad);
    row.field->setBackgroundColor(Color::whiteColor());
    m_numbers.push_back(std::move(row));
}

void PersonEditorView::addNumberRow()
{
    std::string label = platform::PhoneLabel::Mobile;
    if (!m_numbers.empty())
        label = MurrexContactOperate::NumLabelToNextNumLabelStr(m_numbers.back().label).value_or(platform::PhoneLabel::Mobile);
    appendNumberRow(label, "");
    layoutRows();
    // Comes after layoutRows so that the field has its frame when editing starts.
    m_numbers.back().field->becomeFirstResponder();
}

// Can run again after every change: old separators are removed first, and the card is made only
// once. Rows start at 84 + 88 + 20 = 192, so with two numbers they sit at 192 and 236, and the add
// button at 280.
void PersonEditorView::layoutRows()
{
    for (auto& separator : m_separators)
        separator->removeFromSuperview();
    m_separators.clear();
    double y = kTop + kRowHeight * 2 + 20;
    if (!m_numberCard) {
        m_numberCard = make<View>();
        m_numberCard->setBackgroundColor(Color::whiteColor());
        // Index 0 puts the card behind the rows, which are already in the view by now.
        view()->insertSubview(m_numberCard, 0);
    }
    // The extra row is room for the add button.
    m_numberCard->setFrame({ 0, y, kContactsScreenWidth, kRowHeight * static_cast<double>(m_numbers.size() + 1) });
    for (size_t i = 0; i < m_numbers.size(); ++i) {
        m_numbers[i].labelButton->setFrame({ 0, y, kLabelWidth, kRowHeight });
        m_numbers[i].field->setFrame({ kLabelWidth, y, kContactsScreenWidth - kLabelWidth - 15, kRowHeight });
        auto line = make<View>(Rect { 15, y + kRowHeight - 0.5, kContactsScreenWidth - 15, 0.5 });
        line->setBackgroundColor(Color::separator());
        view()->addSubview(line);
        m_separators.push_back(line);
        y += kRowHeight;
    }
    if (m_addNumber)
        m_addNumber->setFrame({ 0, y, kContactsScreenWidth, kRowHeight });
}

platform::Person PersonEditorView::editedPerson() const
{
    // Starting from a copy keeps the fields the form doesn't show. The name fields must exist, so
    // viewDidLoad has to have run.
    platform::Person person = m_person;
    person.lastName = trimmedBlanks(m_lastName->text());
    person.firstName = trimmedBlanks(m_firstName->text());
    person.phones.clear();
    for (const auto& row : m_numbers) {
        std::string number = trimmedBlanks(row.field->text());
        if (!number.empty())
            person.phones.push_back({ row.label, number });
    }
    return person;
}

void PersonEditorView::done()
{
    platform::Person person = editedPerson();
    // Nothing typed is nothing to save.
    if (person.lastName.empty() && person.firstName.empty() && person.phones.empty()) {
        // Clearing every field of an existing person also ends here, so the caller gets nullopt
        // rather than an emptied person.
        cancel();
        return;
    }
    finish(std::move(person));
}

void PersonEditorView::cancel()
{
    finish(std::nullopt);
}

void PersonEditorView::finish(std::optional<platform::Person> person)
{
    if (m_finished)
        return;
    // Set before the calls below, so that a second done or cancel made from within them returns at
    // once.
    m_finished = true;
    if (Responder* editing = Responder::firstResponder())
        editing->resignFirstResponder();
    if (onDone)
        onDone(std::move(person));
}

}
