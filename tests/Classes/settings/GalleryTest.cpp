// The gallery's list reply reader, the merge of a reply into the list and
// the list's cache file.
#include "Classes/settings/WaterflowData.h"

#include "platform/foundation/Paths.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

// Feeds hand-built replies to parseGalleryReply, then checks how checkNewImageInfoArray merges new
// records into a list and what readArrayFromDisk gives back. image() writes one picture element
// and kHead supplies the XML declaration, so the reader tests need no service. The list tests work
// in a fresh data root: the first read finds no cache and returns the built-in records, and a
// merge changes the caller's list and the copy on disk together.
std::string image(const std::string& id, const std::string& thumb, const std::string& large, const std::string& price)
{
    return "<background id=\"" + id + "\" thumb=\"" + thumb + "\" large=\"" + large + "\" vmoney=\"" + price + "\"></background>";
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

TEST(GalleryReply, ReadsTotalAndImages)
{
    GalleryReply reply = parseGalleryReply(kHead + "<backgrounds total=\"9\" offset=\"0\" limit=\"6\" ver=\"1\">"
        + image("101", "http://h/t1.jpg", "http://h/l1.jpg", "0") + image("102", "http://h/t2.jpg", "", "5") + "</backgrounds>");
    EXPECT_EQ(reply.total, 9);
    ASSERT_EQ(reply.images.size(), 2u);
    EXPECT_EQ(reply.images[0].imageId, "101");
    EXPECT_EQ(reply.images[0].largeImageUrl, "http://h/l1.jpg");
    EXPECT_EQ(reply.images[1].largeImageUrl, "");
    EXPECT_EQ(reply.images[1].price(), 5);
    EXPECT_FALSE(reply.images[1].selected);
}

// The total is taken from the first attribute whatever its name, provided the opening element has
// exactly four attributes and no blank stands before it or before the first picture. Otherwise the
// total is 0, yet the pictures are still read. A picture needs its closing tag and enough
// attributes to count; quotes and letter case do not matter.
TEST(GalleryReply, FormatEdgeCases)
{
    struct Case {
        const char* name;
        std::string text;
        int total;
        size_t images;
    };
    const std::string one = image("1", "t", "l", "0");
    const Case cases[] = {
        { "empty", "", 0, 0 },
        { "blank before backgrounds", kHead + " <backgrounds a=\"3\" b=\"\" c=\"\" d=\"\">" + one + "</backgrounds>", 0, 1 },
        { "blank before the first image", kHead + "<backgrounds a=\"3\" b=\"\" c=\"\" d=\"\"> " + one + "</backgrounds>", 0, 1 },
        { "three attributes", kHead + "<backgrounds a=\"3\" b=\"\" c=\"\">" + one + "</backgrounds>", 0, 1 },
        { "five attributes", kHead + "<backgrounds a=\"3\" b=\"\" c=\"\" d=\"\" e=\"\">" + one + "</backgrounds>", 0, 1 },
        { "no images", kHead + "<backgrounds a=\"7\" b=\"\" c=\"\" d=\"\"></backgrounds>", 7, 0 },
        { "upper case", kHead + "<BACKGROUNDS a=\"2\" b=\"\" c=\"\" d=\"\"><BACKGROUND id=\"1\" thumb=\"t\" large=\"l\" vmoney=\"0\"></BACKGROUND></BACKGROUNDS>", 2, 1 },
        { "too few attributes skipped", kHead + "<backgrounds a=\"2\" b=\"\" c=\"\" d=\"\"><background id=\"1\" thumb=\"t\"></background>" + one + "</backgrounds>", 2, 1 },
        { "closing text alone", "></background></backgrounds>", 0, 0 },
        { "unquoted values", kHead + "<backgrounds a=\"2\" b=\"\" c=\"\" d=\"\"><background id=1 thumb=t large= vmoney=0></background></backgrounds>", 2, 1 },
        { "no closing", kHead + "<backgrounds a=\"2\" b=\"\" c=\"\" d=\"\"><background id=\"1\" thumb=\"t\" large=\"l\" vmoney=\"0\">", 2, 0 },
    };
    // The case name goes into the failure message, since one loop covers the whole table.
    for (const auto& c : cases) {
        GalleryReply reply = parseGalleryReply(c.text);
        EXPECT_EQ(reply.total, c.total) << c.name;
        EXPECT_EQ(reply.images.size(), c.images) << c.name;
    }
}

TEST(GalleryReply, ValuesCutAtEqualsAndMisnamedAttributes)
{
    GalleryReply reply = parseGalleryReply(kHead + "<backgrounds a=\"1\" b=\"\" c=\"\" d=\"\">"
        + image("3", "http://h/t.php?id=3", "", "0")
        + "<background ident=\"4\" thumb=\"t\" big=\"l\" vmoney=\"2\"></background></backgrounds>");
    ASSERT_EQ(reply.images.size(), 2u);
    // A URL with a query is cut at its second "=" and loses one more character.
    EXPECT_EQ(reply.images[0].thumbImageUrl, "http://h/t.php?i");
    // Unlike the total, a picture's values go by attribute name: "ident" and "big" fill nothing,
    // but the record is kept with its thumb and price.
    EXPECT_EQ(reply.images[1].imageId, "");
    EXPECT_EQ(reply.images[1].largeImageUrl, "");
    EXPECT_EQ(reply.images[1].thumbImageUrl, "t");
    EXPECT_EQ(reply.images[1].imagePrice, "2");
}

class GalleryList : public ::testing::Test {
protected:
    void SetUp() override { platform::setDataRoot(m_root.path()); }
    test::TempDir m_root;
};

TEST_F(GalleryList, BuiltInListWhenNoCache)
{
    WaterflowList list = readArrayFromDisk();
    ASSERT_EQ(list.size(), kBuiltInBackgrounds);
    EXPECT_EQ(list[0].imageId, "10000");
    EXPECT_FALSE(list[0].largeImageUrl.empty());
    // The first built-in record stands apart, with id 10000 and a full image address. The others
    // use their index as id, cost nothing and have no address.
    for (size_t i = 1; i < list.size(); ++i) {
        EXPECT_EQ(list[i].imageId, std::to_string(i));
        EXPECT_TRUE(list[i].largeImageUrl.empty());
        EXPECT_EQ(list[i].imagePrice, "0");
    }
}

TEST_F(GalleryList, MergeKeepsBuiltInsAndReplacesTheRest)
{
    WaterflowList list = readArrayFromDisk();
    WaterflowData a, b, c;
    a.imageId = "101";
    b.imageId = "102";
    b.selected = true;
    c.imageId = "103";
    checkNewImageInfoArray(list, { a, b }, platform::UserHandle::current());
    // This merge drops a and b instead of adding to them, which leaves the built-ins plus one. A
    // merge therefore replaces everything after the built-ins.
    checkNewImageInfoArray(list, { c }, platform::UserHandle::current());
    ASSERT_EQ(list.size(), kBuiltInBackgrounds + 1);
    EXPECT_EQ(list.back().imageId, "103");

    checkNewImageInfoArray(list, { a, b }, platform::UserHandle::current());
    // Reading back proves that the merge wrote the cache and that b's selected flag survives
    // storage. Its downloaded flag was never set and comes back false.
    WaterflowList again = readArrayFromDisk();
    EXPECT_EQ(again, list);
    EXPECT_TRUE(again.back().selected);
    EXPECT_FALSE(again.back().downloaded);
}

TEST_F(GalleryList, RequestAddresses)
{
    // Limit 6 and offset 0 appear in the address in the opposite order. Just fragments are
    // compared, because the rest of the query depends on the account.
    std::string url = getBKGImageResourceURLWithDefaultCount(6, 0);
    EXPECT_NE(url.find("/settings/background.php?username="), std::string::npos);
    EXPECT_NE(url.find("&offset=0&limit=6"), std::string::npos);
    EXPECT_NE(largeImageRequestUrl(102).find("/settings/get_bg.php?"), std::string::npos);
    EXPECT_NE(largeImageRequestUrl(102).find("&id=102"), std::string::npos);
}

}
}
