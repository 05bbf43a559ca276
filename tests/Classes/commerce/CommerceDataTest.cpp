// The product lists and the purchase data layer on fixed replies: the list
// reader's stops (same stamp, 304, no element, a failed write), elements at
// any depth, the more-ways switch and button, icon names and hex colours;
// the product list and detail replies (one, many, none, "null" attributes,
// coupons, errors) and the product cache.
#include "Classes/commerce/PaymentResourceManager.h"
#include "Classes/commerce/PurchaseBL.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/ui/Image.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>

namespace murrex {
namespace {

using namespace std::chrono_literals;

// The defaults key under which the list's stamp is kept. The "_unpb" ending is the one
// getTimeCache appends to a name.
constexpr const char* kTimeKey = "PerchaseMainViewTime_unpb";
constexpr const char* kArrayFile = "PerchaseXMLArray";

// Used by both readers, which see it differently. The list reader takes products at any depth and
// finds three; the product list reader takes the direct children of productlist and finds two,
// without the nested one. The third product has a "null" attribute, and morepay and button set off
// the two button callbacks.
constexpr const char* kList = R"(<?xml version="1.0"?><result><retVal>0</retVal><msg>ok</msg><productlist>
<product proid="1" appid="a.1" title="60 Zorbit" titlecolor="#FF8000" price="6" paymodes="1,2,6"/>
<group><product proid="2" title="nested"/></group>
<product proid="3" ico="null" paymodes="appstore"/></productlist>
<morepay attribute="1"/><button name="更多方式" url="http://x/more"/></result>)";

// Counts the manager's callbacks. One recorder serves all process calls of a test, so the counts
// add up: a count still at 1 after several more replies means that none of them reported anything.
struct Recorder : PaymentResourceManagerDelegate {
    int finished { 0 };
    int moreButton { 0 };
    std::vector<std::pair<std::string, std::string>> buttons;
    void PaymentResourceManagerXMLparserDidFinish() override { ++finished; }
    void PaymentResourceManagerShowMoreButton() override { ++moreButton; }
    void PaymentResourceManagerShowNewButtonTitle(const std::string& title, const std::string& link) override
    {
        buttons.emplace_back(title, link);
    }
};

class CommerceDataTest : public ::testing::Test {
protected:
    // Each test gets its own data folder, and the two defaults are removed as well. A stamp left
    // behind would make a reply with the same stamp look already read, and the test's first list
    // would be ignored.
    void SetUp() override
    {
        platform::setDataRoot(m_dir.path());
        auto& defaults = platform::UserDefaults::account();
        defaults.remove(kTimeKey);
        defaults.remove(PaymentResourceManager::kShowMoreButtonKey);
    }

    // Builds a new manager for each reply, so nothing can be remembered in the object: whatever
    // one call knows of the one before comes from the stored stamp and the array file. True means
    // that a new list was read, which holds even when writing it failed.
    bool process(const std::optional<ConditionalReply>& reply, const std::string& key = "product")
    {
        PaymentResourceManager manager(platform::UserHandle::current(), &m_recorder);
        return manager.processXMLwithDataArray(reply, key, kTimeKey, kArrayFile);
    }

    test::TempDir m_dir;
    Recorder m_recorder;
};

TEST_F(CommerceDataTest, ListElementsAtAnyDepthAreKeptWithTheirStamp)
{
    ASSERT_TRUE(process(ConditionalReply { "Mon, 01 Jan 2024", kList }));
    auto array = PaymentResourceManager::readArrayFile(kArrayFile);
    // Three with the nested product, in document order, so the one inside group is at index 1.
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(*array[1].dictionary()->at("title").string(), "nested");
    EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "Mon, 01 Jan 2024");
    EXPECT_EQ(m_recorder.finished, 1);
    EXPECT_EQ(m_recorder.moreButton, 1);
    // The switch is also stored in the defaults, besides being reported through the callback.
    EXPECT_EQ(platform::UserDefaults::account().string(PaymentResourceManager::kShowMoreButtonKey), "1");
    ASSERT_EQ(m_recorder.buttons.size(), 1u);
    EXPECT_EQ(m_recorder.buttons[0].second, "http://x/more");
}

