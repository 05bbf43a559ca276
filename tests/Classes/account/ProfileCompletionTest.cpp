// Profile completion: the head image picked, uploaded (the service checks
// the bytes) and kept; the sex kept only once the service has it; step 2's
// checks, request and success; the pickers and the signature editor.
#include "Classes/account/CompleteInfoView1.h"
#include "Classes/account/CompleteInfoView2.h"
#include "Classes/profile/NameCardCells.h"
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/PickerBind.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/DocumentFiles.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/File.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"

#include "SignUpFixture.h"

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

// Used both as the account signed in with and as the name of the document file that holds its head
// image.
constexpr const char* kAccount = "13800000002";

// What a host of PickerBind is told.
struct Recorder : PickerBindDelegate {
    // All callbacks append to one list, so a test can check their order as well as their content.
    std::vector<std::string> events;
    // Kept so that a test can pass the same picker back to imagePickerDidFinishPicking, as the
    // user's choice would.
    Ref<ImagePickerController> picker;
    void pickerBindShowImgPicker(Ref<ImagePickerController> p) override { picker = p; events.push_back("show picker"); }
    void pickerBindImgPickerShouldDismiss() override { events.push_back("dismiss picker"); }
    void pickerbindStartUploading(const std::string& text) override { events.push_back("start " + text); }
    void pickerBindUpLoadHeadImgFinish(bool ok, const std::optional<std::string>& message) override
    {
        // An absent message is written as "-", which keeps it apart from an empty one: a refusal
        // without text reads "refused -".
        events.push_back(std::string(ok ? "uploaded " : "refused ") + message.value_or("-"));
    }
    void pickerBindshowActionSheet(ActionSheet&) override { events.push_back("sheet"); }
    void pickerBindReturnModifyString(const std::string& text, const std::string& type) override
    {
        // The type comes first, so a confirmed city reads "location 广东-深圳".
        events.push_back(type + " " + text);
    }
    void pickerBindUploadInfoFinish(bool ok, int style, const std::optional<std::string>& value, const std::string& message,
        const platform::UserHandle&) override
    {
        // The fields are joined as success (1 or 0), style, value or "-", and message. A failure
        // without a value reads "0 100 - 数据上传失败".
        events.push_back(std::to_string(ok) + " " + std::to_string(style) + " " + value.value_or("-") + " " + message);
    }
};

class ProfileCompletionTest : public test::SignUpTest {
protected:
    void SetUp() override
    {
        SignUpTest::SetUp();
        signIn("123456");
        // The profile, the image file and the completion flag are stored outside the fixture.
        // Clearing them keeps a value saved by one test from satisfying a check in the next.
        saveCurrentUserInfo({}, platform::UserHandle::current());
        std::filesystem::remove(documentFilePath(kAccount));
        platform::UserDefaults::account().remove(CompleteInfoView2::kUserIsCompleteInfo);
    }
    // Writes the two settings and sends nothing. A wrong password therefore shows up at the next
    // upload, when the service refuses it, which is how the tests below provoke a failure.
    void signIn(const std::string& password)
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, kAccount);
        setFixedText(g_settings.password, password);
    }
    // Runs the main loop until both the picker uploads and the account tasks have finished. After
    // ten seconds it gives up and returns false, so callers assert on the result.
    static bool waitForUploads()
    {
        return platform::RunLoop::main().runUntil([] { return PickerBind::pending() == 0 && AccountTask::pending() == 0; },
            std::chrono::seconds(10));
    }
    // Deliberately not square and smaller than the uploaded size, so a 640 x 640 result shows that
    // the image was really converted.
    static Image photo() { return Image::filled(Size(300, 200), Color::rgb(200, 80, 40), 1.0); }
    static std::string profileValue(const std::string& key)
    {
        // No profile, no such key and a value that is not a string all give "(none)". An empty
        // string is returned as it is, so the two cases stay distinct.
        auto profile = loadCurrentUserInfo().value_or(Dictionary {});
        auto it = profile.find(key);
        return it != profile.end() && it->second.string() ? *it->second.string() : std::string("(none)");
    }
};

