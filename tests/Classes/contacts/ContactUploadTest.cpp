/*
 * Checks how address-book persons become upload fields and how stored snapshot rows are compared
 * with the current contacts. Both functions are called on plain values, so neither a service nor
 * an address book is needed.
 */
#include "Classes/contacts/ContactUpload.h"

#include <gtest/gtest.h>

using namespace murrex;

TEST(ContactUploadTest, OnlyMobileNumbersAreSentUnderThePersonsName)
{
    platform::Person zhang;
    zhang.lastName = "张";
    zhang.firstName = "三";
    zhang.phones = { { "mobile", "+86 138 0000 0001" }, { "home", "(0755)8888-1234" } };
    std::vector<UploadField> fields;
    appendUploadFields(zhang, fields);
    EXPECT_EQ(fields, (std::vector<UploadField> { { "data[13800000001]", "张 三" } }));

    // An empty name is sent as 未命名, so a person without a name still reaches the service.
    platform::Person nameless;
    nameless.phones = { { "mobile", "13900000002" }, { "mobile", "13900000002" } };
    fields.clear();
    appendUploadFields(nameless, fields);
    EXPECT_EQ(fields.size(), 2u); // the same number twice gives two fields
    EXPECT_EQ(fields[0].value, "未命名");

    // This overload gets bare numbers without labels and still leaves out 075588881234, so the
    // digits alone must be enough to reject a landline.
    fields.clear();
    appendUploadFields("张三", { "13800000001", "075588881234" }, fields);
    EXPECT_EQ(fields, (std::vector<UploadField> { { "data[13800000001]", "张三" } }));
}

TEST(ContactUploadTest, SnapshotWalkTable)
{
    struct Case {
        const char* what;
        std::vector<SnapshotContact> rows, contacts;
        std::vector<int64_t> deleted, changed;
    };
    // Rows and contacts are both given in descending record id, the order the walk relies on. A
    // changed number list, even a mere reordering, reports the record as changed, while contact 55
    // without a row appears in neither result.
    const Case cases[] = {
        { "rows 50, 40 against contacts 50, 45: row 40 stays", { { 50, { "1" } }, { 40, { "2" } } },
            { { 50, { "1" } }, { 45, { "3" } } }, {}, {} },
        { "changed numbers are uploaded again", { { 50, { "1" } } }, { { 50, { "1", "2" } } }, {}, { 50 } },
        { "same numbers in another order differ", { { 50, { "1", "2" } } }, { { 50, { "2", "1" } } }, {}, { 50 } },
        { "a deleted person loses its row", { { 60, { "1" } }, { 50, { "2" } } }, { { 50, { "2" } } }, { 60 }, {} },
        { "no contacts: every row goes", { { 60, { "1" } }, { 50, { "2" } } }, {}, { 60, 50 }, {} },
        { "a contact without a row is not uploaded", { { 50, { "1" } } }, { { 55, { "9" } }, { 50, { "1" } } }, {}, {} },
    };
    for (const Case& c : cases) {
        SnapshotDiff diff = diffContacts(c.rows, c.contacts);
        EXPECT_EQ(diff.deletedRows, c.deleted) << c.what;
        EXPECT_EQ(diff.changedRecords, c.changed) << c.what;
    }
}
