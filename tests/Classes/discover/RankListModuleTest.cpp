// The ranking data layer on fixed replies: the rankings (304, broken XML,
// a code with entries), pages (missing ids, sex, deciphered names and the
// cache that enciphers them again, timestamps, hidden users), the cache
// file names and filter types, and what a page adds to the caches and the
// stored own profile.
#include "Classes/discover/RankListModule.h"
#include "Classes/shell/Preferences.h"

#include "platform/foundation/FileWriter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace murrex {
namespace {

// The second entry has no name and must be skipped, so three entries give two rankings. The third
// has no sceneid, which must come out as an absent value and not as an empty one.
constexpr const char* kRanks = R"(<?xml version="1.0"?><result><retVal>0</retVal><msg></msg><ranklist>
<rank name="charm" title="魅力榜" sceneid="1" showrandchat="1" showfliter="0" showtop10="1"/>
<rank title="no name"/>
<rank name="nearby" title="附近的人" showrandchat="0" showfliter="1" showtop10="0"/></ranklist></result>)";

// Each person covers a case: the first is complete, the second lacks a user id, the third has a
// sex of "2" and an age of 100. The two times differ on purpose: timestamp goes back with the next
// request, lastmodified goes into the stored profile.
constexpr const char* kPage = R"(<result><timestamp>1700000100</timestamp><profile><verified>1</verified><name>小明</name><sex>1</sex>
<address>深圳市</address><small>http://h/s</small><large>http://h/l</large><birthday>20</birthday><sign>hi</sign></profile>
<lastmodified>1700000000</lastmodified><buddies>
<buddy username="ENC:13900000001" name="林小雨" userid="11" sex="0" age="23" memberVip="1" photo="1" rankvalue="魅力 9800" lastlogin="5分钟前"/>
<buddy username="ENC:13900000002" name="no id" sex="1"/>
<buddy username="ENC:13900000003" name="陈子轩" userid="13" sex="2" age="100"/></buddies></result>)";

// A fake cipher: "ENC:" + the name.
UserNameCipher fakeCipher()
{
    // Deciphering takes off the four characters of "ENC:" and gives an empty text for input
    // without them; enciphering puts them back. A name in a file therefore shows by its prefix
    // whether it was enciphered.
    return { [](std::string_view hex) { return hex.rfind("ENC:", 0) == 0 ? std::string(hex.substr(4)) : std::string(); },
        [](std::string_view text) { return "ENC:" + std::string(text); } };
}

// Holds the replies to give and the requests received. An empty rankinit or body means no reply at
// all, while a Conditional of two empty strings plays a 304. Both kinds of request add to urls,
// but sinces grows with the conditional ones alone.
struct FakeService {
    std::optional<RankListModuleDAO::Environment::Conditional> rankinit;
    std::optional<std::string> body;
    std::vector<std::string> urls;
    std::vector<std::string> sinces;
    bool hidden { false };
};

// The data layer runs on an environment of lambdas that read m_service when they are called, so a
// test changes the next reply by assigning it before the request. Account, signature, own city and
// cipher are fixed, which makes the addresses and files predictable.
class RankListModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        auto& defaults = platform::UserDefaults::account();
        // The stamp of an earlier test could still be in the account defaults; the first request
        // would then carry it, where the tests expect none.
        defaults.remove(kRankListLastModifyKey);
        defaults.synchronize();
        RankListModuleDAO::Environment env;
        env.getIfModified = [this](const std::string& url, const std::string& since) {
            m_service.urls.push_back(url);
            m_service.sinces.push_back(since);
            return m_service.rankinit;
        };
        env.get = [this](const std::string& url) {
            m_service.urls.push_back(url);
            return m_service.body;
        };
        env.account = [] { return std::string("13800000001"); };
        env.signature = [] { return std::string("SIG"); };
        env.hiddenInScenes = [this] { return m_service.hidden; };
        env.ownCity = [] { return std::string("深圳市"); };
        env.cipher = fakeCipher();
        m_dao = std::make_shared<RankListModuleDAO>(env);
    }

    test::TempDir m_dir;
    FakeService m_service;
    // Declared after m_service and so destroyed before it, as its lambdas reach the service
    // through the fixture.
    std::shared_ptr<RankListModuleDAO> m_dao;
};