TEST_F(ProfileCompletionTest, AHeadImageIsUploadedCheckedAndKept)
{
    Recorder host;
    PickerBind bind;
    bind.setDelegete(&host);
    // Source 0 is the photo library; the refused upload below uses 1 for the camera.
    bind.pickerGetImgFrom(0);
    ASSERT_TRUE(host.picker);
    EXPECT_EQ(host.picker->sourceType(), ImagePickerSource::PhotoLibrary);
    EXPECT_TRUE(host.picker->allowsEditing());
    // The test plays the picker's part and hands over the image directly, so no picker has to be
    // operated.
    bind.imagePickerDidFinishPicking(*host.picker, photo());
    ASSERT_TRUE(waitForUploads());
    // The whole list is compared because the order matters: the picker is asked to close before
    // the upload is announced, and the result comes last.
    EXPECT_EQ(host.events, (std::vector<std::string> { "show picker", "dismiss picker", "start 正在上传头像", "uploaded 头像上传成功" }));

    // What the service took is what the phone keeps: a 640 x 640 JPEG.
    auto kept = platform::readFile(documentFilePath(kAccount));
    auto taken = m_env.service().headImageOf(kAccount);
    ASSERT_TRUE(kept && taken);
    // Compares bytes, not pixels: the file kept on the phone has to be the very JPEG the service
    // received, not a second encoding of the photo.
    EXPECT_EQ(*kept, *taken);
    Image image = Image::fromData(*taken);
    EXPECT_EQ(image.pixelWidth(), 640);
    EXPECT_EQ(image.pixelHeight(), 640);
    // The large address serves those bytes.
    std::string large = fixedString(g_settings.largeHeadImage);
    // The address was stored in the settings by the finished upload. It is asserted before the
    // request so that an empty address fails here and not as a network error.
    ASSERT_NE(large.find("user/head.php?id="), std::string::npos);
    platform::HttpRequest get;
    get.url = large;
    auto reply = platform::HttpClient().perform(get);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, *taken);
    EXPECT_TRUE(documentFileExists(fixedString(g_settings.headImageName)));
}

TEST_F(ProfileCompletionTest, ARefusedUploadKeepsNothing)
{
    // The account stays the same and the password becomes wrong, so the service refuses the upload
    // that follows.
    signIn("wrong-password");
    Recorder host;
    PickerBind bind;
    bind.setDelegete(&host);
    bind.pickerGetImgFrom(1);
    ASSERT_TRUE(host.picker);
    EXPECT_EQ(host.picker->sourceType(), ImagePickerSource::Camera);
    bind.imagePickerDidFinishPicking(*host.picker, photo());
    ASSERT_TRUE(waitForUploads());
    EXPECT_EQ(host.events.back(), "refused 头像上传失败");
    // A refusal has to leave no trace in three places: the document file, the address in the
    // settings and the service itself.
    EXPECT_FALSE(std::filesystem::exists(documentFilePath(kAccount)));
    EXPECT_EQ(fixedString(g_settings.largeHeadImage), "");
    EXPECT_FALSE(m_env.service().headImageOf(kAccount));

    // Replies the service never sends: none at all, and an address too
    // long for the settings record.
    bind.onThreadAck(std::nullopt, "jpeg", platform::UserHandle::current());
    EXPECT_EQ(host.events.back(), "refused -");
    // The retVal of 0 alone would mean success, but the 400-character address does not fit. The
    // upload counts as refused, and the settings keep an empty address instead of a shortened one.
    bind.onThreadAck("<retVal>0</retVal><large>" + std::string(400, 'a') + "</large>", "jpeg", platform::UserHandle::current());
    EXPECT_EQ(host.events.back(), "refused 头像上传失败");
    EXPECT_EQ(fixedString(g_settings.largeHeadImage), "");
}

