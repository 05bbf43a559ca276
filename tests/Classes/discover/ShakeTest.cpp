// The shake feature: its texts read back across a restart from the keyed
// archive (and the built-in ones for a missing, damaged or built-in
// archive), filling from a reply, the result card's steps and suggestions,
// and the page from a shake through the questions to the card.
#include "Classes/common/FixedText.h"
#include "Classes/discover/ShakePage.h"
#include "Classes/discover/ShakeXMLModel.h"

#include "platform/device/Motion.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TempDir.h"
#include "tests/support/Patience.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using platform::PlistValue;

// Checks the shake feature layer by layer: the texts in a ShakeObject, their archive through
// ShakeXMLModel, the result card alone, then a page that joins model, questions and card. A fresh
// fixture and directory are made for each test, so no archive carries over between tests. The
// dataType mark tells where texts came from: built in, a reply or the archive. The strings in
// array run in threes of question, left answer and right answer, and the page walks through them
// before it shows the card.
class ShakeTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDataRoot(m_dir.path()); }
    // Gives the path without creating anything, so a test that wants a missing archive simply
    // doesn't write one.
    std::filesystem::path archive() const { return m_dir.path() / "shakeObj.archiver"; }
    test::TempDir m_dir;
};

TEST_F(ShakeTest, BuiltInTexts)
{
    ShakeObject built;
    EXPECT_EQ(built.dataType, ShakeObject::kBuiltIn);
    EXPECT_EQ(built.step, 0);
    // Nine strings are three questions of three. Index 1 is the left answer of the first, and
    // index 8 (2 * 3 + 2) the right answer of the third.
    ASSERT_EQ(built.array.size(), 9u);
    EXPECT_EQ(built.array[1], "返回");
    EXPECT_EQ(built.array[8], "试试才知道呢");
    EXPECT_EQ(built.resultArray.size(), 2u);
    // From iOS 7 on: "##", a blank and "##" before the last sentence.
    EXPECT_NE(built.m_desc.find("## ##轻轻摇一摇"), std::string::npos);
    EXPECT_FALSE(built.nsarrayShareObj);
}

TEST_F(ShakeTest, ArchiveRoundTripAcrossARestart)
{
    {
        // The inner scope ends this model before the next one is made, so the second has to get
        // its texts from the file.
        ShakeXMLModel model(archive());
        ShakeObject texts;
        // Four strings hold one whole triple (4 / 3 = 1), so the fourth must be gone when the
        // archive is read back.
        texts.array = { "问", "左", "右", "多出来的" };
        texts.resultArray = { "一起吃饭？" };
        texts.m_desc = "摇##一摇";
        texts.step = 4;
        ASSERT_TRUE(model.saveObj(&texts));
        // Saving changes the caller's object: it was made as kBuiltIn and is now marked as coming
        // from a reply.
        EXPECT_EQ(texts.dataType, ShakeObject::kFromReply);
        // Saving null counts as success and must leave the archive alone, as the texts saved
        // before it are still read below.
        EXPECT_TRUE(model.saveObj(nullptr));
    }
    // A new run reads it back, as whole triples, marked as read back.
    ShakeXMLModel again(archive());
    const ShakeObject& read = again.getObj();
    EXPECT_EQ(read.dataType, ShakeObject::kFromArchive);
    EXPECT_EQ(read.array, (std::vector<std::string> { "问", "左", "右" }));
    EXPECT_EQ(read.resultArray, std::vector<std::string> { "一起吃饭？" });
    EXPECT_EQ(read.m_desc, "摇##一摇");
    EXPECT_EQ(read.step, 4);

    // Removed: the built-in texts next time; removing again is no error.
    again.removeObj();
    again.removeObj();
    // A new model is asked because the old one has already loaded the texts and could answer from
    // memory.
    EXPECT_EQ(ShakeXMLModel(archive()).getObj().array.size(), 9u);
}

