// The chat-background store over a real Documents folder: lookups with the
// "0" default and the restore marker, picture ids from file names, saving
// and reading back after the store is opened again.
#include "Classes/settings/CustomBKGStore.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/Image.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

namespace fs = std::filesystem;
using namespace CustomBKG;

class BackgroundStore : public ::testing::Test {
protected:
    void SetUp() override { platform::setDataRoot(m_root.path()); }
    static platform::ui::Image picture() { return platform::ui::Image::filled({ 20, 30 }, platform::ui::Color::rgb(200, 120, 40)); }
    void writeMap(const platform::PlistValue::Dictionary& map) { ASSERT_TRUE(writeUserTalkImageToDocument(map)); }

    test::TempDir m_root;
};

TEST_F(BackgroundStore, EmptyStoreHasNothing)
{
    EXPECT_FALSE(bkgViewPathByUserName("13800000002"));
    EXPECT_EQ(customBkgImageIDByUserName("13800000002"), 0);
    EXPECT_EQ(chatBackgroundFile("13800000002"), "");
    // Restoring with no map file leaves no marker behind.
    deleteBkgViewPathByUserName("13800000002");
    EXPECT_FALSE(dictWithUserImagePath());
}

TEST_F(BackgroundStore, DefaultEntryAndRestoreMarker)
{
    writeMap({ { "0", platform::PlistValue("/pictures/all.png") } });
    EXPECT_EQ(bkgViewPathByUserName("13800000002"), "/pictures/all.png");
    EXPECT_EQ(bkgViewPathByUserName(""), "/pictures/all.png");
    deleteBkgViewPathByUserName("13800000002");
    // A restored chat keeps the blank marker and does not fall back.
    EXPECT_EQ(bkgViewPathByUserName("13800000002"), " ");
    EXPECT_EQ(chatBackgroundFile("13800000002"), "");
    EXPECT_EQ(bkgViewPathByUserName("13800000003"), "/pictures/all.png");
}

TEST_F(BackgroundStore, PictureIdFromTheFileName)
{
    struct Case {
        const char* path;
        int id;
    };
    const Case cases[] = {
        { "/d/CustomBKG/bkg_13800000002_102.png", 102 },
        { "/d/CustomBKG/bkg_c42_0.png", 0 },
        { "/d/CustomBKG/bkg_user_name_7.png", 0 }, // a key with "_" gives 4 pieces
        { "/d/CustomBKG/bkg_13800000002_5.jpg", 0 },
        { "/d/CustomBKG/bkg_x.png", 0 },
        { " ", 0 },
    };
    for (const auto& c : cases) {
        writeMap({ { "k", platform::PlistValue(c.path) } });
        EXPECT_EQ(customBkgImageIDByUserName("k"), c.id) << c.path;
    }
}

TEST_F(BackgroundStore, SavedPictureSurvivesReopening)
{
    auto path = writeImageToDocument(picture(), "13800000002", 102, false, platform::UserHandle::current());
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).filename(), "bkg_13800000002_102.png");
    // The same picture for a group writes a second file.
    ASSERT_TRUE(writeImageToDocument(picture(), "c42", 102, false, platform::UserHandle::current()));
    EXPECT_TRUE(platform::fileExists(workDir() / "bkg_c42_102.png"));

    // A new run on the same folder reads the same choices.
    platform::setDataRoot(m_root.path());
    EXPECT_EQ(chatBackgroundFile("13800000002"), *path);
    EXPECT_EQ(customBkgImageIDByUserName("13800000002"), 102);
    EXPECT_FALSE(platform::ui::Image::fromFile(chatBackgroundFile("c42")).isNull());
    // Restoring keeps the picture files on disk.
    deleteBkgViewPathByUserName("13800000002");
    EXPECT_EQ(chatBackgroundFile("13800000002"), "");
    EXPECT_TRUE(platform::fileExists(*path));
}

TEST_F(BackgroundStore, KeysStayInsideTheFolder)
{
    fs::path path = bkgImageFilePathByUserName("../../etc/x", 1);
    EXPECT_EQ(path.parent_path(), workDir());
    EXPECT_EQ(path.filename().string().find('/'), std::string::npos);
}

TEST_F(BackgroundStore, UnreadableMapCountsAsNone)
{
    ASSERT_TRUE(platform::writeFileAtomically(workDir() / kMapFileName, "not a property list"));
    EXPECT_FALSE(bkgViewPathByUserName("13800000002"));
    // Saving starts a new map.
    ASSERT_TRUE(writeImageToDocument(picture(), "13800000002", 0, false, platform::UserHandle::current()));
    EXPECT_EQ(customBkgImageIDByUserName("13800000002"), 0);
    EXPECT_NE(chatBackgroundFile("13800000002"), "");
}

}
}