TEST_F(ProfileCompletionTest, PickersStartWhereTheValueIsAndHandBackText)
{
    Recorder host;
    PickerBind bind;
    bind.loadElement();
    bind.setDelegete(&host);
    // The preset is the province and city stored so far, province and city are the rows expected
    // to be selected, and confirmed is the text expected back.
    struct Case {
        std::vector<std::string> preset;
        int province, city;
        std::string confirmed;
    };
    // An unknown province resets both columns, even if the city exists elsewhere: "火星" with "深圳"
    // gives rows 0 and 0, which confirm as "北京-东城". With "广东" the same city is found at row 2 of
    // province 18.
    for (const Case& c : { Case { { "广东", "深圳" }, 18, 2, "广东-深圳" }, Case { { "火星", "深圳" }, 0, 0, "北京-东城" },
             Case { { "澳门", "黄大仙区" }, 33, 7, "澳门-黄大仙区" } }) {
        // Kind 2 is the city picker; kinds 0 and 1, used further on, are the sex and the birthday.
        // The last argument, 1, asks for the choice as text through the delegate.
        bind.playActionSheet(2, std::nullopt, c.preset, 1);
        auto* picker = dynamic_cast<PickerView*>(bind.pickerView());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->selectedRow(0), c.province) << c.confirmed;
        EXPECT_EQ(picker->selectedRow(1), c.city) << c.confirmed;
        // Index 0 confirms the selected rows, so the text handed back also proves that the rows
        // carry the expected names.
        bind.actionSheet(0);
        EXPECT_EQ(host.events.back(), "location " + c.confirmed);
    }
    // Sex: row 0 only for "1".
    for (auto [value, row] : { std::pair { "1", 0 }, { "0", 1 }, { "", 1 }, { "2", 1 } }) {
        bind.playActionSheet(0, std::string(value), {}, 1);
        EXPECT_EQ(dynamic_cast<PickerView*>(bind.pickerView())->selectedRow(0), row) << value;
    }
    // A dropped choice leaves no text to compare, so the test checks that the number of events
    // stays the same.
    size_t before = host.events.size();
    bind.actionSheet(0); // a sex with from 1: dropped
    EXPECT_EQ(host.events.size(), before);
}

TEST_F(ProfileCompletionTest, BirthdaysOutsideTenToEightyYearsAreRefused)
{
    Recorder host;
    PickerBind bind;
    std::vector<std::string> shown;
    // Replaces the way messages are shown, so that each refusal is collected and can be counted at
    // the end.
    bind.showMessage = [&](const std::string& text) { shown.push_back(text); };
    bind.loadElement();
    bind.setDelegete(&host);
    bind.playActionSheet(1, std::string(), {}, 1);
    auto* date = dynamic_cast<DatePicker*>(bind.pickerView());
    ASSERT_TRUE(date);
    platform::DateFormatter day("yyyy-MM-dd");
    // An empty birthday has no date to start from, so the picker opens at a fixed one.
    EXPECT_EQ(day.format(date->date()), "1985-01-01");
    // Birth years are derived from the current year, so the expected ages stay right whenever the
    // test is run.
    int year = std::stoi(platform::DateFormatter("yyyy").format(platform::wallNow()));
    // Both sides of each limit are tried: 9 and 81 are refused, 10 and 80 accepted.
    for (auto [age, accepted] : { std::pair { 9, false }, { 10, true }, { 80, true }, { 81, false } }) {
        // Age is the difference of the years alone. If the current year were 2024, 2014-12-31
        // would count as 10 before the birthday had come, and the last day of the year is used for
        // age 10 to show that.
        std::string text = std::to_string(year - age) + (age == 10 ? "-12-31" : "-01-01");
        EXPECT_EQ(PickerBind::diffYearsFromNow(text), age);
        bind.playActionSheet(1, text, {}, 1);
        size_t events = host.events.size();
        bind.actionSheet(0);
        // An accepted date adds exactly one event and a refused one adds none, so the count tells
        // the two apart.
        EXPECT_EQ(host.events.size(), events + (accepted ? 1 : 0)) << age;
        if (accepted) {
            EXPECT_EQ(host.events.back(), "birth " + text);
        }
    }
    // Exactly two messages, one for age 9 and one for age 81; the accepted ages must not show any.
    EXPECT_EQ(shown, (std::vector<std::string>(2, PickerBind::kAgeRefused)));
    EXPECT_EQ(PickerBind::diffYearsFromNow(""), 0);
}

TEST_F(ProfileCompletionTest, FieldUploadsReportTheirStyle)
{
    Recorder host;
    PickerBind bind;
    bind.setDelegete(&host);
    // The field is passed as a ready, percent-encoded form pair. The second argument is not the
    // style reported back: 3 comes back as 7.
    bind.ModifyMyInfo("data[truename]=%E5%B0%8F%E7%BA%A2", 3);
    ASSERT_TRUE(waitForUploads());
    EXPECT_EQ(host.events.back(), "1 7 data[truename]=%E5%B0%8F%E7%BA%A2 数据上传成功");
    // The service holds the decoded name, while the delegate was given the pair back in its
    // encoded form.
    EXPECT_EQ(m_env.service().account(kAccount)->nickname, "小红");
    signIn("wrong-password");
    bind.ModifyMyInfo("data[qq]=1", 6);
    ASSERT_TRUE(waitForUploads());
    // On failure the style is 100 whichever field was sent, here 6, and no value is handed back.
    EXPECT_EQ(host.events.back(), "0 100 - 数据上传失败");
}