TEST_F(ShakeTest, MissingDamagedOrBuiltInArchivesGiveTheBuiltInTexts)
{
    ShakeObject builtIn;
    // encode() gives an object whose class name and values can still be changed before it is
    // turned into bytes. The variants below each spoil one thing, so a refusal can be traced to
    // that thing.
    auto builtInArchive = platform::archivedDataWithRootObject(builtIn.encode());
    ShakeObject other;
    auto otherClass = builtIn.encode();
    otherClass.className = "GiftList";
    ShakeObject wrongKinds;
    auto badValues = wrongKinds.encode();
    badValues.values["array"] = std::string("not a list");
    struct Case {
        const char* what;
        // nullopt means that no file is written at all, which is a different case from a file with
        // bad bytes.
        std::optional<std::string> bytes;
    };
    // The archive of the built-in texts is well formed, yet it must read as kBuiltIn and not as
    // kFromArchive, unlike the reply texts in the round trip above.
    const Case cases[] = {
        { "no archive", std::nullopt },
        { "not a property list", std::string("\x89PNG garbage") },
        { "cut short", builtInArchive.substr(0, builtInArchive.size() / 2) },
        { "written with the built-in texts", builtInArchive },
        { "another class", platform::archivedDataWithRootObject(otherClass) },
        { "values of the wrong kind", platform::archivedDataWithRootObject(badValues) },
        { "a plain property list", std::string("<?xml version=\"1.0\"?><plist><dict><key>array</key><array/></dict></plist>") },
    };
    for (const Case& c : cases) {
        // Clears the file of the previous case, so the outcome doesn't depend on the order of the
        // table. Removing a file that isn't there is no error here.
        std::filesystem::remove(archive());
        if (c.bytes) {
            ASSERT_TRUE(platform::writeFileAtomically(archive(), *c.bytes));
        }
        ShakeXMLModel model(archive());
        const ShakeObject& read = model.getObj();
        EXPECT_EQ(read.dataType, ShakeObject::kBuiltIn) << c.what;
        EXPECT_EQ(read.array.size(), 9u) << c.what;
    }
}

TEST_F(ShakeTest, FillingFromAReply)
{
    // Builds one question of a reply. Each key named gets itself plus "!" as its value ("message"
    // gives "message!"), and a key left out is a missing field.
    auto prompt = [](std::initializer_list<const char*> keys) {
        PlistValue::Dictionary element;
        for (const char* key : keys)
            element[key] = std::string(key) + "!";
        return PlistValue(element);
    };
    struct Case {
        const char* what;
        PlistValue::Dictionary reply;
        // Counts strings, not questions: two whole prompts give 2 * 3 = 6.
        size_t steps;
        std::string desc;
        size_t suggestions;
    };
    // In the second case 3 + 2 = 5 strings are cut back to 3. In the last, one suggestion of three
    // entries counts: the bare string and the message that is a number are skipped.
    const Case cases[] = {
        { "two whole prompts", { { "prompt", PlistValue::Array { prompt({ "message", "left_button", "right_button" }), prompt({ "message", "left_button", "right_button" }) } } },
            6, "旧", 0 },
        { "one without its right button: cut back to whole triples",
            { { "prompt", PlistValue::Array { prompt({ "message", "left_button", "right_button" }), prompt({ "message", "left_button" }) } } }, 3, "旧", 0 },
        { "prompt not a list, result not a list", { { "prompt", std::string("x") }, { "result", std::string("y") } }, 0, "旧", 0 },
        { "description and suggestions",
            { { "desc", std::string("新") },
                { "result", PlistValue::Array { PlistValue(PlistValue::Dictionary { { "message", std::string("聊聊？") } }), PlistValue(std::string("skip")),
                                PlistValue(PlistValue::Dictionary { { "message", int64_t(3) } }) } } },
            0, "新", 1 },
    };
    for (const Case& c : cases) {
        // A new object starts with nine strings and two suggestions. The zeros expected above
        // therefore show that filling empties both lists even when the reply brings nothing for
        // them, while a missing description leaves "旧" in place.
        ShakeObject texts;
        texts.m_desc = "旧";
        ShakeXMLModel::parsentData(c.reply, texts);
        EXPECT_EQ(texts.array.size(), c.steps) << c.what;
        EXPECT_EQ(texts.m_desc, c.desc) << c.what;
        EXPECT_EQ(texts.resultArray.size(), c.suggestions) << c.what;
        EXPECT_EQ(texts.dataType, ShakeObject::kFromReply) << c.what;
    }
    // Nothing is written by filling.
    EXPECT_FALSE(std::filesystem::exists(platform::documentsDir() / ShakeXMLModel::kArchiveName));
}

// The contact owns its number list, which is set even when empty, so a contact without numbers has
// an empty list and not a null one.
ContactInfo contact(const char* name, std::vector<std::string> numbers)
{
    ContactInfo info;
    setFixedText(info.name, name);
    info.numbers = std::make_unique<TextList>(std::move(numbers));
    return info;
}

