// The address-book backup endpoint of the stand-in service.
#include "testing/service/AddressBookBackups.h"

#include "Classes/webapi/SigningConstants.h"
#include "testing/service/ServiceReplies.h"

namespace murrex::testing {

using namespace web;

namespace {

// The text between open and close from start on; end is npos when missing.
std::string between(const std::string& text, const std::string& open, const std::string& close, size_t start, size_t& end)
{
    // A missing open mark and a missing close mark both give npos and an empty string, so callers
    // test end, not the text. Otherwise end lies just past the close mark, ready to be the next
    // start: "<nb>123</nb>" from 0 gives "123" and end 12.
    size_t a = text.find(open, start);
    // Without the npos test, adding open's length to npos would wrap round and search for the
    // close mark near the start of the text.
    size_t b = a == std::string::npos ? a : text.find(close, a + open.size());
    if (b == std::string::npos) {
        end = std::string::npos;
        return {};
    }
    end = b + close.size();
    return text.substr(a + open.size(), b - a - open.size());
}

// Contacts past this count are dropped; the upload still succeeds with those read so far.
constexpr size_t kMostContacts = 20000;

}

AddressBookBackups::AddressBookBackups(AccountStore& store)
    : m_store(store)
{
}

std::vector<std::string> AddressBookBackups::paths()
{
    return { "contacts/bookaddress.php" };
}

// Hands out a copy made under the lock, so the caller can go through it while another upload
// replaces the backup. An unknown account gives an empty list.
std::vector<AddressBookBackups::Contact> AddressBookBackups::backupOf(const std::string& account) const
{
    std::lock_guard lock(m_lock);
    auto it = m_backups.find(account);
    return it == m_backups.end() ? std::vector<Contact> {} : it->second;
}

std::optional<HttpResponse> AddressBookBackups::handle(const std::string& path, const Params& p)
{
    if (path != "contacts/bookaddress.php")
        return std::nullopt;
    auto account = signedAccount(m_store, p, signingConstant(SignFamily::AddressBookBackup));
    if (!account)
        return refused(100, kBadSignature);
    std::string command = param(p, "cmd");
    if (command == "up") {
        // The names and numbers stay escaped as the client wrote them.
        std::string xml = param(p, "strxml");
        if (xml.find("<result>") == std::string::npos)
            return refused(1, "通讯录格式错误");
        std::vector<Contact> contacts;
        size_t pos = 0;
        // Each round starts behind the last "</contact>"; a contact whose end tag is missing ends
        // the loop and is not kept.
        while (contacts.size() < kMostContacts) {
            size_t end = 0;
            std::string body = between(xml, "<contact>", "</contact>", pos, end);
            if (end == std::string::npos)
                break;
            pos = end;
            Contact contact;
            size_t nameEnd = 0;
            contact.name = between(body, "<na>", "</na>", 0, nameEnd);
            size_t at = 0;
            for (;;) {
                size_t phoneEnd = 0;
                std::string phone = between(body, "<ph>", "</ph>", at, phoneEnd);
                if (phoneEnd == std::string::npos)
                    break;
                at = phoneEnd;
                size_t numberEnd = 0;
                // A "<ph>" without "<nb>" is kept as an empty number.
                contact.numbers.push_back(between(phone, "<nb>", "</nb>", 0, numberEnd));
            }
            contacts.push_back(std::move(contact));
        }
        // Taken after the parsing, so a long document does not hold up other requests. The whole
        // list is replaced: an upload without contacts leaves an empty backup.
        std::lock_guard lock(m_lock);
        m_backups[*account] = std::move(contacts);
        return tagged({ { "retVal", "0" }, { "cmd", "up" }, { "msg", "备份成功" } });
    }
    if (command == "down") {
        // backupOf() takes m_lock itself, and std::mutex cannot be locked twice by one thread, so
        // the lock must not be held here.
        std::vector<Contact> contacts = backupOf(*account);
        std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><result><retVal>0</retVal><count>"
            + std::to_string(contacts.size()) + "</count>";
        // One page (pagtotal) answers only the count.
        if (number(param(p, "pagtotal")) > 1) {
            for (const auto& contact : contacts) {
                // Names and numbers go back as they were stored; escaping them here would escape
                // them a second time.
                body += "<contact><na>" + contact.name + "</na>";
                for (const auto& n : contact.numbers)
                    body += "<ph><tp>21</tp><lb>test</lb><nb>" + n + "</nb></ph>";
                body += "</contact>";
            }
        }
        body += "</result>";
        return HttpResponse { 200, "text/xml; charset=utf-8", body };
    }
    return refused(1, "命令错误");
}

}
