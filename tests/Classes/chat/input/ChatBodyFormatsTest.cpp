// Message bodies: build -> classify -> read for every kind, the Part's
// edge cases, the thumbnail rule and where a body's media file may live.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/ChatBubbleBuilder.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/TalkWebApiFileManager.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Image.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace murrex;
using F = ChatBodyFormats;

// Two readers see the same body independently: mediaTypeByMessage names the kind and
// getFilePathByMessage the location. They don't have to agree, since a body classed as text can
// still yield a location, so a change to one must be checked against both columns.
TEST(ChatBodyFormats, ClassifierTable)
{
    // An empty location means the reader must return an empty string; no row skips that check.
    struct Case {
        const char* body;
        int32_t kind;
        const char* location;
    };
    const Case cases[] = {
        { "Media:0:1234:/d/AB.png", MessageMediaTypePicture, "/d/AB.png" },
        { "Media:0:1234:http://m.example.com/p/1.jpg", MessageMediaTypePicture, "http://m.example.com/p/1.jpg" },
        { "Media:1:5000:/d/tmp/X.g729", MessageMediaTypeVoice, "/d/tmp/X.g729" },
        { "Media:1:5000:http://m.example.com/v/2", MessageMediaTypeVoice, "http://m.example.com/v/2" },
        // An address with a port is the same address.
        { "Media:0:99:http://127.0.0.1:8080/media/file.php?id=7", MessageMediaTypePicture, "http://127.0.0.1:8080/media/file.php?id=7" },
        { "Media:1:99:https://h:1/v", MessageMediaTypeVoice, "https://h:1/v" },
        { "Media:3:12:a:b", MessageMediaTypeText, "a:b" },
        { "Media:0:1:a:b:c", MessageMediaTypeText, "" },
        { "Media:3:12", MessageMediaTypeGift, "" },
        { "Media:3:12:eyJ9", MessageMediaTypeGift, "eyJ9" },
        { "Media:4:12:eyJ9", MessageMediaTypeGift, "eyJ9" },
        { "Media:2:5:x", MessageMediaTypeText, "x" },
        { "Media:x:5:y", MessageMediaTypePicture, "y" }, // no digits count as 0
        { "Media:0", MessageMediaTypeText, "" },
        { "+MurrexSystemTip+:1", MessageMediaTypeSystemTip, "" },
        { "+MurrexSystemTip+:0", MessageMediaTypeSystemTip, "" },
        { "+MurrexSystemTip+:2", MessageMediaTypeText, "" },
        { "+MurrexSystemTip+:1:x", MessageMediaTypeText, "" },
        { "+SceneStartTip+:5:Hi", MessageMediaTypeSceneStartTip, "" },
        { "+SceneStartTip+:100:Hi", MessageMediaTypeSceneStartTip, "" },
        { "+SceneStartTip+:0:Hi", MessageMediaTypeText, "" },
        { "+SceneStartTip+:101:Hi", MessageMediaTypeText, "" },
        { "+SceneStartTip+", MessageMediaTypeText, "" },
        { "+SceneStartTip+:5:a:b", MessageMediaTypeSceneStartTip, "b" },
        { "Tips:hello", MessageMediaTypeTips, "" },
        { "Tips:a:b", MessageMediaTypeText, "" },
        { "+ClusterTip+", MessageMediaTypeGroupTip, "" },
        { "+ClusterTip+:张三 加入了群:欢迎", MessageMediaTypeGroupTip, "" },
        { "", MessageMediaTypeText, "" },
        { "你好 [/微笑]", MessageMediaTypeText, "" },
        { "::::", MessageMediaTypeText, ":" },
    };
    // Non-fatal checks that print the body let one run report all the failing rows.
    for (const auto& c : cases) {
        EXPECT_EQ(F::mediaTypeByMessage(c.body), c.kind) << c.body;
        EXPECT_EQ(F::getFilePathByMessage(c.body), c.location) << c.body;
    }
}