// One good reply sets the starting point, then each case must leave the file's bytes, the stamp
// and the callback counts as they were. The cases share that state: since none may change it, each
// one starts from the same list and from "stamp-1".
TEST_F(CommerceDataTest, RepliesThatChangeNothing)
{
    ASSERT_TRUE(process(ConditionalReply { "stamp-1", kList }));
    // Compared as raw bytes, so even a rewrite that kept the number of elements but changed their
    // content would show.
    const std::string before = *platform::readFile(PaymentResourceManager::getPayMentMainHomePath() / kArrayFile);
    struct Case {
        const char* name;
        std::optional<ConditionalReply> reply;
    };
    // Several cases carry something worth reading, so that an ignored reply can be told from an
    // empty one: product 9 with the known stamp or with no stamp would change the file if it were
    // read. Other cases bring a new stamp without a usable product, and that stamp must not be
    // stored either.
    const Case cases[] = {
        { "same stamp", ConditionalReply { "stamp-1", "<result><product proid=\"9\"/></result>" } },
        { "304", ConditionalReply { "", "" } },
        { "no Last-Modified", ConditionalReply { "", "<result><product proid=\"9\"/></result>" } },
        { "no reply", std::nullopt },
        { "no element of the key", ConditionalReply { "stamp-2", "<result><other/></result>" } },
        { "broken document", ConditionalReply { "stamp-3", "<result><product proid=\"9\"" } },
        { "empty morepay", ConditionalReply { "stamp-4", "<result><morepay attribute=\"\"/></result>" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(process(c.reply));
        EXPECT_EQ(*platform::readFile(PaymentResourceManager::getPayMentMainHomePath() / kArrayFile), before);
        EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "stamp-1");
    }
    // Both counts come from the good reply at the start of the test.
    EXPECT_EQ(m_recorder.finished, 1);
    EXPECT_EQ(m_recorder.moreButton, 1);
}

TEST_F(CommerceDataTest, AFailedWriteKeepsTheStampSoTheReplyIsReadAgain)
{
    // A folder where the array file should be: the write fails.
    std::filesystem::create_directories(PaymentResourceManager::getPayMentMainHomePath() / kArrayFile);
    // The reply itself was read, so the result is true and the delegate is told, although nothing
    // reached the disk.
    EXPECT_TRUE(process(ConditionalReply { "stamp-1", kList }));
    EXPECT_EQ(m_recorder.finished, 1);
    // Had "stamp-1" been stored here, the same reply would next time count as already read and the
    // list would never be saved.
    EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "");
}

// A list's stamp is kept with the list, in the account's own place: the
// next account on the device asks for its lists afresh (no stamp of the
// first, so no 304 over an empty list), and an answer read for one account
// is kept for no account once another one signed in.
TEST_F(CommerceDataTest, EachAccountKeepsItsOwnStampsBesideItsLists)
{
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    ASSERT_TRUE(process(ConditionalReply { "stamp-a", kList }));
    // A refresh asked as the first account, whose answer comes later.
    PaymentResourceManager late(platform::UserHandle::current(), &m_recorder);
    const size_t firstCount = PaymentResourceManager::readArrayFile(kArrayFile).size();

    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "") << "the next account starts from the first one's stamp";
    EXPECT_TRUE(PaymentResourceManager::readArrayFile(kArrayFile).empty());
    // Its own list with the same stamp is read and kept.
    ASSERT_TRUE(process(ConditionalReply { "stamp-a", "<result><product proid=\"7\"/></result>" }));
    EXPECT_EQ(PaymentResourceManager::readArrayFile(kArrayFile).size(), 1u);
    EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "stamp-a");

    // The first account's late answer is kept for nobody.
    late.processXMLwithDataArray(ConditionalReply { "stamp-b", "<result><product proid=\"8\"/><product proid=\"9\"/></result>" },
        "product", kTimeKey, kArrayFile);
    EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "stamp-a");
    EXPECT_EQ(PaymentResourceManager::readArrayFile(kArrayFile).size(), 1u);

    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    // Back in the first account, its list has its old length and its stamp is still "stamp-a":
    // neither the second account's list nor the late answer touched them.
    EXPECT_EQ(PaymentResourceManager::readArrayFile(kArrayFile).size(), firstCount);
    EXPECT_EQ(platform::UserDefaults::account().string(kTimeKey), "stamp-a");
    ASSERT_TRUE(platform::switchUserFolder(""));
}