TEST_F(ProfileCompletionTest, TheSexIsKeptOnlyOnceTheServiceHasIt)
{
    std::vector<bool> step2;
    // Records each opening of step 2 together with its flag, so both the number of openings and
    // the passed value can be checked.
    accountHooks().showCompleteInfoView2 = [&](bool trueHeart) { step2.push_back(trueHeart); };
    // The head image is there already.
    {
        // The image is set up in three places before the step is created: the address in the
        // settings, the file under the account name and "large" in the profile. Step 1 then finds
        // it without an upload.
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.largeHeadImage, "http://example.invalid/large.jpg");
    }
    auto jpeg = photo().jpegData(0.7);
    ASSERT_TRUE(jpeg && writeDocumentFile(jpeg->data(), jpeg->size(), kAccount, platform::UserHandle::current()));
    saveCurrentUserInfo({ { "large", platform::PlistValue(std::string("http://example.invalid/large.jpg")) } }, platform::UserHandle::current());

    auto step = make<CompleteInfoView1>();
    step->setComeFromTrueHeart(true);
    push(step);
    EXPECT_TRUE(step->infoFlag().imgIsComplete);
    // The image alone is not enough; the button becomes usable once a sex is chosen as well.
    EXPECT_FALSE(step->nextButton()->isEnabled());
    step->buttonsChangeState(CompleteInfoView1::kFemaleTag);
    EXPECT_TRUE(step->nextButton()->isEnabled());

    // Refused (a wrong password): the profile never claims the sex.
    signIn("wrong-password");
    // The request does go out, and the service refuses it. Settling afterwards lets the screen
    // finish reacting before its state is checked.
    step->nextStep();
    ASSERT_TRUE(waitForUploads());
    settle();
    EXPECT_FALSE(step->submitSucessed());
    EXPECT_EQ(profileValue("sex"), "(none)");
    // The choice stays open after a refusal, so the user can change it or send it again.
    EXPECT_TRUE(step->femaleButton()->isUserInteractionEnabled());
    EXPECT_TRUE(step2.empty());

    // The same screen is used again with its choice untouched and only the password put right, so
    // this also covers a retry after a refusal.
    signIn("123456");
    step->nextStep();
    ASSERT_TRUE(waitForUploads());
    settle();
    EXPECT_TRUE(step->submitSucessed());
    // The female button is stored as "0", in the profile and at the service alike.
    EXPECT_EQ(profileValue("sex"), "0");
    EXPECT_EQ(m_env.service().account(kAccount)->sex, 0);
    // Once the service has the sex, the button no longer takes touches, so the screen cannot drift
    // from what was stored.
    EXPECT_FALSE(step->femaleButton()->isUserInteractionEnabled());
    // One opening for two presses: the refused one must not have opened step 2. The value is the
    // flag set through setComeFromTrueHeart.
    EXPECT_EQ(step2, std::vector<bool> { true });
    // From now on "下一步" opens step 2 without a request.
    step->nextStep();
    // Checked straight after the press, without waiting, because a request would be pending at
    // this point.
    EXPECT_EQ(AccountTask::pending(), 0);
    EXPECT_EQ(step2.size(), 2u);
}

TEST_F(ProfileCompletionTest, StepTwoNamesTheLastMissingField)
{
    using S = std::optional<std::string>;
    struct Case {
        S name, birth, loc, sign;
        S message;
    };
    // With everything missing, the signature is named, which is the last field. The other cases
    // lack one field each and get its own message. An empty string counts as missing just like no
    // value, and a complete set gives no message.
    for (const Case& c : {
             Case { {}, {}, {}, {}, "请填写您的签名" },
             Case { "", "1990-01-01", "北京-东城", "hi", "请填写您的名字" },
             Case { "阿新", "1990-01-01", "", "hi", "请选择所在地" },
             Case { "阿新", {}, "北京-东城", "hi", "请选择您的生日" },
             Case { "阿新", "1990-01-01", "北京-东城", "hi", std::nullopt },
         })
        EXPECT_EQ(CompleteInfoView2::missingFieldMessage(c.name, c.birth, c.loc, c.sign), c.message);
}