TEST(ChatBodyFormats, BuildersRoundTrip)
{
    // Picture and voice: build -> classify -> read the location and length.
    std::string picture = F::cmdStringByMediaType(MessageMediaTypePicture, "/d/AB.png", 1234);
    // The number passed last is written before the location, although it follows it in the
    // argument list.
    EXPECT_EQ(picture, "Media:0:1234:/d/AB.png");
    EXPECT_EQ(F::mediaTypeByMessage(picture), MessageMediaTypePicture);
    EXPECT_EQ(F::getBigImageHttpUrlFromTalkMsg(picture), "/d/AB.png");
    // The thumbnail name is worked out from the path text alone; no such file exists in this test.
    EXPECT_EQ(F::getImageHttpUrlFromTalkMsg(picture), "/d/AB_small.png");
    std::string voice = F::cmdStringByMediaType(MessageMediaTypeVoice, "http://h/v.g729", 5000);
    EXPECT_EQ(F::mediaTypeByMessage(voice), MessageMediaTypeVoice);
    EXPECT_EQ(F::getAudioFileLenght(voice), 5000);
    EXPECT_EQ(F::getFilePathByMessage(voice), "http://h/v.g729");
    // For a gift the number is the gift id and the location is dropped, which gives the short form
    // without details.
    EXPECT_EQ(F::cmdStringByMediaType(MessageMediaTypeGift, "ignored", 12), "Media:3:12");
    // Kinds with no body format of their own build an empty string, so a caller has to check for
    // that before sending.
    EXPECT_EQ(F::cmdStringByMediaType(MessageMediaTypeVideo, "x", 1), "");
    EXPECT_EQ(F::cmdStringByMediaType(MessageMediaTypeHtml, "x", 1), "");
    // Text passes through unchanged, with no escaping and no use of the number, even when it is
    // shaped like a picture body.
    EXPECT_EQ(F::cmdStringByMediaType(MessageMediaTypeText, "Media:0:1:x", 1), "Media:0:1:x");

    std::string tip = F::cmdStringBySystemTipType(1);
    EXPECT_EQ(tip, "+MurrexSystemTip+:1");
    EXPECT_EQ(F::mediaTypeByMessage(tip), MessageMediaTypeSystemTip);
    EXPECT_EQ(F::getWarnTypeByTalkMsgMessage(tip), 1);
    // A surplus field makes the warning number -1 rather than 1, in line with the classifier,
    // which calls the same kind of body text.
    EXPECT_EQ(F::getWarnTypeByTalkMsgMessage("+MurrexSystemTip+:1:x"), -1);

    std::string scene = F::cmdStringBySceneStartTipType(5, "Hi");
    EXPECT_EQ(scene, "+SceneStartTip+:5:Hi");
    EXPECT_EQ(F::mediaTypeByMessage(scene), MessageMediaTypeSceneStartTip);
    EXPECT_EQ(F::sceneIDByStartTipMessage(scene), 5);
    EXPECT_EQ(F::sceneStartTipText(scene), "Hi");
    // The classifier still calls this body a scene start, but the id reader wants exactly three
    // fields. Code that has seen the scene kind must therefore still handle an id of -1.
    EXPECT_EQ(F::sceneIDByStartTipMessage("+SceneStartTip+:5:a:b"), -1);

    // The address already has a query, so the size is joined with "&". ThumbnailLookup uses this
    // longer address both as the download address and to name the cached thumbnail.
    EXPECT_EQ(F::appendThumbnailQuery("http://h/p?id=1"), "http://h/p?id=1&h=150&w=150&ratio=0");
}