// Each address keeps its own picture, whatever its last part; the pictures
// the cache folder kept under the old cut names go, its lists stay.
TEST_F(CommerceDataTest, EachIconAddressKeepsItsOwnPicture)
{
    const std::filesystem::path home = PaymentResourceManager::getPayMentMainHomePath();
    // Two plain colours, so that a single pixel tells which picture was stored under an address.
    const std::string red = *platform::ui::Image::filled({ 4, 4 }, platform::ui::Color::rgb(255, 0, 0), 1).pngData();
    const std::string blue = *platform::ui::Image::filled({ 4, 4 }, platform::ui::Color::rgb(0, 0, 255), 1).pngData();
    // A picture under the old scheme, where the name was cut before the size: both addresses below
    // would have shared this one file.
    ASSERT_TRUE(platform::writeFileAtomically(home / "icon.php?name=zorbit", red));
    // Puts a list into the same folder, to show that clearing out old pictures leaves it alone.
    ASSERT_TRUE(process(ConditionalReply { "stamp-a", kList }));

    const std::string small = "http://pay.example/icon.php?name=zorbit_300";
    const std::string large = "http://pay.example/icon.php?name=zorbit_680";
    EXPECT_TRUE(PaymentResourceManager::getImageFromLocalCacheWithUrl(small).isNull()) << "an icon under its old name is not read";
    EXPECT_FALSE(platform::fileExists(home / "icon.php?name=zorbit")) << "and is gone";
    EXPECT_EQ(PaymentResourceManager::readArrayFile(kArrayFile).size(), 3u) << "the list beside it stays";

    ASSERT_TRUE(PaymentResourceManager::storeImageForUrl(small, red, platform::UserHandle::current()));
    ASSERT_TRUE(PaymentResourceManager::storeImageForUrl(large, blue, platform::UserHandle::current()));
    // The last part is the same as in the small icon's address, but host and path differ. It
    // stores blue, so the small icon would no longer read red below if the name came from the last
    // part alone.
    ASSERT_TRUE(PaymentResourceManager::storeImageForUrl("http://other.example/x/icon.php?name=zorbit_300", blue, platform::UserHandle::current()));
    auto colourOf = [](const std::string& url) { return PaymentResourceManager::getImageFromLocalCacheWithUrl(url).colorAt(1, 1); };
    EXPECT_EQ(colourOf(small), platform::ui::Color::rgb(255, 0, 0));
    EXPECT_EQ(colourOf(large), platform::ui::Color::rgb(0, 0, 255));
    // An address that was never stored finds nothing, even though its beginning matches two that
    // were.
    EXPECT_TRUE(PaymentResourceManager::getImageFromLocalCacheWithUrl("http://pay.example/icon.php?name=zorbit_999").isNull());
    EXPECT_TRUE(PaymentResourceManager::getImageFromLocalCacheWithUrl("").isNull());
    EXPECT_FALSE(PaymentResourceManager::storeImageForUrl("", red, platform::UserHandle::current()));
}