TEST_F(ProfileCompletionTest, StepTwoSendsTheFourFieldsAndClosesBothSteps)
{
    // Counts how many screens are asked to close. Each round closes step 2 and step 1, so two
    // rounds make 4.
    int pops = 0;
    accountHooks().PopView = [&] { ++pops; };
    // The order of the rounds matters: false goes first, while the completion flag cleared in
    // SetUp is still absent. After the true round it would be "1" for both.
    for (bool trueHeart : { false, true }) {
        // Sex and lastmodified are not among the fields sent by this step. They are stored
        // beforehand to show that saving merges into the profile instead of replacing it.
        saveCurrentUserInfo({ { "sex", platform::PlistValue(std::string("1")) }, { "lastmodified", platform::PlistValue(std::string("7")) } }, platform::UserHandle::current());
        auto step = make<CompleteInfoView2>();
        step->setComeFromTureHeart(trueHeart);
        push(step);
        // Nothing has been filled in yet, so the check stops here with a message and no request is
        // started.
        step->didComplete();
        EXPECT_EQ(lastMessage(), "请填写您的签名");
        EXPECT_EQ(AccountTask::pending(), 0);
        step->nameField()->setText(trueHeart ? "阿真" : "阿新");
        // The brackets, the ampersand and the percent sign have meaning in a form body. They reach
        // the service unchanged only if the text is escaped.
        step->signModifyReturnString("天天开心[/微笑] & 100%");
        // City and birthday come in through the picker's delegate call, as a confirmed choice
        // would, so no picker has to be opened.
        step->pickerBindReturnModifyString("广东-深圳", "location");
        step->pickerBindReturnModifyString("1990-05-06", "birth");
        step->didComplete();
        ASSERT_TRUE(waitForUploads());
        settle();
        auto details = m_env.service().profileDetails(kAccount);
        ASSERT_TRUE(details);
        EXPECT_EQ(details->address, "广东-深圳");
        EXPECT_EQ(details->birthday, "1990-05-06");
        EXPECT_EQ(details->sign, "天天开心[/微笑] & 100%");
        EXPECT_EQ(m_env.service().account(kAccount)->nickname, trueHeart ? "阿真" : "阿新");
        // Not set up by the test: the step writes it once the request has succeeded.
        EXPECT_EQ(profileValue("verified"), "1");
        EXPECT_EQ(profileValue("username"), trueHeart ? "阿真" : "阿新");
        EXPECT_EQ(profileValue("sex"), "1");
        EXPECT_EQ(profileValue("lastmodified"), "7");
        // The city text is split at the hyphen into province and city, the form the city picker
        // takes as its preset.
        EXPECT_EQ(step->locArr(), (std::vector<std::string> { "广东", "深圳" }));
        // The completion flag is stored on the true-heart road alone; on the other one it stays
        // unset and reads as an empty string.
        EXPECT_EQ(platform::UserDefaults::account().string(CompleteInfoView2::kUserIsCompleteInfo),
            trueHeart ? "1" : "");
    }
    EXPECT_EQ(pops, 4);
}

TEST_F(ProfileCompletionTest, StepTwoStartsTheCityPickerAtBeijingForAnEmptyAddress)
{
    // The address is present but empty, which is a different case from a profile without the key.
    saveCurrentUserInfo({ { "address", platform::PlistValue(std::string()) } }, platform::UserHandle::current());
    auto step = make<CompleteInfoView2>();
    push(step);
    step->selectRow(2);
    auto* picker = dynamic_cast<PickerView*>(step->pickerBind().pickerView());
    ASSERT_TRUE(picker);
    // Compares titles instead of row numbers, so the test holds to the names the user sees.
    EXPECT_EQ(picker->titleForRow(picker->selectedRow(0), 0), "北京");
    EXPECT_EQ(picker->titleForRow(picker->selectedRow(1), 1), "东城");
    // From iOS 8 on the picker stands in an alert controller; "确定" hands
    // the city back as text and sends nothing.
    auto* alert = step->pickerBind().alertController();
    ASSERT_TRUE(alert);
    EXPECT_EQ(step->presentedViewController(), alert);
    EXPECT_EQ(alert->view()->tag(), 3);
    // Asserted before the tap, because index 1 exists only if there are two actions.
    ASSERT_EQ(alert->actions().size(), 2u);
    // In the alert controller the confirming action has index 1, whereas actionSheet takes 0 for
    // the same choice.
    alert->tapAction(1);
    settle();
    EXPECT_EQ(step->loc(), "北京-东城");
    EXPECT_EQ(step->presentedViewController(), nullptr);
    EXPECT_EQ(PickerBind::pending(), 0);
}