// Follows a gift from its struct to a body and back, then the short forms, then bodies that must
// yield no gift. The reader used here trusts the details in the body; the catalogue reader is
// tested separately below.
TEST(ChatBodyFormats, GiftForms)
{
    Gift rose;
    rose._giftID = 12;
    rose._giftName = "玫瑰";
    rose._giftImageName = "http://h/gift/rose.png";
    rose._giftPrice = 30;
    std::string body = F::generateLocalSavedMessageForGift(&rose);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is fatal because the substr calls below cut the body by fixed lengths.
    ASSERT_EQ(body.rfind("Media:3:12:", 0), 0u);
    EXPECT_EQ(F::mediaTypeByMessage(body), MessageMediaTypeGift);
    auto back = F::getGiftByTalkMsgMessage(body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->_giftID, 12);
    EXPECT_EQ(back->_giftName, "玫瑰");
    EXPECT_EQ(back->_giftPrice, 30);
    EXPECT_EQ(back->_giftImageName, "http://h/gift/rose.png");
    // The details are pretty JSON in Base64.
    auto json = base64DecodeString(body.substr(std::strlen("Media:3:12:")));
    ASSERT_TRUE(json);
    EXPECT_NE(json->find('\n'), std::string::npos);
    // "Media:4:" reads the same.
    auto four = F::getGiftByTalkMsgMessage("Media:4" + body.substr(7));
    // The seven characters cut off are "Media:3", so what follows the new prefix is still ":12:"
    // and the Base64 details.
    ASSERT_TRUE(four);
    EXPECT_EQ(four->_giftName, "玫瑰");

    // Short forms: no image name, no name, no gift.
    Gift bare;
    // A missing image name is enough to drop the details, even though this gift has a name.
    bare._giftID = 7;
    bare._giftName = "花";
    EXPECT_EQ(F::generateLocalSavedMessageForGift(&bare), "Media:3:7");
    EXPECT_EQ(F::generateLocalSavedMessageForGift(nullptr), "Media:3:0");
    EXPECT_EQ(F::mediaTypeByMessage("Media:3:7"), MessageMediaTypeGift);
    // The id can be read from a short body although no Gift can be built from it, so an empty
    // result from getGiftByTalkMsgMessage doesn't mean the id is unusable.
    EXPECT_EQ(F::giftIdByMessage("Media:3:7"), 7);
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:3:7"));

    // Rejections: wrong field counts, not Base64, not an object, a fourth key.
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:3:7:a:b"));
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:3:7:!!!"));
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:3:7:" + base64EncodeString("[1,2,3]")));
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:3:7:" + base64EncodeString(R"({"name":"a","money":"1","image":"b","x":1})")));
    // Three keys are not enough: they must be the right three, and "picture" in place of "image"
    // is refused.
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:3:7:" + base64EncodeString(R"({"name":"a","money":"1","picture":"b"})")));
    // These details are valid; only the type field 0, which marks a picture, causes the refusal.
    EXPECT_FALSE(F::getGiftByTalkMsgMessage("Media:0:7:" + base64EncodeString(R"({"name":"a","money":"1","image":"b"})")));
}

