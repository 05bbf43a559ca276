// The pure parts of the contact upload: which numbers of a person are sent
// (its mainland mobile numbers), under which name, as which form fields, and
// the walk that compares the upload snapshot (ABRECORD rows) with the listed
// contacts to find rows of deleted persons and persons changed since.
#pragma once

#include "platform/device/Person.h"

#include <cstdint>
#include <string>
#include <vector>

namespace murrex {

struct UploadField {
    std::string name;  // "data[<11 digits>]"
    std::string value; // the contact's name
    bool operator==(const UploadField&) const = default;
};

// The 11 digits of every mobile number of the person, in order.
std::vector<std::string> uploadMobileNumbers(const platform::Person& person);
// Last name, a blank, first name; the first name alone; "未命名".
std::string uploadNameOf(const platform::Person& person);
// One field per mobile number of the person.
void appendUploadFields(const platform::Person& person, std::vector<UploadField>& fields);
// One field per mobile number among already normalised numbers.
void appendUploadFields(const std::string& name, const std::vector<std::string>& numbers, std::vector<UploadField>& fields);

// One side of the comparison: a record id and its normalised numbers.
struct SnapshotContact {
    int64_t recordId { 0 };
    std::vector<std::string> numbers;
};

struct SnapshotDiff {
    std::vector<int64_t> deletedRows;    // rows whose person is gone
    std::vector<int64_t> changedRecords; // contacts to upload again
};

// Both sequences in descending record-id order. A row that is last in its
// sequence is never deleted, and a contact without a row is not uploaded.
SnapshotDiff diffContacts(const std::vector<SnapshotContact>& rows, const std::vector<SnapshotContact>& contacts);

}
