// The business numbers directory: its reply readers, the city search, the
// city of the home, and the search screen's paging.
#include "Classes/contacts/directory/CitySearchEngine.h"
#include "Classes/contacts/directory/DirectoryRecords.h"
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include "tests/support/EndScreens.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace murrex;

// Feeds the parser one reply with good and faulty entries, then a second one that breaks off,
// using the same parser object. A faulty number costs only that field, a business without phones
// is left out, and nothing carries over from one reply to the next.
TEST(DirectoryReplies, BusinessListKeepsBusinessesWithNumbers)
{
    CategoryListXmlParser parser;
    parser.BSInitParser("<?xml version=\"1.0\"?><root><categories><category cid=\"1\" cname=\"出行\" icon=\"a.png\"/>"
                        "<category cid=\"x\" cname=\"餐饮\"/></categories><businesses>"
                        "<biz id=\"7\" name=\"无号码\"/>"
                        "<biz id=\"8\" name=\"出租车\" addr=\"福田\" img_url=\"http://p/8.png\"><phone name=\"0755-1\" type=\"1\" mdn=\"0\"/><phone name=\"0755-2\"/></biz>"
                        "<biz name=\"断开\"><phone name=\"1\"/><x/><phone name=\"2\"/></biz>"
                        "<biz id=\"9a\" name=\"最后\"><phone name=\"3\"/></biz></businesses></root>");
    const auto& businesses = parser.getAllServerArray();
    // Four biz elements go in and three come out: id 7 has no phone, so index 0 is already id 8.
    ASSERT_EQ(businesses.size(), 3u);
    EXPECT_EQ(businesses[0]._bussId, 8);
    EXPECT_EQ(businesses[0]._bussName, "出租车");
    EXPECT_EQ(businesses[0]._img_url, "http://p/8.png");
    ASSERT_EQ(businesses[0]._phonesMutableArray.size(), 2u);
    EXPECT_EQ(businesses[0]._phonesMutableArray[1]._phoneNum, "0755-2");
    // This business has no id attribute at all and reads as 0, the same value an unreadable id
    // gives.
    EXPECT_EQ(businesses[1]._bussId, 0);
    ASSERT_EQ(businesses[1]._phonesMutableArray.size(), 1u); // the number after "x" is dropped
    EXPECT_EQ(businesses[2]._bussId, 0);                      // "9a" is no number
    ASSERT_EQ(parser.getAllCategoryArray().size(), 2u);
    // The cid "x" reads as 0, but the category itself is kept.
    EXPECT_EQ(parser.getAllCategoryArray()[1]._cid, 0);
    // A second reply starts afresh; a broken one keeps what came before the error.
    parser.BSInitParser("<r><category cid=\"2\" cname=\"酒店\"/><biz id=\"1\"><phone name=\"1\"/></biz><broken");
    // The first reply left two categories and three businesses, so one and none show that both
    // arrays were reset. The category read before the break stays, while the business list comes
    // out empty.
    EXPECT_EQ(parser.getAllCategoryArray().size(), 1u);
    EXPECT_TRUE(parser.getAllServerArray().empty());
}