// A gift row takes the gift of the body's id from the catalogue, whatever
// name, picture and price the body claims; an id the catalogue lacks reads
// as no gift.
TEST(ChatBodyFormats, GiftsComeFromTheCatalogue)
{
    // The catalogue holds rose alone. The forged gift shares its id 12 but differs in name,
    // picture and price, so a value taken from the body would show in the checks; the unknown gift
    // differs in id as well.
    Gift rose;
    rose._giftID = 12;
    rose._giftName = "玫瑰";
    rose._giftImageName = "http://h/gift/rose.png";
    rose._giftPrice = 30;
    Gift forged = rose;
    forged._giftName = "请加我微信领奖";
    forged._giftImageName = "http://peer.example/track.png";
    forged._giftPrice = 999999;
    Gift unknown = forged;
    unknown._giftID = 77;
    std::vector<int64_t> asked;
    // The callback captures rose and asked by reference and is set through a static call, so it
    // outlasts this scope unless replaced. The empty catalogue set at the end of the test does
    // that, besides preparing the last check.
    ChatBodyFormats::setGiftCatalogue([&](int64_t id) -> std::optional<Gift> {
        asked.push_back(id);
        return id == 12 ? std::optional<Gift>(rose) : std::nullopt;
    });
    // An absent name means that no gift is expected. The short "Media:3:12" succeeds here, unlike
    // with getGiftByTalkMsgMessage, because the id is all the catalogue needs.
    const struct {
        std::string body;
        std::optional<std::string> name;
    } cases[] = {
        { F::generateLocalSavedMessageForGift(&rose), "玫瑰" },
        { F::generateLocalSavedMessageForGift(&forged), "玫瑰" },
        { "Media:4" + F::generateLocalSavedMessageForGift(&forged).substr(7), "玫瑰" },
        { "Media:3:12", "玫瑰" },
        { F::generateLocalSavedMessageForGift(&unknown), std::nullopt },
        { "Media:3:0", std::nullopt },
        { "Media:3:-12", std::nullopt },
        { "Media:3:12:x:y", std::nullopt },
        { "hello", std::nullopt },
    };
    for (const auto& c : cases) {
        auto gift = F::catalogueGiftByMessage(c.body);
        // Presence is compared first, and fatally, so the dereferences below run only on a gift
        // that exists.
        ASSERT_EQ(gift.has_value(), c.name.has_value()) << c.body;
        if (!gift)
            continue;
        EXPECT_EQ(gift->_giftName, c.name) << c.body;
        EXPECT_EQ(gift->_giftImageName, rose._giftImageName) << c.body;
        EXPECT_EQ(gift->_giftPrice, 30) << c.body;
    }
    // The zeroed record and the copy limit of one less than the field keep both strings
    // terminated.
    TalkMsg m {};
    std::strncpy(m.from, "you", sizeof m.from - 1);
    std::strncpy(m.body, F::generateLocalSavedMessageForGift(&forged).c_str(), sizeof m.body - 1);
    auto recipe = bubbleRecipeForTalkMsg(m, "me");
    ASSERT_TRUE(recipe && recipe->gift);
    EXPECT_EQ(recipe->gift->_giftName, "玫瑰");
    // One row carries id 77, so a count of one shows that a single read asks the catalogue once
    // and that a miss is not retried.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), 77), 1);

    // Without a catalogue no gift reads at all.
    ChatBodyFormats::setGiftCatalogue({});
    EXPECT_FALSE(F::catalogueGiftByMessage(F::generateLocalSavedMessageForGift(&rose)));
}

// "_small" is inserted before a final ".png" only. A ".png" in a directory name, another extension
// or a server address leaves the path as it was, so a result equal to the input means there is no
// separate thumbnail name.
TEST(ChatBodyFormats, SmallImagePathRule)
{
    EXPECT_EQ(F::buildSmallImagePath("/d/AB.png"), "/d/AB_small.png");
    EXPECT_EQ(F::buildSmallImagePath("AB.png"), "AB_small.png");
    EXPECT_EQ(F::buildSmallImagePath("/d.png/AB"), "/d.png/AB");
    EXPECT_EQ(F::buildSmallImagePath("/d/AB.jpg"), "/d/AB.jpg");
    EXPECT_EQ(F::buildSmallImagePath("http://h/file.php?id=3"), "http://h/file.php?id=3");
    EXPECT_EQ(F::buildSmallImagePath(""), "");
}

// Parsing skips leading blanks, takes an optional sign and stops at the first character that is
// not a digit. Too many digits clamp to INT64_MAX instead of wrapping. The audio length adds its
// own floor: "-5" parses as a negative number but is reported as 0.
TEST(ChatBodyFormats, IntegerValues)
{
    EXPECT_EQ(F::integerValue(" 42x"), 42);
    EXPECT_EQ(F::integerValue("-3"), -3);
    EXPECT_EQ(F::integerValue("+7"), 7);
    EXPECT_EQ(F::integerValue("x1"), 0);
    EXPECT_EQ(F::integerValue(""), 0);
    EXPECT_EQ(F::integerValue("99999999999999999999999"), INT64_MAX);
    EXPECT_EQ(F::getAudioFileLenght("Media:1:-5:x"), 0);
}