// The names are compared with each other, not with fixed values: what matters is that different
// addresses get different names, and that the same address gets the same name each time, since a
// stored picture is found again by it.
TEST(PaymentResourceManagerNames, IconCacheNamesAndColours)
{
    EXPECT_NE(PaymentResourceManager::getimageNameFromUrl("http://a/icon.php?name=zorbit_300"),
        PaymentResourceManager::getimageNameFromUrl("http://a/icon.php?name=zorbit_680"));
    EXPECT_NE(PaymentResourceManager::getimageNameFromUrl("http://one/pay_ico.png"), PaymentResourceManager::getimageNameFromUrl("http://two/x/pay_ico.png"));
    EXPECT_EQ(PaymentResourceManager::getimageNameFromUrl("http://a/b/icon_30.png"), PaymentResourceManager::getimageNameFromUrl("http://a/b/icon_30.png"));
    // A name of the folder's own: no address text reaches the file system.
    auto name = PaymentResourceManager::getimageNameFromUrl("http://a/../../etc/passwd");
    ASSERT_TRUE(name);
    // Lists the characters allowed anywhere in a name: the letters of "icon", the dash and
    // lowercase hex digits. Neither a dot nor a slash is among them, so a name cannot lead out of
    // the cache folder.
    EXPECT_EQ(name->find_first_not_of("icon-0123456789abcdef"), std::string::npos) << *name;
    EXPECT_FALSE(PaymentResourceManager::getimageNameFromUrl(""));
    EXPECT_EQ(PaymentResourceManager::getTimeCache("X"), "X_unpb");
    EXPECT_FALSE(PaymentResourceManager::getTimeCache(nullptr));

    const auto orange = platform::ui::Color::rgb(255, 128, 0);
    // The same colour in each accepted spelling: either case, surrounding white space, and the
    // prefixes "#" and "0x", even both together. FF, 80 and 00 give 255, 128 and 0.
    for (const char* text : { "#FF8000", "0xff8000", " ff8000 \n", "0X#ff8000" })
        EXPECT_EQ(PaymentResourceManager::hexStringToColor(text), orange) << text;
    const auto black = platform::ui::Color::rgb(0, 0, 0);
    // Anything other than six hex digits after the prefix gives black. The three-digit short form
    // is not widened either: "#F80" is black, not orange.
    for (const char* text : { "#F80", "", "#FF80000", "zzzzzz" })
        EXPECT_EQ(PaymentResourceManager::hexStringToColor(text), black) << text;
}

// A service's colour for a product's text on its white row: kept when it
// reads, darkened in its own hue when it is too light (the orange of the
// offers), black when none is given.
TEST(PurchaseReplies, RowTextColourReadsOnWhite)
{
    // Relative luminance as WCAG defines it: each sRGB channel is made linear, then the three are
    // weighted, green the most. Black gives 0 and white 1.
    auto luminance = [](const platform::ui::Color& c) {
        auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * ch(c.r) + 0.7152 * ch(c.g) + 0.0722 * ch(c.b);
    };
    struct Case {
        const char* text;
        // Whether the given colour must come through unchanged.
        bool kept;
    } cases[] = { { "#FF8000", false }, { "#FFFFFF", false }, { "#00A5E0", false }, { "#336699", true }, { "#000000", true }, { "", true } };
    for (auto [text, kept] : cases) {
        auto given = std::string(text).empty() ? platform::ui::Color::rgb(0, 0, 0) : PaymentResourceManager::hexStringToColor(text);
        auto shown = PaymentResourceManager::rowTextColor(text);
        // The contrast with white is 1.05 / (L + 0.05), and 4.5 is WCAG's minimum for normal text,
        // so L may be at most about 0.183. "#336699" has about 0.125, a contrast of 6, and is
        // kept; "#FF8000" has about 0.367, a contrast of roughly 2.5, and must be darkened.
        EXPECT_GE(1.05 / (luminance(shown) + 0.05), 4.5) << text;
        if (kept) {
            EXPECT_EQ(shown, given) << text;
            continue;
        }
        EXPECT_NE(shown, given) << text;
        // Darker, the channels in the same proportion: the same hue.
        EXPECT_LT(luminance(shown), luminance(given)) << text;
        // The proportions are compared by cross products instead of quotients, because a channel
        // can be 0, as blue is in "#FF8000".
        EXPECT_NEAR(shown.r * given.g, shown.g * given.r, 1e-9) << text;
        EXPECT_NEAR(shown.b * given.g, shown.g * given.b, 1e-9) << text;
        // The nearest such shade: one step lighter would not read.
        auto lighter = platform::ui::Color { shown.r / 0.98, shown.g / 0.98, shown.b / 0.98, 1 };
        EXPECT_LT(1.05 / (luminance(lighter) + 0.05), 4.5) << text;
    }
}