TEST_F(RankListModuleTest, RankingsAreReadCachedAndAskedAgainOnlyWithACache)
{
    // The first string is the reply's Last-Modified, kept and sent back as the condition of the
    // next request.
    m_service.rankinit = RankListModuleDAO::Environment::Conditional { "Mon, 01 Jan 2024 00:00:00 GMT", kRanks };
    auto [error, ranks] = m_dao->getRankList(platform::UserHandle::current());
    EXPECT_EQ(error.code, 0);
    ASSERT_EQ(ranks.size(), 2u); // the entry without a name is skipped
    EXPECT_EQ(ranks[0].rankId, "charm");
    EXPECT_EQ(ranks[0].sceneId, std::optional<std::string>("1"));
    EXPECT_EQ(ranks[1].showFilter, 1);
    EXPECT_FALSE(ranks[1].sceneId);
    // No list was stored yet: the first request asks unconditionally.
    EXPECT_EQ(m_service.sinces.front(), "");
    EXPECT_EQ(m_dao->getLocalCacheRankListArray().size(), 2u);

    // Unchanged: a 304 hands the stored list over as current.
    m_service.rankinit = RankListModuleDAO::Environment::Conditional { "", "" };
    auto [again, same] = m_dao->getRankList(platform::UserHandle::current());
    EXPECT_EQ(m_service.sinces.back(), "Mon, 01 Jan 2024 00:00:00 GMT");
    EXPECT_EQ(again.code, 0);
    ASSERT_EQ(same.size(), 2u);
    // Compared by content: the second list is read back from the cache and is not the same object.
    EXPECT_TRUE(same[0].isEquivalentAnotherObj(ranks[0]));

    // The cache file lost: no If-Modified-Since, so the list cannot get stuck.
    platform::flushFileWriter();
    std::filesystem::remove(platform::documentsDir() / "rankListData");
    // The result does not matter here, just the condition that was sent.
    m_dao->getRankList(platform::UserHandle::current());
    EXPECT_EQ(m_service.sinces.back(), "");
}