TEST(DirectoryReplies, SearchReplyReadsEachBusinessWithItsOwnNumbers)
{
    // The text is a run of sibling elements without a common root, unlike the list reply above. Of
    // its four businesses the second has an empty name and is dropped together with its number 9,
    // which leaves three.
    auto results = readBusinessSearch(
        "<retVal>0</retVal><biz name=\"O'Neil\" addr=\"福田\" desc=\"叫车\" rate=\"4.5\" cost=\"10\" img_url=\"http://p/1.png\" >"
        "<phones><phone name=\"0755-1\" /><phone name=\"0755-2\" /></phones></biz>"
        "<biz name=\"\" addr=\"x\" ><phones><phone name=\"9\" /></phones></biz>"
        "<biz name=\"无号码\" rate=\"3\" ></biz>"
        "<biz name=\"空号\" ><phones><phone name=\"\" /><phone name=\"5\" /></phones></biz>");
    ASSERT_EQ(results.size(), 3u);
    // The fields are name, cost, address, numbers, rating, picture and description. The apostrophe
    // is taken out of the name, and the two numbers are joined with "&".
    EXPECT_EQ(results[0], (NumbersViewObject { "ONeil", "10", "福田", "0755-1&0755-2", "4.5", "http://p/1.png", "叫车" }));
    EXPECT_EQ(results[1].nameStr, "无号码");
    EXPECT_EQ(results[1].callNumberStr, ""); // never the next business's numbers
    // An empty first number ends the reading of this business's numbers, so the 5 behind it is not
    // taken either.
    EXPECT_EQ(results[2].callNumberStr, "");
    EXPECT_TRUE(readBusinessSearch("").empty());
    // The joined numbers are cut at the first "&", and the dashes go only when a number is made
    // ready for dialing.
    EXPECT_EQ(firstNumberOf("0755-1&0755-2"), "0755-1");
    EXPECT_EQ(dialableNumber("0755-83228000"), "075583228000");
}

TEST(DirectoryReplies, HotCitiesInTheirFixedAttributeOrder)
{
    // The last city has neither attribute and adds to neither list. The text "x" inside the second
    // element does not disturb the reading.
    HotCities cities = readHotCities("<retVal>0</retVal><city cityId=\"1\" name=\"北京\" ></city><city cityId=\"2\" name=\"上海\" >x</city>"
                                     "<city name=\"广州\" cityId=\"3\" ></city><city ></city>");
    // The element with its attributes the other way round gives no name:
    // the counts differ and the picker shows none of that reply.
    EXPECT_EQ(cities.ids, (std::vector<std::string> { "1", "2", "3" }));
    EXPECT_EQ(cities.names, (std::vector<std::string> { "北京", "上海" }));
    EXPECT_TRUE(readHotCities("").names.empty());
}

TEST(DirectoryReplies, CityOfTheHome)
{
    // A city in the first argument wins. Otherwise the part after the dash of the second argument
    // is taken, and 深圳 is the fallback when the dash or the text on either side of it is missing.
    // That is why a plain "北京" as second argument still gives 深圳.
    EXPECT_EQ(directoryCityOf("北京", "广东-深圳"), "北京");
    EXPECT_EQ(directoryCityOf("", "广东-深圳"), "深圳");
    EXPECT_EQ(directoryCityOf("", "北京"), "深圳");
    EXPECT_EQ(directoryCityOf("", "广东-"), "深圳");
    EXPECT_EQ(directoryCityOf("", "-x"), "深圳");
    EXPECT_EQ(directoryCityOf("", ""), "深圳");
}

TEST(CitySearchEngine, CharactersInitialsPinyinAndCase)
{
    auto& engine = CitySearchEngine::sharedInstance();
    // Pins the size of the city list, so adding or removing a city means changing this number too.
    EXPECT_EQ(engine._cityList().size(), 384u);
    struct Case { const char* key; std::vector<std::string> names; };
    // The names are compared in order, so the cases pin the sequence of the results as well.
    // Initials match from the start of a name, as "bj" finds the three-character 毕节地. Latin keys
    // must be lower case, and 重庆 is found under "zq" by the z reading of its first character.
    const Case cases[] = {
        { "bj", { "北京", "毕节地", "宝鸡" } },
        { "sz", { "朔州", "苏州", "宿州", "随州", "深圳", "石嘴山" } },
        { "深圳", { "深圳" } },
        { "shenzhen", { "深圳" } },
        { "SZ", {} },
        { "zq", { "重庆", "肇庆" } },
        { "", {} },
    };
    for (const auto& c : cases) {
        // The leftover entry proves that the search empties the output first, even for a key that
        // finds nothing.
        std::vector<std::string> found { "stale" };
        engine.searchCityByKey(c.key, &found);
        EXPECT_EQ(found, c.names) << c.key;
    }
    // A null output must be tolerated; the line has no expectation and passes by returning.
    engine.searchCityByKey("bj", nullptr);
}

