// The stand-in's profile endpoint: fields changed together or not at all,
// served to the account itself and to another account (age and star sign
// from the birthday), and the head image's addresses after an upload,
// whose bytes the other account downloads unchanged.
#include "Classes/profile/PickerBind.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "testing/service/ProfileEndpoints.h"

#include "ProfileFixture.h"

#include <ctime>

using namespace murrex;

namespace {

class ProfileEndpointTest : public test::ProfileServiceTest {
protected:
    // One op=update with the given query tail; the reply's retVal.
    std::string update(const std::string& tail)
    {
        AccountCredentials credentials = currentCredentials();
        RequestUrl url(HostKind::Application, "user/info.php");
        url.literal("op=update").param("username", credentials.account)
            .param("pwd", signDoubleDigest(SignFamily::Profile, credentials)).tail(tail);
        auto reply = httpGetSync(url);
        return reply ? xmlTag(*reply, "retVal") : std::string("(none)");
    }
    // The service's own year (it reads the system clock).
    static int thisYear()
    {
        std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        return local.tm_year + 1900;
    }
};

TEST_F(ProfileEndpointTest, FieldsChangeTogetherAndReachTheOtherAccount)
{
    std::string tail = "&data[truename]=" + escapeUrlComponent("张 三") + "&data[sexes]=1&data[birthday]=1990-08-01"
        + "&data[address]=" + escapeUrlComponent("广东-深圳") + "&data[sign]=" + escapeUrlComponent("你好[/微笑]");
    ASSERT_EQ(update(tail), "0");
    auto details = m_service.profileDetails(test::kOwn);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->birthday, "1990-08-01");
    EXPECT_EQ(details->address, "广东-深圳");
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "张 三");

    signInAs(test::kPeer);
    FriendInfo record {};
    WebUserExtras extras;
    ASSERT_TRUE(fetchUserInfo(test::kOwn, record, extras, platform::UserHandle::current()));
    EXPECT_EQ(fixedText(record.nickName), "张 三");
    EXPECT_EQ(fixedText(record.sex), "1");
    EXPECT_EQ(fixedText(record.birthday), std::to_string(thisYear() - 1990));
    EXPECT_EQ(fixedText(record.markText1), "狮子座");
    EXPECT_EQ(fixedText(record.address), "广东-深圳");
    EXPECT_EQ(fixedText(record.signature), "你好[/微笑]");
}

TEST_F(ProfileEndpointTest, ABadFieldChangesNothing)
{
    ASSERT_EQ(update("&data[address]=" + escapeUrlComponent("浙江-杭州")), "0");
    for (const std::string& tail : std::vector<std::string> { "&data[birthday]=1990-02-30", "&data[sexes]=2", "&data[truename]=",
             "&data[truename]=" + escapeUrlComponent("<b>x</b>"), "&data[address]=" + std::string(120, 'a') }) {
        EXPECT_EQ(update(tail + "&data[qq]=12345"), "1") << tail;
        auto details = m_service.profileDetails(test::kOwn);
        EXPECT_EQ(details->address, "浙江-杭州") << tail;
        EXPECT_EQ(details->qq, "") << tail;
        EXPECT_EQ(m_service.account(test::kOwn)->nickname, "小明") << tail;
    }
}

TEST(ProfileEndpoints, StarSignsFollowTheDay)
{
    using murrex::testing::ProfileEndpoints;
    for (auto [day, sign] : { std::pair { "1990-01-19", "摩羯座" }, { "1990-01-20", "水瓶座" }, { "1990-03-21", "白羊座" },
             { "1990-12-22", "摩羯座" }, { "1990-12-21", "射手座" }, { "2000-02-29", "双鱼座" }, { "1990-13-01", "" }, { "x", "" } })
        EXPECT_EQ(ProfileEndpoints::constellation(day), sign) << day;
}

// What a host of the upload is told.
struct UploadRecorder : PickerBindDelegate {
    std::vector<std::string> events;
    void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController>) override { }
    void pickerBindImgPickerShouldDismiss() override { }
    void pickerbindStartUploading(const std::string&) override { }
    void pickerBindshowActionSheet(platform::ui::ActionSheet&) override { }
    void pickerBindUpLoadHeadImgFinish(bool ok, const std::optional<std::string>& message) override
    {
        events.push_back(std::string(ok ? "uploaded " : "refused ") + message.value_or("-"));
    }
};

TEST_F(ProfileEndpointTest, AnUploadedHeadImageIsServedToTheOtherAccount)
{
    PickerBind bind;
    UploadRecorder recorder;
    bind.setDelegete(&recorder);
    platform::ui::ImagePickerController picker;
    bind.imagePickerDidFinishPicking(picker, platform::ui::Image::filled({ 300, 300 }, platform::ui::Color::rgb(40, 90, 200), 1.0));
    ASSERT_TRUE(waitFor([] { return PickerBind::pending() == 0; }));
    ASSERT_EQ(recorder.events, std::vector<std::string> { "uploaded 头像上传成功" });
    auto kept = m_service.headImageOf(test::kOwn);
    ASSERT_TRUE(kept);
    // The service checked and kept a 640 x 640 JPEG.
    auto image = platform::ui::Image::fromData(*kept);
    EXPECT_EQ(image.pixelWidth(), 640);
    EXPECT_EQ(image.pixelHeight(), 640);

    signInAs(test::kPeer);
    FriendInfo record {};
    WebUserExtras extras;
    ASSERT_TRUE(fetchUserInfo(test::kOwn, record, extras, platform::UserHandle::current()));
    std::string large = fixedString(record.largeUrl);
    ASSERT_FALSE(large.empty());
    EXPECT_NE(fixedString(record.faceUrl), "");
    platform::HttpReply download = downloadImage(large);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, *kept);
}


// A field changed and then a head picked, the service slow: the head's
// upload goes on the one queue of the account's changes, after the
// field's answer, never beside it.
TEST_F(ProfileEndpointTest, AHeadPickedGoesOutAfterTheChangeAskedBeforeIt)
{
    PickerBind bind;
    UploadRecorder recorder;
    bind.setDelegete(&recorder);
    m_service.pause();
    bind.ModifyMyInfo("data[birthday]=1990-01-02", 0);
    ASSERT_TRUE(waitFor([&] { return m_service.heldWork() == 1; }));
    platform::ui::ImagePickerController picker;
    bind.imagePickerDidFinishPicking(picker, platform::ui::Image::filled({ 300, 300 }, platform::ui::Color::rgb(40, 90, 200), 1.0));
    EXPECT_EQ(accountChangesUnderWay(), 2u);
    // The first change's request holds the queue's one worker until its
    // answer: the second waits behind it there, not on a road of its own.
    EXPECT_EQ(accountChangeQueue().pendingCount(), 2u);
    EXPECT_EQ(m_service.heldWork(), 1u) << "the head went out before the change asked before it was answered";
    m_service.resume();
    ASSERT_TRUE(waitFor([] { return PickerBind::pending() == 0; }));
    EXPECT_EQ(recorder.events, std::vector<std::string> { "uploaded 头像上传成功" });
    EXPECT_TRUE(m_service.headImageOf(test::kOwn));
    std::vector<std::string> paths;
    for (const auto& [path, sender] : m_service.requestsSeen())
        if (path == "user/info.php" || path == "user/upload.php")
            paths.push_back(path);
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(paths.end() - 2, paths.end()), (std::vector<std::string> { "user/info.php", "user/upload.php" }));
}

}