TEST_F(RankListModuleTest, RankingFailuresKeepTheCache)
{
    struct Case {
        const char* name;
        std::optional<RankListModuleDAO::Environment::Conditional> reply;
        int64_t code;
        // The number of rankings expected both in the answer and in the cache afterwards.
        size_t ranks;
    };
    // The first four replies give nothing usable and end in the same network failure. The last has
    // a code of its own, 7, and two entries: the code is passed on, and the entries are still
    // returned and cached.
    const Case cases[] = {
        { "no reply", std::nullopt, kRankNetworkFailure, 0 },
        { "broken XML", RankListModuleDAO::Environment::Conditional { "", "<result><retVal>0</ret" }, kRankNetworkFailure, 0 },
        { "empty result", RankListModuleDAO::Environment::Conditional { "", "<result></result>" }, kRankNetworkFailure, 0 },
        { "304 without a list", RankListModuleDAO::Environment::Conditional { "", "" }, kRankNetworkFailure, 0 },
        { "a code with entries", RankListModuleDAO::Environment::Conditional { "", R"(<result><retVal>7</retVal><msg>稍后</msg><ranklist>
            <rank name="a" title="A"/><rank name="b" title="B"/></ranklist></result>)" }, 7, 2 },
    };
    for (const auto& c : cases) {
        // Each case starts without a stored list. Otherwise the 304 case would find one to hand
        // over and would not fail.
        platform::flushFileWriter();
    std::filesystem::remove(platform::documentsDir() / "rankListData");
        m_service.rankinit = c.reply;
        auto [error, ranks] = m_dao->getRankList(platform::UserHandle::current());
        EXPECT_EQ(error.code, c.code) << c.name;
        EXPECT_EQ(ranks.size(), c.ranks) << c.name;
        if (c.code == kRankNetworkFailure) {
            EXPECT_EQ(error.description, kRankNetworkFailureText) << c.name;
        }
        EXPECT_EQ(m_dao->getLocalCacheRankListArray().size(), c.ranks) << c.name;
    }
}

TEST_F(RankListModuleTest, PageReadsPeopleAndSendsItsFilterAndStamp)
{
    m_service.body = kPage;
    m_service.hidden = true;
    // The address holds a space and an "&" to show the encoding; the position goes along as it
    // would from a real filter.
    FilterParameters filter { { "sex", "0" }, { "address", "深 圳&市" }, { "latitude", "22.5" }, { "longitude", "114.0" } };
    auto [error, page] = m_dao->getNetRankList("charm", 30, 0, filter, platform::UserHandle::current());
    ASSERT_TRUE(page);
    EXPECT_EQ(error.description, "succes");
    ASSERT_EQ(page->buddysArray.size(), 2u); // the person without a user id is dropped
    EXPECT_EQ(page->buddysArray[0].userPhoneName, "13900000001");
    EXPECT_EQ(page->buddysArray[0].sex, 0);
    EXPECT_EQ(page->buddysArray[0].memberVip, 1);
    // Index 1 is the third person of the reply, as the second was dropped. A sex of "2" is read as
    // -1, unknown.
    EXPECT_EQ(page->buddysArray[1].sex, -1); // "2"
    EXPECT_EQ(page->sex, 1);
    EXPECT_EQ(page->lastmodified, "1700000000");
    const std::string& url = m_service.urls.back();
    EXPECT_NE(url.find("sns/ranklist.php?username=13800000001&pwd=SIG&name=charm&limit=30&offset=0&status=0&sceneid=1"), std::string::npos)
        << url;
    // The space becomes "+" and the "&" becomes %26; sent as it is, the "&" would end the address
    // there and start another parameter.
    EXPECT_NE(url.find("address=%E6%B7%B1+%E5%9C%B3%26%E5%B8%82"), std::string::npos) << url;
    // No page of this ranking has been read yet, so there is no stamp to send.
    EXPECT_EQ(url.find("timestamp="), std::string::npos);
    // The stamp of the reply goes back with the next request of the ranking.
    m_dao->getNetRankList("charm", 30, 30, {}, platform::UserHandle::current());
    EXPECT_NE(m_service.urls.back().find("&timestamp=1700000100"), std::string::npos) << m_service.urls.back();

    // A single person is a page of one.
    m_service.body = R"(<result><profile><verified>0</verified></profile><buddies><buddy userid="5" name="一"/></buddies></result>)";
    auto [one, single] = m_dao->getNetRankList("charm", 30, 0, {}, platform::UserHandle::current());
    ASSERT_TRUE(single);
    EXPECT_EQ(single->buddysArray.size(), 1u);

    // No profile: the page is not built.
    m_service.body = "<result><buddies/></result>";
    auto [failed, none] = m_dao->getNetRankList("charm", 30, 0, {}, platform::UserHandle::current());
    EXPECT_EQ(failed.code, kRankNetworkFailure);
    EXPECT_FALSE(none);
}

TEST_F(RankListModuleTest, PageFailuresKeepTheStampOfWhatWasRead)
{
    struct Case {
        const char* name;
        std::optional<std::string> body;
        const char* stamp; // the stamp sent with the next request of the ranking
    };
    // Broken XML has a timestamp in its text, but the document cannot be read as a whole, so
    // nothing is kept. The last reply is sound XML that lacks a profile: the page fails, yet its
    // stamp 1700000300 is kept.
    const Case cases[] = {
        { "no reply", std::nullopt, "" },
        { "empty body", std::string(), "" },
        { "broken XML", std::string(R"(<result><timestamp>1700000200</timestamp><profile><verified>1</verified></prof)"), "" },
        { "no profile", std::string("<result><timestamp>1700000300</timestamp><buddies/></result>"), "1700000300" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A ranking name for each case keeps the stamp of one from turning up in the request of
        // another.
        std::string rank = std::string("r-") + c.name;
        m_service.body = c.body;
        auto [error, page] = m_dao->getNetRankList(rank, 30, 0, {}, platform::UserHandle::current());
        EXPECT_EQ(error.code, kRankNetworkFailure);
        EXPECT_EQ(error.description, kRankNetworkFailureText);
        EXPECT_FALSE(page);
        // The second request is made for its address alone, so it needs no reply.
        m_service.body = std::nullopt;
        m_dao->getNetRankList(rank, 30, 30, {}, platform::UserHandle::current());
        const std::string& next = m_service.urls.back();
        // Tests the first character: an empty stamp means that the parameter must be left out
        // altogether.
        if (*c.stamp)
            EXPECT_NE(next.find(std::string("&timestamp=") + c.stamp), std::string::npos) << next;
        else
            EXPECT_EQ(next.find("timestamp="), std::string::npos) << next;
    }
}

TEST_F(RankListModuleTest, CacheNamesIgnoreThePosition)
{
    // The two filters agree in sex and address and differ in position alone, so moving about must
    // not lose the cached page.
    FilterParameters here { { "sex", "1" }, { "address", "" }, { "latitude", "22.5" }, { "longitude", "114.0" } };
    FilterParameters there { { "sex", "1" }, { "address", "" }, { "latitude", "39.9" }, { "longitude", "116.4" } };
    auto a = m_dao->getLocalCahceRankContentFilePathByParameterDic(here, "nearby");
    auto b = m_dao->getLocalCahceRankContentFilePathByParameterDic(there, "nearby");
    // Two absent paths would also compare equal, so there must be a path before the comparison
    // means anything.
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->filename().string().size(), 32u);
    EXPECT_NE(a, m_dao->getLocalCahceRankContentFilePathByParameterDic(here, "charm"));
    // Without a ranking id there is no file name, and so nothing to read either.
    EXPECT_FALSE(m_dao->getLocalCahceRankContentFilePathByParameterDic({}, ""));
    EXPECT_FALSE(m_dao->getLocalRankContentListDataById("", {}));
    // Position only: named by the rank id alone.
    EXPECT_EQ(m_dao->getLocalCahceRankContentFilePathByParameterDic({ { "latitude", "1" }, { "longitude", "2" } }, "charm"),
        m_dao->getLocalCahceRankContentFilePathByParameterDic({}, "charm"));
}

TEST_F(RankListModuleTest, FilterTypesAndTitles)
{
    struct Case {
        FilterParameters filter;
        RankSearchListType type;
    };
    // Sex alone gives 1 or 2, address alone 3, both together 4 or 5. Empty values count as not
    // set, and an unknown sex such as "7" falls back to 0.
    const Case cases[] = {
        { {}, 0 },
        { { { "sex", "" }, { "address", "" } }, 0 },
        { { { "sex", "1" } }, 1 },
        { { { "sex", "0" }, { "address", "" } }, 2 },
        { { { "address", "深圳市" } }, 3 },
        { { { "sex", "1" }, { "address", "深圳市" } }, 4 },
        { { { "sex", "0" }, { "address", "深圳市" } }, 5 },
        { { { "sex", "7" } }, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchListTypeOf(c.filter), c.type);
    // Going from type to filter and back must give the same type for each from 0 to 5.
    for (RankSearchListType type = 0; type <= 5; ++type)
        EXPECT_EQ(searchListTypeOf(m_dao->getSearchListPameterByListType(type)), type) << type;
    EXPECT_EQ(searchListTitle(4), "搜索(同城,男)");
    EXPECT_EQ(searchListTitle(9), "搜索");
    // A type outside the table gives the filter with both values empty, which reads as type 0.
    EXPECT_EQ(m_dao->getSearchListPameterByListType(9), (FilterParameters { { "sex", "" }, { "address", "" } }));
    // Having the key is enough, even with an empty value; a position by itself does not count as a
    // filter.
    EXPECT_TRUE(RankListModuleDAO::checkIfHaveNecessayPameter({ { "sex", "" } }));
    EXPECT_FALSE(RankListModuleDAO::checkIfHaveNecessayPameter({ { "latitude", "1" }, { "longitude", "2" } }));
    // A type saved without a ranking id is dropped: reading it back at the end gives 0 and not 4.
    m_dao->saveLastSearchListType(4, "", platform::UserHandle::current());
    m_dao->saveLastSearchListType(5, "nearby", platform::UserHandle::current());
    EXPECT_EQ(m_dao->getLastSavedSearchListTypeByRankId("nearby"), 5);
    EXPECT_EQ(m_dao->getLastSavedSearchListTypeByRankId(""), 0);
}

TEST_F(RankListModuleTest, FirstPagesAreCachedAnnouncedAndRefreshTheProfile)
{
    m_service.body = kPage;
    auto [error, page] = m_dao->getNetRankList("nearby", 30, 0, {}, platform::UserHandle::current());
    ASSERT_TRUE(page);
    RankListModuleBL bl(m_dao);
    std::vector<FilterSuccessInfo> announced;
    // Declared after announced, so the observer goes before the list that its callback writes to.
    platform::ObserverScope scope;
    scope.observe(kFilterSuccessNotification, [&](const platform::Notification& n) {
        if (const auto* info = n.objectAs<FilterSuccessInfo>())
            announced.push_back(*info);
    });
    // The stored values differ from those of the page, so "1" and "深圳市" below can only have come
    // from the page.
    saveCurrentUserInfo({ { "verified", "0" }, { "address", "广州市" }, { "email", "kept" } }, platform::UserHandle::current());

    FilterParameters filter { { "sex", "0" }, { "address", "" }, { "latitude", "22.5" }, { "longitude", "114" } };
    // Offset 30 makes this a later page. It still refreshes the own profile, although it leaves
    // the cache and the observers alone.
    bl.pageArrived(*page, "nearby", 30, filter, platform::UserHandle::current());
    EXPECT_TRUE(announced.empty()); // a later page is neither cached nor announced
    EXPECT_FALSE(bl.getLocalRankContentListDataById("nearby", filter));
    auto profile = currentUserProfile();
    EXPECT_EQ(profile["verified"].toString(), "1");
    EXPECT_EQ(profile["address"].toString(), "深圳市");
    EXPECT_EQ(profile["lastmodified"].toString(), "1700000000");

    // Offset 0 is a first page: it is cached, its filter type is stored and observers are told.
    bl.pageArrived(*page, "nearby", 0, filter, platform::UserHandle::current());
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].FilterSuccessPmRankId, "nearby");
    EXPECT_EQ(announced[0].FilterSuccessPamaterDic, filter);
    // Sex "0" with an empty address is type 2; the position in the filter has no part in it.
    EXPECT_EQ(bl.getLastSavedSearchListTypeByRankId("nearby"), 2);
    auto cached = bl.getLocalRankContentListDataById("nearby", filter);
    ASSERT_TRUE(cached);
    ASSERT_EQ(cached->buddysArray.size(), 2u);
    // Reading the cache deciphers the name again, so callers see the plain one although the file
    // does not hold it.
    EXPECT_EQ(cached->buddysArray[0].userPhoneName, "13900000001");
    // The cache file holds the name enciphered again.
    auto path = m_dao->getLocalCahceRankContentFilePathByParameterDic(filter, "nearby");
    std::string text;
    {
        // The cache is written through the file writer, so its queue is emptied before the file is
        // opened.
        platform::flushFileWriter();
        std::ifstream in(*path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(text.find("ENC:13900000001"), std::string::npos);

    // Position only: cached, no type stored, nothing announced.
    FilterParameters position { { "latitude", "22.5" }, { "longitude", "114" } };
    bl.pageArrived(*page, "charm", 0, position, platform::UserHandle::current());
    EXPECT_EQ(announced.size(), 1u);
    // Found with an empty filter, because a filter of position alone names its file by the ranking
    // id.
    EXPECT_TRUE(bl.getLocalRankContentListDataById("charm", {}));
}

TEST_F(RankListModuleTest, RandomChatEntryAndItsCache)
{
    // The description keeps its {num} placeholder through reading and saving; the number travels
    // beside it as text.
    m_service.body = R"(<result><retVal>0</retVal><randomchat title="随机聊天" desc="有{num}人" number="36"/></result>)";
    auto [error, entry] = m_dao->getRandomChatEntity();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->number, "36");
    ASSERT_TRUE(m_dao->saveRandomChatEntity(*entry, platform::UserHandle::current()));
    EXPECT_EQ(m_dao->getLocalRandomChatEntity()->desc, "有{num}人");
    // A code other than 0 gives no entry, and the reply's own code and message become the error.
    m_service.body = R"(<result><retVal>3</retVal><msg>暂不可用</msg></result>)";
    auto [refused, none] = m_dao->getRandomChatEntity();
    EXPECT_FALSE(none);
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(refused.description, "暂不可用");
}

}
}