TEST(NumbersViewController, PagesOfFifteenAndTheEnd)
{
    // Records the offset of each request, so the test can tell both where a page started and that
    // no request was made.
    std::vector<int64_t> offsets;
    auto screen = platform::ui::make<NumbersViewController>(DirectoryActions {}, "深圳", "出租车");
    screen->fetchPage = [&offsets](const std::string&, const std::string&, int limit, int64_t offset) -> std::optional<std::string> {
        offsets.push_back(offset);
        EXPECT_EQ(limit, 15);
        std::string reply;
        // The first page is full with 15 businesses. A later one has 6, fewer than the limit, and
        // that short page is what marks the end.
        int count = offset == 0 ? 15 : 6;
        for (int i = 0; i < count; ++i)
            reply += "<biz name=\"b" + std::to_string(offset + i) + "\" ><phones><phone name=\"1\" /></phones></biz>";
        return reply;
    };
    std::vector<std::string> failures;
    screen->showFailure = [&failures](const std::string& text) { failures.push_back(text); };
    // Runs the main loop until the request is over. The wait is bounded, so a request that never
    // finishes shows up as failed expectations and not as a hang.
    auto settle = [&] { platform::RunLoop::main().runUntil([&] { return !screen->refreshIsWorking(); }, murrex::test::kPatience); };
    screen->getSearchResult(false, 0);
    settle();
    EXPECT_EQ(screen->results().size(), 15u);
    EXPECT_EQ(screen->CurrentCellNumber(), 15);
    EXPECT_FALSE(screen->reachedEnd());
    screen->loadMore();
    settle();
    EXPECT_EQ(screen->results().size(), 21u);
    // The offset moves on by the page size and not by the rows received: 15 + 15 = 30, although
    // only 21 businesses are listed.
    EXPECT_EQ(screen->CurrentCellNumber(), 30);
    EXPECT_TRUE(screen->reachedEnd());
    screen->loadMore(); // the end: no request
    settle();
    EXPECT_EQ(offsets, (std::vector<int64_t> { 0, 15 }));
    // A failed page keeps the list and the offset.
    screen->pageArrived(std::nullopt);
    EXPECT_EQ(screen->CurrentCellNumber(), 30);
    EXPECT_EQ(screen->results().size(), 21u);
    EXPECT_EQ(failures, (std::vector<std::string> { "网络异常，请稍后再试！" }));
    // A new search starts again at 0.
    screen->startSearchWithSearchString("机场");
    settle();
    EXPECT_EQ(offsets.back(), 0);
    // Back from 30 to 15: the new search has reset the offset and then counted its own first page.
    EXPECT_EQ(screen->CurrentCellNumber(), 15);
}

// The business page fetches its picture only from a web address given by
// the reply, off the main thread.
TEST(BusinessInfoView, PictureOnlyFromWebAddresses)
{
    // Only http and https lead to a request. A local file, an empty text and another scheme must
    // not reach fetchPicture.
    const std::pair<const char*, bool> cases[] = { { "http://127.0.0.1/p.png", true }, { "https://x/p.png", true },
        { "file:///etc/passwd", false }, { "", false }, { "ftp://x/p.png", false } };
    for (auto [url, fetched] : cases) {
        NumbersViewObject business;
        business.nameStr = "商户";
        business.imageStr = url;
        auto page = platform::ui::make<BusinessInfoView>(DirectoryActions {}, business);
        // Atomic because the fetch counts on another thread while this one reads.
        std::atomic<int> asked { 0 };
        page->fetchPicture = [&asked](const std::string&) -> std::optional<std::string> {
            ++asked;
            // The bytes cannot be decoded as an image, so the page also has to cope with a useless
            // answer.
            return std::string("not a picture");
        };
        page->view();
        // Waits only where a request is expected, since the other cases would use up the whole
        // patience. For those the drain below runs what is queued before the count is checked.
        if (fetched)
            platform::RunLoop::main().runUntil([&] { return asked > 0; }, murrex::test::kPatience);
        platform::RunLoop::main().drain();
        EXPECT_EQ(asked > 0, fetched) << url;
    }
}

