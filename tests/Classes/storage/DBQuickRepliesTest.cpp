// The per-account gift cache (quick replies are covered with the set-up).
#include "tests/Classes/storage/StorageTestSupport.h"

using namespace murrex;
using namespace murrex::test;

namespace {
// Stores gifts one at a time and as a list and checks what each account reads back. makeGift
// leaves the image name unset, and the name too unless given, so that the tests can tell an unset
// text from an empty one. Single inserts append rows, and the newest row supplies the count.
Gift makeGift(int64_t id, int64_t count, std::optional<std::string> name = std::nullopt, int64_t price = 0)
{
    Gift gift;
    gift._giftID = id;
    gift._giftCount = count;
    gift._giftName = std::move(name);
    gift._giftPrice = price;
    return gift;
}
}

class FriendGifts : public StoreTest { };

TEST_F(FriendGifts, EachSentGiftAddsARowAndTheNewestCountWins)
{
    m_db->insertFriendGift(makeGift(3, 2, "rose"), "ann");
    for (int i = 0; i < 2; ++i) {
        // The caller does the adding: it reads 2 and stores 3, then reads 3 and stores 4, which
        // leaves three rows.
        int32_t count = m_db->getGiftCountByUidAndGifId("ann", 3);
        m_db->insertFriendGift(makeGift(3, count + 1, "rose", 10), "ann");
    }
    EXPECT_EQ(m_db->getGiftCountByUidAndGifId("ann", 3), 4);
    EXPECT_EQ(m_db->getGiftCountByUidAndGifId("ann", 99), 0);
    auto gifts = m_db->GetGiftListByUserName("ann");
    ASSERT_EQ(gifts.size(), 3u);
    EXPECT_EQ(gifts[2]._giftCount, 4);
    EXPECT_EQ(gifts[2]._giftPrice, 10);
    EXPECT_EQ(gifts[2]._giftName, "rose");
    EXPECT_FALSE(gifts[2]._giftImageName);
}

TEST_F(FriendGifts, ListsReplaceAnAccountsCacheAndDeletesReachEveryAccount)
{
    std::vector<Gift> list = { makeGift(1, 5, "it's a 礼物", 100), makeGift(2, 1) };
    // Without an account name nothing of the list is stored.
    m_db->insertFriendGiftArray(list, "");
    EXPECT_EQ(raw("SELECT count(*) FROM FRIENDMAPPINGGIFT;"), (Rows { { "0" } }));
    m_db->insertFriendGiftArray(list, "ann");
    m_db->insertFriendGiftArray(list, "bob");
    auto gifts = m_db->GetGiftListByUserName("ann");
    ASSERT_EQ(gifts.size(), 2u);
    EXPECT_EQ(gifts[0]._giftName, "it's a 礼物");
    EXPECT_EQ(gifts[0]._giftPrice, 100);
    EXPECT_EQ(gifts[1]._giftName, ""); // unset names are stored empty by lists
    EXPECT_EQ(gifts[1]._giftImageName, "");

    // Reaches both accounts, so Bob goes from two gifts to one; the delete by name then touches
    // only Ann.
    m_db->deleteGiftByFriendGiftId(1);
    EXPECT_EQ(m_db->GetGiftListByUserName("bob").size(), 1u);
    m_db->deleteGiftByFriendName("ann");
    EXPECT_TRUE(m_db->GetGiftListByUserName("ann").empty());
    EXPECT_EQ(m_db->GetGiftListByUserName("bob").size(), 1u);
}
