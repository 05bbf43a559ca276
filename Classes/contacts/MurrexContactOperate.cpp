#include "Classes/contacts/MurrexContactOperate.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsView.h"

#include "platform/device/AddressBook.h"

#include <any>
#include <map>

namespace murrex {

namespace {

std::optional<int32_t> recordIdOf(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

std::string textOf(const std::map<std::string, std::any>& values, const char* key)
{
    auto it = values.find(key);
    if (it == values.end())
        return {};
    if (const auto* text = std::any_cast<std::string>(&it->second))
        return *text;
    return {};
}

}

MurrexContactOperate::MurrexContactOperate(platform::AddressBook& book, ContactsList& list, Hooks hooks)
    : m_book(book)
    , m_list(list)
    , m_hooks(std::move(hooks))
{
    m_observers.observe(kDeleteContact, [this](const platform::Notification& n) {
        if (auto id = recordIdOf(n.text()))
            onDelContact(*id);
    });
    m_observers.observe(kEditContactForExist, [this](const platform::Notification& n) {
        const auto* values = n.objectAs<std::map<std::string, std::any>>();
        if (!values)
            return;
        if (auto id = recordIdOf(textOf(*values, "rcdId")))
            onEditContactForExist(*id, textOf(*values, "_phoneNum"));
    });
}

bool MurrexContactOperate::onDelContact(int32_t recordId)
{
    if (m_hooks.deleteSnapshotRow)
        m_hooks.deleteSnapshotRow(recordId);
    if (!m_list.openAB())
        return false;
    bool removed = m_book.remove(recordId);
    if (removed && !m_book.save())
        return false;
    if (m_hooks.indexDeleted)
        m_hooks.indexDeleted(recordId);
    m_list.deleteOneContact(recordId);
    return removed;
}

bool MurrexContactOperate::onEditContactForExist(int32_t recordId, const std::string& number)
{
    if (number.empty() || !m_list.openAB())
        return false;
    auto person = m_book.person(recordId);
    if (!person)
        return false;
    std::string label = platform::PhoneLabel::Mobile;
    if (!person->phones.empty()) {
        auto next = NumLabelToNextNumLabelStr(person->phones.back().label);
        label = next.value_or("");
    }
    person->phones.push_back({ label, number });
    if (!m_book.update(*person) || !m_book.save())
        return false;
    m_list.modifyOneContact(recordId);
    if (m_hooks.indexChanged)
        m_hooks.indexChanged(recordId);
    if (m_hooks.uploadOne)
        m_hooks.uploadOne(recordId);
    platform::NotificationCenter::defaultCenter().post(kEditContactIntoSystem);
    return true;
}

std::optional<std::string> MurrexContactOperate::NumLabelToNextNumLabelStr(const std::string& label)
{
    // The phone's label keys and the address book's own words for them.
    static const std::pair<const char*, const char*> kCycle[] = {
        { platform::PhoneLabel::Mobile, platform::PhoneLabel::IPhone }, { platform::PhoneLabel::IPhone, platform::PhoneLabel::Home },
        { platform::PhoneLabel::Home, platform::PhoneLabel::Work }, { platform::PhoneLabel::Work, platform::PhoneLabel::Main },
        { platform::PhoneLabel::Main, platform::PhoneLabel::HomeFax }, { platform::PhoneLabel::HomeFax, platform::PhoneLabel::WorkFax },
        { platform::PhoneLabel::WorkFax, platform::PhoneLabel::OtherFax }, { platform::PhoneLabel::OtherFax, platform::PhoneLabel::Pager },
        { platform::PhoneLabel::Pager, platform::PhoneLabel::Other }, { platform::PhoneLabel::Other, platform::PhoneLabel::Other },
        { "_$!<Mobile>!$_", "iPhone" }, { "_$!<Home>!$_", "_$!<Work>!$_" }, { "_$!<Work>!$_", "_$!<Main>!$_" },
        { "_$!<Main>!$_", "_$!<HomeFAX>!$_" }, { "_$!<HomeFAX>!$_", "_$!<WorkFAX>!$_" }, { "_$!<WorkFAX>!$_", "_$!<OtherFAX>!$_" },
        { "_$!<OtherFAX>!$_", "_$!<Pager>!$_" }, { "_$!<Pager>!$_", "_$!<Other>!$_" },
    };
    for (auto [from, to] : kCycle) {
        if (label == from)
            return std::string(to);
    }
    if (label.starts_with("_$!<Other>!$_"))
        return std::string("_$!<Other>!$_");
    return std::nullopt;
}

}