TEST(DirectoryStars, RatingToPictures)
{
    const char* y = "severStar_yellow.png";
    const char* h = "severStar_half.png";
    const char* g = "severStar_gray.png";
    // Whole points give yellow stars and any remaining fraction gives one half star, so 4.2 and
    // 4.5 would look alike. A value above 5 is not cut down to 5: 5.5 gives five gray stars.
    const std::pair<const char*, std::array<const char*, 5>> cases[] = {
        { "", { g, g, g, g, g } },
        { "0", { g, g, g, g, g } },
        { "3", { y, y, y, g, g } },
        { "3.5", { y, y, y, h, g } },
        { "4.2", { y, y, y, y, h } },
        { "0.5", { h, g, g, g, g } },
        { "5", { y, y, y, y, y } },
        // Outside the scale: the row's gray stars stay.
        { "5.5", { g, g, g, g, g } },
        { "6", { g, g, g, g, g } },
        { "-1", { g, g, g, g, g } },
        { "nan", { g, g, g, g, g } },
        { "四", { g, g, g, g, g } },
    };
    for (const auto& [rating, expected] : cases) {
        auto stars = severStarPictures(rating);
        for (size_t i = 0; i < 5; ++i)
            EXPECT_STREQ(stars[i], expected[i]) << rating << " star " << i;
    }
}

// The business page: its sections with and without numbers, the numbers
// between "&", the description's excerpt and its button, calls without
// dashes from the phone rows only.
TEST(BusinessInfoView, SectionsNumbersDescriptionAndCalls)
{
    struct Case {
        const char* numbers;
        std::vector<std::string> expected;
        int sections;
    };
    // The phone section depends on the numbers text being non-empty, not on finding a number in
    // it. "&&&" therefore has three sections with no phone rows, while "" has two sections. Empty
    // pieces between the separators are skipped.
    const Case cases[] = {
        { "0755-1234&0755-5678", { "0755-1234", "0755-5678" }, 3 },
        { "&&123&", { "123" }, 3 },
        { "&&&", {}, 3 },
        { "", {}, 2 },
    };
    for (const auto& c : cases) {
        NumbersViewObject business;
        business.nameStr = "商户";
        business.callNumberStr = c.numbers;
        auto page = platform::ui::make<BusinessInfoView>(DirectoryActions {}, business);
        page->view();
        platform::ui::TableView table;
        EXPECT_EQ(page->numbers(), c.expected) << c.numbers;
        EXPECT_EQ(page->numberOfSections(table), c.sections) << c.numbers;
        EXPECT_EQ(page->numberOfRows(table, page->levelSection()), 2) << "service level and address";
        EXPECT_EQ(page->numberOfRows(table, page->descriptionSection()), 1);
        EXPECT_EQ(page->heightForHeader(table, page->descriptionSection()), 33);
        EXPECT_EQ(page->heightForHeader(table, page->levelSection()), 0);
        // The phone section is asked for only when the page has one.
        if (page->showTelCell()) {
            EXPECT_EQ(page->numberOfRows(table, page->phoneSection()), static_cast<int>(c.expected.size()));
        }
    }

    std::vector<std::string> calls;
    DirectoryActions actions;
    actions.call = [&calls](const std::string& number) { calls.push_back(number); };
    NumbersViewObject business;
    // The second number is nothing but dashes, so nothing is left of it once they are removed.
    business.callNumberStr = "0755-1234&---";
    business.introduceStr = std::string(60, 'a');
    auto page = platform::ui::make<BusinessInfoView>(actions, business);
    page->view();
    platform::ui::TableView table;
    // The index is section, then row. The phones are section 0 here, and the taps in sections 1
    // and 2 must not add a call.
    page->didSelectRow(table, { 0, 0 });
    page->didSelectRow(table, { 0, 1 }); // only dashes: nothing to call
    page->didSelectRow(table, { 1, 0 });
    page->didSelectRow(table, { 2, 0 });
    EXPECT_EQ(calls, (std::vector<std::string> { "07551234" }));

    // 60 characters show whole, 61 as their first 55; "..." after both.
    EXPECT_EQ(page->descriptionText(), std::string(60, 'a') + "...");
    ASSERT_NE(page->expandButton(), nullptr);
    EXPECT_EQ(page->expandButton()->title(), "详情");
    // The button toggles: the first click shows the whole text without the dots, the second
    // returns to the excerpt.
    page->businessInfoButtonClick();
    EXPECT_TRUE(page->descriptionExpanded());
    EXPECT_EQ(page->descriptionText(), std::string(60, 'a'));
    EXPECT_EQ(page->expandButton()->title(), "简介");
    page->businessInfoButtonClick();
    EXPECT_EQ(page->expandButton()->title(), "详情");
    // The length is counted in characters, not bytes: 商 takes three bytes in UTF-8 but counts
    // once. With 60 letters that makes 61, so the excerpt is 商 and 54 letters, 55 in all.
    business.introduceStr = "商" + std::string(60, 'b');
    auto longer = platform::ui::make<BusinessInfoView>(actions, business);
    EXPECT_EQ(longer->descriptionText(), "商" + std::string(54, 'b') + "...");
    // The header of the description carries its title and the button.
    auto header = page->viewForHeader(table, page->descriptionSection());
    ASSERT_NE(header, nullptr);
    bool titled = false;
    // The title is looked up by type and text, so the order of the header's subviews is free to
    // change.
    for (const auto& child : header->subviews())
        if (auto* label = dynamic_cast<platform::ui::Label*>(child.get()); label && label->text() == "商户介绍")
            titled = true;
    EXPECT_TRUE(titled);
    // The page keeps one button and puts it into the header it builds, so the button's parent must
    // be this very header.
    EXPECT_EQ(page->expandButton()->superview(), header.get());
    EXPECT_EQ(page->viewForHeader(table, page->levelSection()), nullptr);
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}

