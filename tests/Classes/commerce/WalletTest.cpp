// The wallet record service: replies through its key paths (missing keys,
// a refused reply, no reply, broken XML), which answers are kept in the
// wallet file, and what the file gives back.
#include "Classes/commerce/WalletEntity.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <chrono>

namespace murrex {
namespace {

using namespace std::chrono_literals;

// Each test gets a temporary data root of its own, so it begins without a wallet file and what one
// test keeps is not seen by the next.
class WalletTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDataRoot(m_dir.path()); }

    // One fetch through the business layer with the body the service gives.
    std::pair<std::optional<WalletEntity>, WalletError> fetch(std::optional<std::string> body)
    {
        // A new WalletBL is made for each call, so a later reader finds a kept record through the
        // wallet file and not through this object.
        WalletBL wallet;
        wallet.dao().fetch = [body] { return body; };
        bool answered = false;
        std::pair<std::optional<WalletEntity>, WalletError> answer;
        wallet.getWalletEntityWithBlock([&](std::optional<WalletEntity> entity, WalletError error) {
            answered = true;
            answer = { entity, error };
        });
        // The block writes to this function's locals by reference, so the loop has to run until it
        // has answered.
        platform::RunLoop::main().runUntil([&] { return answered; }, murrex::test::kPatience);
        // EXPECT and not ASSERT, which needs a function returning void. After a timeout the
        // failure is noted and the caller gets an answer without a record.
        EXPECT_TRUE(answered);
        return answer;
    }

    test::TempDir m_dir;
};

TEST_F(WalletTest, RepliesThroughTheKeyPaths)
{
    // Three kinds of failure are told apart. Readable XML that lacks a needed field, or has two
    // jifen, gives no record, code 0 and empty text. A retVal at the top gives its own number as
    // the code, 5 here, while one inside result is not taken as a refusal. Broken XML, an empty
    // body and no body all give -10000 with the network text.
    struct Case {
        const char* name;
        std::optional<std::string> body;
        bool record;
        int code;
        const char* text;
    } cases[] = {
        { "all three", "<result><zorbit>120</zorbit><jifen>30</jifen><expiration>2027-12-31</expiration></result>", true, 0, "succes" },
        { "no expiry", "<result><zorbit>120</zorbit><jifen>30</jifen></result>", true, 0, "succes" },
        { "no points", "<result><zorbit>120</zorbit></result>", false, 0, "" },
        { "points as a list", "<result><zorbit>1</zorbit><jifen>1</jifen><jifen>2</jifen></result>", false, 0, "" },
        { "refused", "<retVal>5</retVal>", false, 5, "" },
        { "refusal inside", "<result><retVal>5</retVal><msg>no</msg></result>", false, 0, "" },
        { "broken", "<result><zorbit>1", false, -10000, "网络异常，请检查网络！" },
        { "empty", std::string(), false, -10000, "网络异常，请检查网络！" },
        { "no reply", std::nullopt, false, -10000, "网络异常，请检查网络！" },
    };
    for (const auto& c : cases) {
        auto [entity, error] = fetch(c.body);
        EXPECT_EQ(entity.has_value(), c.record) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(error.localizedDescription, c.text) << c.name;
    }
    auto [entity, error] = fetch("<result><zorbit>120</zorbit><jifen>30</jifen></result>");
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->zorBitNumber, "120");
    EXPECT_EQ(entity->integration, "30");
    // A missing expiration stays an empty optional, not an empty string, and does not cost the
    // reply its record.
    EXPECT_FALSE(entity->expiration);
}

TEST_F(WalletTest, OnlyAGoodRecordReplacesTheFile)
{
    WalletBL wallet;
    EXPECT_FALSE(wallet.getLocalWalletEntity());
    fetch("<result><zorbit>120</zorbit><jifen>30</jifen></result>");
    auto kept = wallet.getLocalWalletEntity();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->zorBitNumber, "120");
    EXPECT_FALSE(kept->expiration);
    // A reply without points, a refusal, no reply: the file stays.
    fetch("<result><zorbit>999</zorbit></result>");
    fetch("<retVal>1</retVal>");
    fetch(std::nullopt);
    kept = wallet.getLocalWalletEntity();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->zorBitNumber, "120");
    fetch("<result><zorbit>7</zorbit><jifen>1</jifen><expiration>2028-01-01</expiration></result>");
    kept = wallet.getLocalWalletEntity();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->zorBitNumber, "7");
    EXPECT_EQ(kept->expiration, "2028-01-01");
}

TEST_F(WalletTest, TheFileGivesNoneWhenItHoldsNoRecord)
{
    WalletDAO dao;
    auto path = dao.getWalletEntityLocalPath();
    // Three files hold no record in different ways: no bytes at all, a property list with an empty
    // dictionary, and one whose root is an array.
    ASSERT_TRUE(platform::writeFileAtomically(path, ""));
    EXPECT_FALSE(dao.getLocalWalletEntity());
    ASSERT_TRUE(platform::writePropertyListFile(path, platform::PlistValue(platform::PlistValue::Dictionary {})));
    EXPECT_FALSE(dao.getLocalWalletEntity());
    ASSERT_TRUE(platform::writePropertyListFile(path, platform::PlistValue(platform::PlistValue::Array {})));
    EXPECT_FALSE(dao.getLocalWalletEntity());
    // A record without points is no record.
    WalletEntity partial { "5", "", std::nullopt };
    // The record's fields lie one level down, under "result". Erasing the key makes jifen missing,
    // which differs from the empty string the entity was built with.
    auto d = partial.toDictionary();
    d["result"].dictionary()->erase("jifen");
    ASSERT_TRUE(platform::writePropertyListFile(path, platform::PlistValue(d)));
    EXPECT_FALSE(dao.getLocalWalletEntity());
}

}
}