// The error code and the products are separate results: a reply can carry products and still count
// as failed, so callers have to look at both.
TEST(PurchaseReplies, ProductListReader)
{
    auto many = PurchaseDAO::readProductList(kList);
    EXPECT_EQ(many.error.code, 0);
    ASSERT_TRUE(many.products);
    // Only the list's direct products become records.
    ASSERT_EQ(many.products->size(), 2u);
    EXPECT_EQ((*many.products)[0].appId, "a.1");
    EXPECT_EQ((*many.products)[0].titleColor, "#FF8000");
    EXPECT_EQ((*many.products)[1].icon, "") << "a \"null\" attribute is dropped";

    // The products are read although retVal is missing, but the error stays a local failure with
    // the general network message.
    auto one = PurchaseDAO::readProductList("<result><productlist><product proid=\"7\" price=\"30\"/></productlist></result>");
    EXPECT_EQ(one.error.code, PurchaseError::kLocalFailure) << "a reply without retVal does not say it succeeded";
    EXPECT_EQ(one.error.description, "网络异常，请检查网络！");
    ASSERT_TRUE(one.products);
    ASSERT_EQ(one.products->size(), 1u);
    EXPECT_EQ((*one.products)[0].price, "30");

    // An empty list is a present value with no elements. Replies that cannot be read, further
    // down, give no list at all.
    auto none = PurchaseDAO::readProductList("<result><retVal>0</retVal><productlist/></result>");
    ASSERT_TRUE(none.products);
    EXPECT_TRUE(none.products->empty());

    // Neither an empty retVal nor a 0 followed by other text counts as success; the whole text
    // must be the number.
    for (const char* unclear : { "<result><retVal></retVal><productlist/></result>", "<result><retVal>0x</retVal><productlist/></result>" })
        EXPECT_EQ(PurchaseDAO::readProductList(unclear).error.code, PurchaseError::kLocalFailure) << unclear;

    // A refusal in a readable reply keeps the service's own code and message, in place of the
    // general network text.
    auto refused = PurchaseDAO::readProductList("<result><retVal>100</retVal><msg>签名验证失败</msg></result>");
    EXPECT_EQ(refused.error.code, 100);
    EXPECT_EQ(refused.error.description, "签名验证失败");

    // The last of these is well-formed XML, but its root is not result, so it fails in the same
    // way as text that is no XML.
    for (const char* bad : { "", "not xml", "<other/>" }) {
        auto failed = PurchaseDAO::readProductList(bad);
        EXPECT_EQ(failed.error.code, PurchaseError::kLocalFailure) << bad;
        EXPECT_EQ(failed.error.description, "网络异常，请检查网络！");
        EXPECT_FALSE(failed.products);
    }
}

