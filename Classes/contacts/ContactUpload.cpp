/*
 * Turns persons into upload form fields and compares two record lists to find what was deleted or
 * changed. Both appendUploadFields overloads add to the caller's list without clearing it, one
 * field per accepted number; the person overload gets its numbers and name from the two functions
 * above it. diffContacts is separate from these, keeps no state and relies on the order of its
 * inputs.
 */
#include "Classes/contacts/ContactUpload.h"

#include "Classes/contacts/ContactsList.h"
#include "Classes/webapi/PhoneNumber.h"

#include <algorithm>

namespace murrex {

std::vector<std::string> uploadMobileNumbers(const platform::Person& person)
{
    std::vector<std::string> out;
    for (const auto& phone : person.phones) {
        if (auto mobile = isMobileNumberLoose(normalizePhoneNumber(phone.value)))
            out.push_back(*mobile);
    }
    return out;
}

std::string uploadNameOf(const platform::Person& person)
{
    if (!person.lastName.empty())
        return person.lastName + " " + person.firstName;
    return person.firstName.empty() ? kUnnamedContact : person.firstName;
}

void appendUploadFields(const platform::Person& person, std::vector<UploadField>& fields)
{
    std::string name = uploadNameOf(person);
    for (const auto& mobile : uploadMobileNumbers(person))
        fields.push_back({ "data[" + mobile + "]", name });
}

void appendUploadFields(const std::string& name, const std::vector<std::string>& numbers, std::vector<UploadField>& fields)
{
    for (const auto& number : numbers) {
        if (auto mobile = isMobileNumberLoose(number))
            fields.push_back({ "data[" + *mobile + "]", name });
    }
}

SnapshotDiff diffContacts(const std::vector<SnapshotContact>& rows, const std::vector<SnapshotContact>& contacts)
{
    SnapshotDiff diff;
    // With no contacts left every row is reported, the last one included, unlike in the walk
    // below.
    if (contacts.empty()) {
        for (const auto& row : rows)
            diff.deletedRows.push_back(row.recordId);
        return diff;
    }
    // r and c count the entries skipped on each side, so i + r and i + c are the current
    // positions. With rows 9, 7, 5 and contacts 9, 5, the 9s pair; then 7 > 5 reports row 7, r
    // becomes 1 and the 5s pair.
    size_t r = 0, c = 0;
    const size_t count = std::max(rows.size(), contacts.size());
    for (size_t i = 0; i < count; ++i) {
        if (i + r >= rows.size() || i + c >= contacts.size())
            continue;
        const SnapshotContact* row = &rows[i + r];
        const SnapshotContact* contact = &contacts[i + c];
        bool paired = true;
        while (row->recordId != contact->recordId) {
            if (row->recordId < contact->recordId) {
                if (i + ++c >= contacts.size()) {
                    paired = false;
                    break;
                }
                contact = &contacts[i + c];
            } else {
                if (i + ++r >= rows.size()) {
                    paired = false;
                    break;
                }
                diff.deletedRows.push_back(row->recordId);
                row = &rows[i + r];
            }
        }
        if (!paired || row->numbers.empty() || contact->numbers.empty())
            continue;
        if (row->numbers != contact->numbers)
            diff.changedRecords.push_back(contact->recordId);
    }
    return diff;
}

}