TEST_F(ShakeTest, ResultCardStepsAndSuggestions)
{
    // The card is put together by hand here. Its labels, buttons and callbacks are set before
    // initUI(), which works on them, for example to have the share button hidden at step 1.
    auto card = platform::ui::make<ShakeCallView>(platform::ui::Rect(0, 0, 320, 568));
    card->clickLabel = platform::ui::make<platform::ui::Label>();
    card->clickBtn = platform::ui::make<platform::ui::Button>();
    card->textLabel = platform::ui::make<platform::ui::Label>();
    card->shareBtn = platform::ui::make<platform::ui::Button>();
    card->labelContactName = platform::ui::make<platform::ui::Label>();
    card->imageHead = platform::ui::make<platform::ui::ImageView>();
    card->completeContact = [](ContactInfo&) {};
    std::vector<std::string> called;
    card->callBlock = [&](const std::string& number) { called.push_back(number); };
    card->setResultArray({ "甲", "乙" });
    card->initUI();
    EXPECT_EQ(card->step(), 1);
    EXPECT_TRUE(card->shareBtn->isHidden());
    ASSERT_TRUE(card->animation());
    EXPECT_EQ(card->animation()->repeatCount, 3);

    ContactInfo noNumber = contact("王五", {});
    card->showContactsFriendView(&noNumber);
    EXPECT_EQ(card->labelContactName->text(), "王五");
    EXPECT_EQ(card->iphoneNum(), "");
    // The call goes out even with an empty number, so whoever sets callBlock has to deal with "".
    card->callBtn();
    EXPECT_EQ(called, std::vector<std::string> { "" });
    card->showContactsFriendView(nullptr); // nothing happens

    // Called directly, so the test doesn't have to wait for the animation to finish.
    card->showStepTwo();
    EXPECT_EQ(card->clickLabel->text(), ShakeCallView::kNoIdea);
    EXPECT_FALSE(card->clickBtn->isHidden());
    EXPECT_TRUE(card->textLabel->isHidden());
    std::vector<std::string> shown;
    // Three clicks on two suggestions show the wrap back to the first. The kNoIdea line isn't part
    // of the round.
    for (int i = 0; i < 3; ++i) {
        card->btnClick();
        shown.push_back(card->clickLabel->text());
    }
    EXPECT_EQ(shown, (std::vector<std::string> { "甲", "乙", "甲" }));
    EXPECT_EQ(card->step(), 3);
    EXPECT_FALSE(card->shareBtn->isHidden());

    // Without suggestions the line does nothing.
    card->setResultArray({});
    card->initData();
    card->btnClick();
    // "甲" is left over from the third click above. With an empty list there is no entry to move on
    // to, so the label must stay as it was.
    EXPECT_EQ(card->clickLabel->text(), "甲");
}

TEST_F(ShakeTest, AShakeAsksTheQuestionsThenShowsAPerson)
{
    // The page gets a plain pointer to this contact through actions.contacts, so it is declared
    // before the page and outlives it.
    ContactInfo person = contact("李四", { "13900000001" });
    std::vector<std::string> calls;
    ShakePage::Actions actions;
    actions.contacts = [&] { return std::vector<ContactInfo*> { &person }; };
    // A fixed index takes chance out of the test, and with one contact 0 is the only valid one.
    actions.pick = [](size_t) { return size_t(0); };
    actions.call = [&](const std::string& number) { calls.push_back(number); };
    // No archive exists at this path, so the page works with the three built-in questions.
    auto page = platform::ui::make<ShakePage>("摇一摇", actions, std::make_unique<ShakeXMLModel>(archive()));
    page->view();
    EXPECT_EQ(page->questionStep(), 0u);
    EXPECT_NE(page->shakeView()->shakeViewTextView->text().find("\n"), std::string::npos); // "##" shown as line breaks

    platform::shakeDevice();
    // The shake reaches the page through the run loop, so the test waits for its effect. The wait
    // can also end by running out of time, which the next line catches.
    platform::RunLoop::main().runUntil([&] { return page->questionStep() == 1; }, murrex::test::kPatience);
    ASSERT_EQ(page->questionStep(), 1u);
    page->answer(false); // "返回"
    EXPECT_EQ(page->questionStep(), 0u);
    // Calls the handler directly, with no need to wait. From here the step goes 1, 2, 3, and the
    // answer to the third question brings up the card.
    page->shaken();
    page->answer(true);
    page->answer(false); // any answer of a later step goes on
    EXPECT_EQ(page->questionStep(), 3u);
    page->answer(true);
    ASSERT_TRUE(page->card());
    EXPECT_EQ(page->card()->labelContactName->text(), "李四");
    // The run loop isn't turned by the test after the last answer, so the card has to be at step 2
    // by the time answer() returns.
    EXPECT_EQ(page->card()->step(), 2);
    page->card()->callBtn();
    EXPECT_EQ(calls, std::vector<std::string> { "13900000001" });
    page->shaken(); // the card stays while it shows
    EXPECT_TRUE(page->card());
    page->closeCard();
    EXPECT_FALSE(page->card());
    EXPECT_EQ(page->questionStep(), 0u);
}

}
}