// Unlike the product list reader, this one does not pass on a refusal's code and message: retVal 1
// with "server says no" comes out as the local failure with the general text.
TEST(PurchaseReplies, DetailReaderWithCoupons)
{
    struct Case {
        const char* body;
        int code;
        // Logos in document order. A coupon with an empty logo_url is left out instead of giving
        // an empty entry, so three coupons yield u1 and u3.
        std::vector<std::string> logos;
    };
    const Case cases[] = {
        { "<result><retVal>0</retVal><detail>d</detail><price>25</price><coupons><coupon><logo_url>u1</logo_url></coupon>"
          "<coupon><logo_url></logo_url></coupon><coupon><logo_url>u3</logo_url></coupon></coupons></result>",
            0, { "u1", "u3" } },
        { "<result><retVal>0</retVal><detail>d</detail><price>25</price><coupons><coupon><logo_url>u1</logo_url></coupon></coupons></result>", 0, { "u1" } },
        { "<result><retVal>0</retVal><detail>d</detail><price>25</price></result>", 0, {} },
        { "<result><retVal>1</retVal><msg>server says no</msg><detail>d</detail></result>", PurchaseError::kLocalFailure, {} },
        { "garbage", PurchaseError::kLocalFailure, {} },
        { "<result><detail>d</detail><price>25</price></result>", PurchaseError::kLocalFailure, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto answer = PurchaseDAO::readProductDetail(c.body);
        EXPECT_EQ(answer.error.code, c.code);
        EXPECT_EQ(answer.couponLogos, c.logos);
        if (c.code == 0) {
            EXPECT_EQ(answer.detail, "d");
            EXPECT_EQ(answer.price, "25");
        } else {
            EXPECT_EQ(answer.error.description, "网络异常，请检查网络！");
            // The refused reply and the one without retVal both carry the detail "d", but a failed
            // answer must not hand it over.
            EXPECT_EQ(answer.detail, "");
        }
    }
}

// Sends one PurchaseBL a row of replies and checks the cached list after each. Just the first one
// may be stored; the cache has to hold its two products to the end.
TEST(PurchaseCache, GoodListsReplaceTheCacheFailuresDoNot)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    EXPECT_FALSE(PurchaseDAO::getLocalCachePurchaseData());

    // By index: 0 the good list, 1 no reply at all, 2 a refusal that still has a product, 3 a
    // success with an empty list, 4 a product without retVal.
    std::vector<std::optional<std::string>> replies { std::string(kList), std::nullopt,
        std::string("<result><retVal>3</retVal><productlist><product proid=\"x\"/></productlist></result>"),
        std::string("<result><retVal>0</retVal><productlist/></result>"),
        std::string("<result><productlist><product proid=\"y\"/></productlist></result>") };
    size_t next = 0;
    PurchaseDAO dao;
    // Set before the DAO is handed to PurchaseBL. The function looks at next when it runs, so the
    // test chooses a reply by setting next before each fetch.
    dao.fetchAllProducts = [&] { return replies[next]; };
    PurchaseBL bl(dao);
    // Turns the callback into a plain result. The main run loop has to be run while waiting, and
    // because fetch returns after the answer has come, next does not change under a running
    // request.
    auto fetch = [&] {
        bool answered = false;
        PurchaseListAnswer got;
        bl.getNetworkPurchaseData([&](const PurchaseListAnswer& answer) {
            got = answer;
            answered = true;
        });
        platform::RunLoop::main().runUntil([&] { return answered; }, murrex::test::kPatience);
        EXPECT_TRUE(answered);
        return got;
    };

    fetch();
    ASSERT_TRUE(PurchaseDAO::getLocalCachePurchaseData());
    EXPECT_EQ(PurchaseDAO::getLocalCachePurchaseData()->size(), 2u);
    // The first cached record must equal the one read straight from the reply, so storing and
    // loading lose nothing of it.
    EXPECT_EQ((*PurchaseDAO::getLocalCachePurchaseData())[0], PurchaseDAO::readProductList(kList).products->at(0));

    next = 1;
    // With no reply the caller gets an error, not the cached list, while the cache itself stays as
    // it was.
    EXPECT_EQ(fetch().error.code, PurchaseError::kLocalFailure);
    EXPECT_EQ(PurchaseDAO::getLocalCachePurchaseData()->size(), 2u);
    next = 2;
    auto refused = fetch();
    // The service's own code 3 reaches the callback, as in the reader's test.
    EXPECT_EQ(refused.error.code, 3);
    EXPECT_EQ(refused.products->size(), 1u) << "a refusal still hands over its products";
    EXPECT_EQ(PurchaseDAO::getLocalCachePurchaseData()->size(), 2u);
    // Neither an empty list nor one that does not say it succeeded replaces
    // the cached one.
    next = 3;
    fetch();
    EXPECT_EQ(PurchaseDAO::getLocalCachePurchaseData()->size(), 2u);
    next = 4;
    EXPECT_EQ(fetch().error.code, PurchaseError::kLocalFailure);
    EXPECT_EQ(PurchaseDAO::getLocalCachePurchaseData()->size(), 2u);
}