// The nickname row is the name card's caption-and-field row.
TEST_F(ProfileCompletionTest, StepTwoTakesTheNicknameInANameCardRow)
{
    saveCurrentUserInfo({ { "username", platform::PlistValue(std::string("老名字")) } }, platform::UserHandle::current());
    auto step = make<CompleteInfoView2>();
    push(step);
    // The cast is itself a check: it gives null if the row is not a name card cell.
    auto* row = dynamic_cast<NameCardCell4*>(step->tableView()->cellForRow(IndexPath { 0, 0 }));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->_labelTip()->text(), "昵称");
    EXPECT_EQ(row->_labelTip()->frame(), Rect(15, 9, 60, 24));
    EXPECT_EQ(row->_textField()->frame(), Rect(90, 9, 210, 24));
    EXPECT_EQ(row->_textField()->placeholder(), "请填写昵称");
    EXPECT_EQ(row->_textField()->text(), "老名字");
    // The step and the row share one field object, so text typed into the row is what the step
    // reads later.
    EXPECT_EQ(row->_textField(), step->nameField());
    EXPECT_EQ(row->accessoryType(), TableViewCellAccessory::DisclosureIndicator);
    EXPECT_EQ(row->selectionStyle(), TableViewCellSelectionStyle::None);
    row->_textField()->setText("新名字");
    // Selecting another row makes the step take over the typed name, so it is not lost when the
    // user moves on without closing the keyboard.
    step->selectRow(3);
    EXPECT_EQ(step->name(), "新名字");
    step->pickerBind().actionSheet(1);
}

// What the editor hands back in mode 1.
struct EditorRecorder : ModifyNameCardDeledate {
    // Only the returned text matters in this mode, so the other callbacks do nothing.
    std::vector<std::string> returned;
    void signModifyStart() override { }
    void signModifyDidFinshed_withArg(bool, const std::optional<std::string>&) override { }
    void signModifyWaiting() override { }
    void signModifyReturnString(const std::string& text) override { returned.push_back(text); }
};

TEST_F(ProfileCompletionTest, TheSignatureEditorCountsEmojiCodesAsOneCharacter)
{
    auto editor = make<ModifyNameCardView>();
    // Counts characters, not bytes, and a known emoji code as one: "开心[/微笑][/微笑]" is 2 + 1 + 1 =
    // 4. An unknown code counts letter by letter, 15 for "[/not an emoji]", and an unclosed
    // bracket counts as 1.
    for (auto [text, count] : { std::pair<std::string, int> { "", 0 }, { "abc", 3 }, { "天天开心", 4 }, { "[/微笑]", 1 },
             { "开心[/微笑][/微笑]", 4 }, { "[/not an emoji]", 15 }, { "[", 1 } })
        EXPECT_EQ(editor->countOf(text), count) << text;

    auto recorder = std::make_shared<EditorRecorder>();
    editor->set_initVal("旧的");
    editor->setCallFrom(1);
    // The editor is given the number of characters still free, not the limit. The old text uses 2,
    // so the counter starts at 48.
    editor->setEnterNumber(ModifyNameCardView::kLimit - editor->countOf("旧的"));
    editor->setDelegete(recorder);
    // A plain screen goes underneath, so the editor has something to return to when it closes.
    push(make<ViewController>());
    push(editor);
    EXPECT_EQ(editor->counter()->text(), "48");
    // Unchanged: nothing handed back.
    editor->onModifyButton();
    settle();
    EXPECT_TRUE(recorder->returned.empty());
    // The editor closed after the first press, so it is pushed again; its text is still the old
    // one.
    push(editor);
    // Fills the remaining 48 places exactly, the largest input still accepted.
    editor->textView()->insertText(std::string(48, 'a'));
    EXPECT_EQ(editor->counter()->text(), "0");
    // Over the limit: the change does not stand.
    editor->textView()->insertText("b");
    EXPECT_EQ(editor->textView()->text(), "旧的" + std::string(48, 'a'));
    editor->onModifyButton();
    // One entry in the list: the full text is handed back once, and the unchanged attempt before
    // it added nothing.
    EXPECT_EQ(recorder->returned, std::vector<std::string> { "旧的" + std::string(48, 'a') });
}

}