// A phone row's selected background by its place: a single number a
// rounded row, several the group's top and bottom pieces with plain rows
// between.
TEST(BusinessInfoView, PhoneRowsSelectedBackgrounds)
{
    struct Case {
        const char* numbers;
        std::vector<std::string> pictures;
    };
    // With two numbers there is no middle piece. With three, the middle row uses the same picture
    // as a single number.
    const Case cases[] = {
        { "0755-1234", { "cell_bg.png" } },
        { "0755-1234&0755-5678", { "g_cell_up.png", "g_cell_dn.png" } },
        { "1&2&3", { "g_cell_up.png", "cell_bg.png", "g_cell_dn.png" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numbers);
        NumbersViewObject business;
        business.callNumberStr = c.numbers;
        auto page = platform::ui::make<BusinessInfoView>(DirectoryActions {}, business);
        page->view();
        platform::ui::TableView table;
        for (size_t row = 0; row < c.pictures.size(); ++row) {
            auto cell = page->cellForRow(table, { page->phoneSection(), static_cast<int>(row) });
            auto* selected = dynamic_cast<platform::ui::ImageView*>(cell->selectedBackgroundView());
            // Stops the test here when the background is missing or of another type, because the
            // lines below use the pointer.
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(selected->image().name(), c.pictures[row]);
            EXPECT_TRUE(selected->image().isStretchable());
            // The corner radius tells the two uses of cell_bg.png apart: 8 for a single number, 0
            // for a row within a group.
            EXPECT_EQ(selected->cornerRadius(), c.pictures.size() == 1 ? 8 : 0);
            EXPECT_EQ(selected->frame(), cell->contentView()->frame());
        }
    }
}

// The search screen's field: it starts empty, editing shows the restyled
// cancel button, and cancel empties the field and hides the button again.
TEST(NumbersViewController, KeywordFieldAndItsCancelButton)
{
    auto screen = platform::ui::make<NumbersViewController>(DirectoryActions {}, "深圳", "出租车");
    // Both hooks are replaced before the view is built, so a search started by the screen gets an
    // empty reply and shows no message.
    screen->fetchPage = [](const std::string&, const std::string&, int, int64_t) -> std::optional<std::string> { return std::string(); };
    screen->showFailure = [](const std::string&) { };
    screen->view();
    platform::ui::SearchBar& bar = *screen->searchBar();
    EXPECT_EQ(bar.text(), "");
    screen->searchBarTextDidBeginEditing(bar);
    EXPECT_TRUE(bar.showsCancelButton());
    ASSERT_NE(bar.cancelButton(), nullptr);
    // The restyled button carries no text, yet it has to stay enabled to take the tap.
    EXPECT_EQ(bar.cancelButton()->title(), "");
    EXPECT_TRUE(bar.cancelButton()->isEnabled());
    bar.setText("机场");
    screen->searchBarCancelButtonClicked(bar);
    EXPECT_EQ(bar.text(), "");
    EXPECT_FALSE(bar.showsCancelButton());
    // Lets a running request finish before the screen is torn down.
    platform::RunLoop::main().runUntil([&] { return !screen->refreshIsWorking(); }, murrex::test::kPatience);
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}

// The city picker: the mask while the search is typed, cancel back to the
// hot cities with the text kept, and a choice that always closes.
TEST(selectCityViewController, MaskCancelAndChoice)
{
    int closed = 0;
    DirectoryActions actions;
    actions.back = [&closed] { ++closed; };
    auto picker = platform::ui::make<selectCityViewController>(actions);
    // Set by the fetch and polled by the main loop, hence atomic.
    std::atomic<bool> asked { false };
    picker->fetchCities = [&asked]() -> std::optional<std::string> {
        asked = true;
        return std::string("<city cityId=\"1\" name=\"北京\" ></city>");
    };
    picker->view();
    // The flag alone is not enough: it is set before the reply is returned, so the wait also needs
    // the names to have arrived.
    platform::RunLoop::main().runUntil([&] { return asked && !picker->hotCityNames().empty(); }, murrex::test::kPatience);
    EXPECT_EQ(picker->hotCityNames(), (std::vector<std::string> { "北京" }));
    platform::ui::SearchBar& bar = *picker->searchBar();
    // Takes the animations to their end and then runs what is queued, so the mask is checked in
    // its final state.
    auto settle = [] {
        platform::ui::Animator::finishAll();
        platform::RunLoop::main().drain();
    };

    EXPECT_FALSE(picker->maskShown());
    picker->searchBarTextDidBeginEditing(bar);
    settle();
    EXPECT_TRUE(picker->maskShown());
    EXPECT_TRUE(bar.showsCancelButton());
    bar.setText("bj");
    // The test reports the change itself after setting the text, standing in for a user who types.
    picker->searchBarTextDidChange(bar, "bj");
    settle();
    EXPECT_FALSE(picker->maskShown()) << "results show without the mask";
    EXPECT_TRUE(picker->showsSearch());
    EXPECT_FALSE(picker->searchResults().empty());
    picker->searchBarTextDidChange(bar, "");
    settle();
    EXPECT_TRUE(picker->maskShown()) << "the hot cities under the mask again";
    EXPECT_FALSE(picker->showsSearch());

    bar.setText("bj");
    picker->searchBarTextDidChange(bar, "bj");
    // Cancel follows the typing without a settle between them, so it must win over a change whose
    // animations may still be running.
    picker->searchBarCancelButtonClicked(bar);
    settle();
    EXPECT_EQ(bar.text(), "bj") << "cancel keeps the text";
    EXPECT_FALSE(picker->showsSearch());
    EXPECT_FALSE(picker->maskShown());
    EXPECT_FALSE(bar.showsCancelButton());

    picker->selectedCity("");
    // The count of one also shows that the cancel before it did not close the picker.
    EXPECT_EQ(closed, 1) << "an empty choice closes the picker too";
    // Its animations and overlays end with it.
    murrex::test::endScreens();
}