// A list asked for by one account and answered after another signed in is
// kept for neither: it never lands in the next account's folder.
TEST(PurchaseCache, AListAnsweredAfterAnAccountChangeIsNotKept)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    PurchaseDAO dao;
    // Two gates fix the order of events: asked reports that the fetch has begun, and release holds
    // its reply back until the account has been switched. Without them the answer could come
    // before the switch and the test would show nothing.
    std::promise<void> asked;
    std::promise<void> release;
    // A shared future can be copied into the lambda, which a std::function requires; a plain
    // std::future cannot.
    std::shared_future<void> released = release.get_future().share();
    // Atomic because it is set in the fetch, on another thread, while the main thread reads it.
    std::atomic<bool> answered { false };
    dao.fetchAllProducts = [&asked, &answered, released] {
        asked.set_value();
        released.wait();
        answered = true;
        return std::optional<std::string>(kList);
    };
    PurchaseBL bl(dao);
    bool called = false;
    bl.getNetworkPurchaseData([&](const PurchaseListAnswer&) { called = true; });
    // Blocks the main thread without running its loop, which works because the fetch runs on
    // another thread.
    asked.get_future().wait();
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    release.set_value();
    platform::RunLoop::main().runUntil([&] { return answered.load(); }, murrex::test::kPatience);
    // The flag is set before the reply is even returned, so the work that follows the fetch has to
    // finish as well. Checked any earlier, the cache could be empty simply because nothing had
    // been written yet.
    EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_FALSE(PurchaseDAO::getLocalCachePurchaseData()) << "the first account's list reached the second's folder";
    // The caller is not told either: the callback belongs to a screen of the first account.
    EXPECT_FALSE(called);
    ASSERT_TRUE(platform::switchUserFolder(""));
}

TEST(PurchaseCache, AnswerAfterTheScreenWentIsDropped)
{
    test::TempDir dir;
    platform::setDataRoot(dir.path());
    PurchaseDAO dao;
    // Set on the thread that fetches and read by the main one, hence atomic.
    std::atomic<bool> fetched { false };
    dao.fetchAllProducts = [&] {
        fetched = true;
        return std::optional<std::string>(kList);
    };
    bool called = false;
    {
        // Lives for this block only, so it is destroyed right after asking, as when a screen
        // closes before its answer arrives. The DAO and the flags are declared outside and outlast
        // it.
        PurchaseBL bl(dao);
        bl.getNetworkPurchaseData([&](const PurchaseListAnswer&) { called = true; });
    }
    // Waits for the fetch and for the list to appear in the cache, not for the callback, which
    // must not come. Together with the wait for background work below, this gives a late callback
    // the time to show itself before called is checked.
    platform::RunLoop::main().runUntil([&] { return fetched.load() && PurchaseDAO::getLocalCachePurchaseData().has_value(); }, murrex::test::kPatience);
    EXPECT_TRUE(murrex::test::awaitBackgroundWork());
    EXPECT_FALSE(called);
}

}
}