// Gives each test a data root of its own, set before the body asks for documentsDir(). The fatal
// check in SetUp keeps a test from running against some other root.
class MediaFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(murrex::platform::setDataRoot(m_dir.path() / "docs")); }
    // The content is a single letter, not a picture, so files made this way suit checks on paths
    // and existence but cannot be decoded.
    void touch(const std::filesystem::path& p)
    {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    murrex::test::TempDir m_dir;
};

TEST_F(MediaFiles, PeerBodiesNeverNameLocalFiles)
{
    auto docs = murrex::platform::documentsDir();
    touch(docs / "AB.png");
    // Both files really exist, so the refusals below come from the location rule and not from a
    // missing file. The path with ".." starts with the Documents path as text and leaves it only
    // once resolved.
    touch(m_dir.path() / "outside.png");
    // Own picture inside Documents: its file.
    EXPECT_EQ(F::mediaFileForLocation((docs / "AB.png").string(), true), (docs / "AB.png").lexically_normal());
    // A peer's local path, a path that climbs out, a path elsewhere: nothing.
    EXPECT_FALSE(F::mediaFileForLocation((docs / "AB.png").string(), false));
    EXPECT_FALSE(F::mediaFileForLocation((docs / ".." / "outside.png").string(), true));
    EXPECT_FALSE(F::mediaFileForLocation("/etc/passwd", true));
    // A server address: the cache file named by the client.
    auto cached = F::mediaFileForLocation("http://h/../../etc/passwd", false);
    ASSERT_TRUE(cached);
    // The file must sit directly in the work directory, so no directory part or ".." of the
    // address reaches the local path.
    EXPECT_EQ(cached->parent_path(), TalkWebApiFileManager::shareInstance().workDir());
}

// Walks the lookup through its states in order; files touched for one step stay in place for the
// later ones, so the steps can't be reordered freely.
TEST_F(MediaFiles, ThumbnailLookup)
{
    auto docs = murrex::platform::documentsDir();
    touch(docs / "AB_small.png");
    std::string local = "Media:0:10:" + (docs / "AB.png").string();
    // Own, not uploaded: the local thumbnail, nothing downloaded.
    auto own = lookUpThumbnail(local, kBubbleSideOwn);
    EXPECT_EQ(own.file, docs / "AB_small.png");
    EXPECT_FALSE(own.download);
    // The same body from a peer: the placeholder.
    auto peer = lookUpThumbnail(local, kBubbleSidePeer);
    EXPECT_TRUE(peer.file.empty());
    EXPECT_TRUE(peer.placeholder);
    EXPECT_FALSE(peer.download);

    // A server picture, nothing cached: placeholder and a thumbnail download.
    std::string url = "http://h/media/file.php?id=3";
    auto fetch = lookUpThumbnail("Media:0:10:" + url, kBubbleSidePeer);
    EXPECT_TRUE(fetch.placeholder);
    EXPECT_EQ(fetch.download, F::appendThumbnailQuery(url));
    // Own picture: the thumbnail moved under the bare address shows while the
    // server's thumbnail loads.
    auto& files = TalkWebApiFileManager::shareInstance();
    touch(files.MakeLocalFilePath_small(url));
    // One server picture has two cache names, one from the bare address and one from the address
    // with the size query. Finding only the bare one sets both results: a file to show now and a
    // download to replace it.
    auto mine = lookUpThumbnail("Media:0:10:" + url, kBubbleSideOwn);
    EXPECT_EQ(mine.file, files.MakeLocalFilePath_small(url));
    EXPECT_EQ(mine.download, F::appendThumbnailQuery(url));
    // Once the server's thumbnail is cached it shows, with no download.
    touch(files.MakeLocalFilePath_small(F::appendThumbnailQuery(url)));
    // Both cached files exist by now, so this also shows that the one named by the size query
    // wins.
    auto cached = lookUpThumbnail("Media:0:10:" + url, kBubbleSidePeer);
    EXPECT_EQ(cached.file, files.MakeLocalFilePath_small(F::appendThumbnailQuery(url)));
    EXPECT_FALSE(cached.download);
}

TEST_F(MediaFiles, ThumbnailPicturesAreKeptUntilTheFileChanges)
{
    using murrex::platform::ui::Image;
    // The side length tells the two versions of the file apart: 12 for the first and 20 for the
    // second, at scale 1.
    auto picture = [](int side) {
        std::vector<uint32_t> px(size_t(side) * side, 0xFF3366CCu);
        return Image::fromPixels(side, side, px, 1);
    };
    const auto file = murrex::platform::documentsDir() / "KT_small.png";
    ASSERT_TRUE(picture(12).writePNG(file));
    // A chat opened again draws the picture it has already decoded.
    const Image first = thumbnailImage({ file, false, {} });
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(thumbnailImage({ file, false, {} }).impl(), first.impl());
    // A thumbnail downloaded again over the file is read again.
    ASSERT_TRUE(picture(20).writePNG(file));
    const Image second = thumbnailImage({ file, false, {} });
    // A different impl() means the file was decoded again; the width of 20 then proves that the
    // new content was read.
    EXPECT_NE(second.impl(), first.impl());
    EXPECT_EQ(second.size().width, 20);
    // No file: the default picture where the bubble wants one, else nothing.
    std::filesystem::remove(file);
    // The second member is the placeholder flag. With the file gone, the picture decoded earlier
    // must not be shown from memory, whichever way the flag is set.
    EXPECT_EQ(thumbnailImage({ file, true, {} }).name(), "pictureDefault.png");
    EXPECT_TRUE(thumbnailImage({ file, false, {} }).isNull());
}

TEST(ChatBodyFormats, BubbleRecipes)
{
    // The last argument fills totalTime; a value above zero is what turns text, voice or picture
    // records into Traceless ones in the cases below.
    auto msg = [](const char* from, const char* body, int32_t traceless = 0) {
        TalkMsg m {};
        std::strncpy(m.from, from, sizeof m.from - 1);
        std::strncpy(m.body, body, sizeof m.body - 1);
        m.tick = 1700000000;
        m.totalTime = traceless;
        return m;
    };
    auto text = bubbleRecipeForTalkMsg(msg("me", "hello"), "me");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, ChatBubbleRecipe::Kind::Text);
    EXPECT_EQ(text->side, kBubbleSideOwn);
    EXPECT_EQ(text->date, 1700000000);
    auto peerText = bubbleRecipeForTalkMsg(msg("you", "hello", 10), "me");
    EXPECT_EQ(peerText->kind, ChatBubbleRecipe::Kind::Traceless);
    EXPECT_EQ(peerText->side, kBubbleSidePeer);

    // A voice at a server address is queued for download, while a local path, as in the user's own
    // recording below, leaves voiceDownload empty.
    auto voice = bubbleRecipeForTalkMsg(msg("you", "Media:1:3500:http://h/v"), "me");
    EXPECT_EQ(voice->kind, ChatBubbleRecipe::Kind::Voice);
    EXPECT_EQ(voice->audioLength, 3500);
    EXPECT_EQ(voice->voiceDownload, "http://h/v");
    auto ownVoice = bubbleRecipeForTalkMsg(msg("me", "Media:1:3500:/d/tmp/a.g729"), "me");
    EXPECT_FALSE(ownVoice->voiceDownload);

    // Traceless takes precedence over the picture kind, and the recipe asks for the full picture
    // at its bare address, without the thumbnail query.
    auto secretPicture = bubbleRecipeForTalkMsg(msg("you", "Media:0:10:http://h/p", 10), "me");
    EXPECT_EQ(secretPicture->kind, ChatBubbleRecipe::Kind::Traceless);
    EXPECT_EQ(secretPicture->fullPictureDownload, "http://h/p");

    // With no catalogue set the gift stays empty but the kind is still Gift, so drawing code must
    // check the gift before using it.
    auto gift = bubbleRecipeForTalkMsg(msg("you", "Media:3:7"), "me");
    EXPECT_EQ(gift->kind, ChatBubbleRecipe::Kind::Gift);
    EXPECT_FALSE(gift->gift);
    // Tips are the app's own warnings (an own record) or the service's
    // accounts'; the same text from anybody else is that person's text.
    const struct {
        // Being a service account is not a matter of starting with "800": 8000 and 80001 count,
        // while 800 and 8000000 do not.
        const char* from;
        const char* body;
        int traceless;
        ChatBubbleRecipe::Kind kind;
        // "Tips:" maps to 4 and a system tip to its own number, 0 or 1; -1 marks a bubble that is
        // no warning.
        int32_t warnType;
    } tipCases[] = {
        { "8000", "Tips:hi", 0, ChatBubbleRecipe::Kind::WarnType, 4 },
        { "10000", "Tips:hi", 0, ChatBubbleRecipe::Kind::WarnType, 4 },
        { "80001", "+MurrexSystemTip+:0", 0, ChatBubbleRecipe::Kind::WarnType, 0 },
        { "me", "+MurrexSystemTip+:0", 0, ChatBubbleRecipe::Kind::WarnType, 0 },
        { "me", "+MurrexSystemTip+:1", 0, ChatBubbleRecipe::Kind::WarnType, 1 },
        { "you", "Tips:hi", 0, ChatBubbleRecipe::Kind::Text, -1 },
        { "you", "+MurrexSystemTip+:0", 0, ChatBubbleRecipe::Kind::Text, -1 },
        { "you", "+MurrexSystemTip+:1", 10, ChatBubbleRecipe::Kind::Traceless, -1 },
        { "13800000002", "Tips:系统通知", 0, ChatBubbleRecipe::Kind::Text, -1 },
        { "800", "Tips:hi", 0, ChatBubbleRecipe::Kind::Text, -1 },
        { "8000000", "Tips:hi", 0, ChatBubbleRecipe::Kind::Text, -1 },
        // The user's own typed "Tips:" is the user's text, not an empty tip.
        { "me", "Tips:hi", 0, ChatBubbleRecipe::Kind::Text, -1 },
        { "me", "Tips:hi", 10, ChatBubbleRecipe::Kind::Traceless, -1 },
    };
    for (const auto& c : tipCases) {
        auto tip = bubbleRecipeForTalkMsg(msg(c.from, c.body, c.traceless), "me");
        EXPECT_EQ(tip->kind, c.kind) << c.from << " " << c.body;
        EXPECT_EQ(tip->warnType, c.warnType) << c.from << " " << c.body;
        if (c.kind != ChatBubbleRecipe::Kind::WarnType) {
            // A refused tip keeps its whole body, prefix included, and its media type is reset to
            // text. mediaTypeByMessage can't do this, as it never sees the sender and would still
            // answer with a tip kind.
            EXPECT_EQ(tip->text, c.body);
            EXPECT_EQ(tip->mediaType, MessageMediaTypeText);
        }
    }
    auto scene = bubbleRecipeForTalkMsg(msg("you", "+SceneStartTip+:5:a:b"), "me");
    EXPECT_EQ(scene->kind, ChatBubbleRecipe::Kind::SceneStart);
    EXPECT_EQ(scene->sceneId, -1);
    // Unlike the tips above, a group tip keeps its kind when it comes from an ordinary sender.
    auto group = bubbleRecipeForTalkMsg(msg("you", "+ClusterTip+:x"), "me");
    EXPECT_EQ(group->kind, ChatBubbleRecipe::Kind::ClusterTip);
    // A body that fills the whole field (no terminator) is read safely.
    TalkMsg full {};
    std::memset(full.body, 'a', sizeof full.body);
    auto longText = bubbleRecipeForTalkMsg(full, "me");
    // Equality with the field size shows that the last byte is kept and that reading stops at the
    // field's end, not at a later zero byte.
    EXPECT_EQ(longText->text.size(), sizeof full.body);
}
