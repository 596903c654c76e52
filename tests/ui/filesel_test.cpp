// The file selector's tables without a display: the filter list and the
// filter a mask opens with, the ring of chosen filters, case-folded
// patterns, the start folders and names each style keeps, and the
// disk panel's "Create Image" with its name rules; the small dialogs'
// answers without a display.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/resources.h"
#include "core/translate.h"
#include "serial/diskimage.h"
#include "serial/imagecontents.h"
#include "tests/serial/diskimage/imagetest.h"
#include "tests/support/testsupport.h"
#include "tests/ui/uitest.h"
#include "ui/filesel.h"
#include "ui/inputdlg.h"
#include "ui/mainwin.h"
#include "ui/textdlg.h"

namespace {

class Filesel : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        ASSERT_EQ(event_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        filesel_free();
        asked.clear();
        boxes.clear();
        box_reply = MAINWIN_ANSWER_NO;
        mainwin_set_box_answer(record_box);
    }

    void TearDown() override
    {
        filesel_set_test_answer(nullptr);
        mainwin_set_box_answer(nullptr);
        filesel_free();
        uitest::UiSettings::TearDown();
    }

    struct Asked {
        unsigned int mask;
        int mode;
        int style;
        std::string initial_name;
        std::string start_folder;
    };
    static std::vector<Asked> asked;
    static std::string reply;
    static std::vector<std::string> boxes;
    static int box_reply;

    static std::string answer(const FileselQuestion &q, int *autostart_index)
    {
        asked.push_back({q.filter_mask, q.mode, q.style, q.initial_name ? *q.initial_name : "<none>",
                         q.start_folder ? q.start_folder : "<none>"});
        if (autostart_index) {
            *autostart_index = 3;
        }
        return reply;
    }

    static int record_box(const char *text, const char *caption, int type)
    {
        (void)caption;
        boxes.push_back(text ? text : "");
        return type == MAINWIN_BOX_ERROR ? MAINWIN_ANSWER_OK : box_reply;
    }

    static std::string setting(const char *name)
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string(name, &value), 0) << name;
        return value ? value : "";
    }
};

std::vector<Filesel::Asked> Filesel::asked;
std::string Filesel::reply;
std::vector<std::string> Filesel::boxes;
int Filesel::box_reply;

TEST_F(Filesel, FilterListHoldsTextAndPatternOfEachBitOfTheMaskInBitOrder)
{
    std::string list = filesel_build_filter(FILESEL_FILTER_ZIP | FILESEL_FILTER_DISK);
    std::string expected = std::string(translate_text(1013)) + '\0' + "*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64"
                           + '\0' + translate_text(1029) + '\0'
                           + "*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z" + '\0' + '\0';
    EXPECT_EQ(list, expected);
    EXPECT_STREQ(translate_text(1013), "Disk image files (*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64)");
    EXPECT_EQ(filesel_build_filter(0), std::string(1, '\0'));

    // every row has its text and pattern
    const struct {
        int bit;
        int text_id;
        const char *pattern;
    } rows[] = {{0, 989, "*.*"},   {1, 997, "*.ypl"},  {2, 1005, "*.ysf"}, {6, 1037, "*.crt"},
                {7, 1045, "*.bin"}, {8, 1053, "*.yfl"}, {9, 1061, "*.yrs"}, {10, 1069, "*.yra"},
                {11, 1077, "*.ykm"}, {4, 1021, "*.t64;*.p00;*.tap;*.prg"}};
    for (const auto &r : rows) {
        EXPECT_EQ(filesel_filter_text_id(r.bit), r.text_id) << r.bit;
        EXPECT_STREQ(filesel_filter_pattern(r.bit), r.pattern) << r.bit;
        EXPECT_STRNE(translate_text(r.text_id), "") << r.text_id;
    }
    EXPECT_EQ(filesel_filter_text_id(12), 0);
    EXPECT_EQ(filesel_filter_pattern(-1), nullptr);
}

TEST_F(Filesel, DefaultFilterComesFromTheNewestChosenFilterTheMaskHolds)
{
    const unsigned int disk_zip = FILESEL_FILTER_DISK | FILESEL_FILTER_ZIP;
    // first use: the mask's first filter
    EXPECT_EQ(filesel_default_filter_index(disk_zip), 1);
    // "Zipped files" chosen: the same mask opens on it
    filesel_remember_filter(disk_zip, 2);
    EXPECT_EQ(filesel_default_filter_index(disk_zip), 2);
    EXPECT_EQ(filesel_default_filter_index(FILESEL_FILTER_ALL | disk_zip), 3);
    // a mask without it opens on its first filter
    EXPECT_EQ(filesel_default_filter_index(FILESEL_FILTER_ALL | FILESEL_FILTER_DISK), 1);
    // a newer choice the mask also holds wins
    filesel_remember_filter(FILESEL_FILTER_DISK, 1);
    EXPECT_EQ(filesel_default_filter_index(disk_zip), 1);
    filesel_remember_filter(disk_zip, 2);
    // seven more choices of "All files" keep the zip choice in the ring of eight
    for (int i = 0; i < 7; i++) {
        filesel_remember_filter(FILESEL_FILTER_ALL, 1);
        EXPECT_EQ(filesel_default_filter_index(disk_zip), 2) << i;
    }
    // the eighth writes over it
    filesel_remember_filter(FILESEL_FILTER_ALL, 1);
    EXPECT_EQ(filesel_default_filter_index(disk_zip), 1);
    EXPECT_EQ(filesel_default_filter_index(FILESEL_FILTER_SNAPSHOT | FILESEL_FILTER_ALL), 1);
    filesel_remember_filter(FILESEL_FILTER_SNAPSHOT | FILESEL_FILTER_ALL, 2);
    EXPECT_EQ(filesel_default_filter_index(FILESEL_FILTER_SNAPSHOT | FILESEL_FILTER_ALL), 2);
    // an index beyond the mask's filters changes nothing
    filesel_remember_filter(disk_zip, 3);
    EXPECT_EQ(filesel_default_filter_index(FILESEL_FILTER_SNAPSHOT | FILESEL_FILTER_ALL), 2);
}

TEST_F(Filesel, PatternsMatchNamesOfEitherCase)
{
    const char *disk = filesel_filter_pattern(3);
    const struct {
        const char *patterns;
        const char *name;
        int matches;
    } cases[] = {
        {disk, "GAME.D64", 1},   {disk, "game.d64", 1},       {disk, "Game.G41", 1}, {disk, "game.d6", 0},
        {disk, "game.d64.txt", 0}, {disk, "d64", 0},          {"*.*", "README", 1},  {"*.tap", "x.TaP", 1},
        {"*.tap", "x.tapx", 0},  {"*.ysf", "a.b.YSF", 1},     {"", "x", 0},          {"*.zip;*.gz", "A.GZ", 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(filesel_pattern_matches(c.patterns, c.name), c.matches) << c.patterns << " / " << c.name;
    }
}

TEST_F(Filesel, ChosenDiskImageSetsTheFolderAndTheNextInitialName)
{
    filesel_set_test_answer(answer);
    ASSERT_EQ(resources_set_string("InitialDiskDir", "/somewhere"), 0);
    reply = "/media/games/GAME.D64";
    int index = -1;
    EXPECT_EQ(filesel_run(nullptr, "Attach disk image", 41, FILESEL_MODE_OPEN, FILESEL_STYLE_DISK, &index, nullptr),
              reply);
    EXPECT_EQ(index, 3);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].start_folder, "/somewhere");
    EXPECT_EQ(asked[0].initial_name, "");
    EXPECT_EQ(asked[0].mask, 41u);
    EXPECT_EQ(setting("InitialDiskDir"), "/media/games");
    EXPECT_EQ(filesel_remembered_name(FILESEL_STYLE_DISK), "GAME.D64");
    // the next disk choice starts there with that name; other styles keep theirs
    reply.clear();
    EXPECT_EQ(filesel_choose(nullptr, "Attach disk image", 41, FILESEL_MODE_OPEN, FILESEL_STYLE_DISK), "");
    EXPECT_EQ(filesel_choose(nullptr, "Attach tape image", 17, FILESEL_MODE_OPEN, FILESEL_STYLE_TAPE), "");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].start_folder, "/media/games");
    EXPECT_EQ(asked[1].initial_name, "GAME.D64");
    EXPECT_EQ(asked[2].initial_name, "");
    EXPECT_EQ(setting("InitialTapeDir"), "");
    // a cancelled choice changes nothing
    EXPECT_EQ(setting("InitialDiskDir"), "/media/games");
}

TEST_F(Filesel, ModeTwoOpensWithFilenameNotUsedUnlessANameIsRemembered)
{
    filesel_set_test_answer(answer);
    reply.clear();
    filesel_choose(nullptr, "t", 1, FILESEL_MODE_OPEN_UNUSED, FILESEL_STYLE_CART);
    filesel_choose(nullptr, "t", 1, FILESEL_MODE_OPEN, FILESEL_STYLE_CART);
    reply = "/carts/a.crt";
    filesel_choose(nullptr, "t", 1, FILESEL_MODE_OPEN_UNUSED, FILESEL_STYLE_CART);
    filesel_choose(nullptr, "t", 1, FILESEL_MODE_OPEN_UNUSED, FILESEL_STYLE_CART);
    filesel_choose(nullptr, "t", 1, FILESEL_MODE_OPEN_UNUSED, FILESEL_STYLE_DEFAULT);
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].initial_name, "FilenameNotUsed");
    EXPECT_EQ(asked[1].initial_name, "");
    EXPECT_EQ(asked[2].initial_name, "FilenameNotUsed");
    EXPECT_EQ(asked[3].initial_name, "a.crt");
    EXPECT_EQ(asked[4].initial_name, "FilenameNotUsed");
    EXPECT_EQ(setting("InitialCartDir"), "/carts");
}

TEST_F(Filesel, EventStylesKeepTheirNamesInTheEventSettings)
{
    filesel_set_test_answer(answer);
    ASSERT_EQ(resources_set_string("EventStartSnapshot", "first.ysf"), 0);
    reply = "/history/begin.ysf";
    filesel_choose(nullptr, "start", 5, FILESEL_MODE_SAVE, FILESEL_STYLE_EVENT_START);
    reply = "/history/finish.ysf";
    filesel_choose(nullptr, "end", 5, FILESEL_MODE_SAVE, FILESEL_STYLE_EVENT_END);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].initial_name, "first.ysf");
    EXPECT_EQ(asked[1].initial_name, "end.ysf");
    EXPECT_EQ(setting("EventStartSnapshot"), "begin.ysf");
    EXPECT_EQ(setting("EventEndSnapshot"), "finish.ysf");
    EXPECT_EQ(setting("EventSnapshotDir"), "/history/");
    EXPECT_STREQ(filesel_style_folder_setting(FILESEL_STYLE_EVENT_END), "EventSnapshotDir");
    EXPECT_EQ(filesel_style_name_setting(FILESEL_STYLE_DISK), nullptr);
}

TEST_F(Filesel, ChoiceIntoAControlUsesTheDefaultStyle)
{
    filesel_set_test_answer(answer);
    reply = "/keys/mine.ykm";
    EXPECT_EQ(filesel_choose_into_control(nullptr, "Select keymap file", FILESEL_FILTER_KEYMAP, FILESEL_MODE_SAVE,
                                          nullptr),
              0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].style, FILESEL_STYLE_DEFAULT);
    EXPECT_EQ(asked[0].mode, FILESEL_MODE_SAVE);
    EXPECT_EQ(setting("InitialDefaultDir"), "/keys");
    reply.clear();
    EXPECT_EQ(filesel_choose_into_control(nullptr, "Select keymap file", FILESEL_FILTER_KEYMAP, FILESEL_MODE_SAVE,
                                          nullptr),
              -1);
}

TEST_F(Filesel, WithoutADisplayOrAnswerTheChoiceIsCancelled)
{
    ASSERT_FALSE(mainwin_gui_active());
    EXPECT_EQ(filesel_choose(nullptr, "t", 41, FILESEL_MODE_OPEN, FILESEL_STYLE_DISK), "");
    FileselPlainRequest plain = {nullptr, "Save snapshot", "Snapshots", "*.ysf", FILESEL_MODE_SAVE, nullptr};
    EXPECT_EQ(filesel_plain_dialog(plain), "");
    EXPECT_EQ(setting("InitialDiskDir"), "");
}

// Each new-image type creates its kind of image, which probes back as it.
TEST_F(Filesel, CreateImageMakesEachTypeUnderItsExtension)
{
    test::TempDir dir;
    const struct {
        const char *extension;
        int type;
    } expected[FILESEL_NEW_IMAGE_TYPES] = {
        {"d64", DISK_IMAGE_TYPE_D64}, {"d71", DISK_IMAGE_TYPE_D71}, {"d80", DISK_IMAGE_TYPE_D80},
        {"d81", DISK_IMAGE_TYPE_D81}, {"d82", DISK_IMAGE_TYPE_D82}, {"g64", DISK_IMAGE_TYPE_G64},
        {"x64", DISK_IMAGE_TYPE_X64},
    };
    for (int i = 0; i < FILESEL_NEW_IMAGE_TYPES; i++) {
        EXPECT_STREQ(filesel_new_image_name(i), expected[i].extension);
        EXPECT_EQ(filesel_new_image_type(i), expected[i].type);
        std::string name = std::string("new") + std::to_string(i);
        std::string created;
        int shown = 0;
        ASSERT_EQ(filesel_create_image(dir.path(), name, i, "nubo", "1a", &created, &shown), 0) << i;
        EXPECT_EQ(created, dir.file(name + "." + expected[i].extension));
        EXPECT_EQ(shown, 1);
        imagetest::Opened image(imagetest::open_image(created, 1));
        ASSERT_TRUE(image) << created;
        EXPECT_EQ(image->type, expected[i].type) << created;
        // the header holds the panel's name and id
        ImageContents *contents = image_contents_disk_read(created.c_str(), 8);
        ASSERT_NE(contents, nullptr) << created;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(contents->name), 4), "NUBO") << created;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(contents->id), 2), "1A") << created;
        image_contents_free(contents);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Filesel, CreateImageNameRules)
{
    test::TempDir dir;
    std::string created;
    int shown = -1;
    // no name: said, nothing made
    EXPECT_EQ(filesel_create_image(dir.path(), "", 3, "nubo", "1a", &created, &shown), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter a filename.");
    // no extension with d81: ".d81" appended
    ASSERT_EQ(filesel_create_image(dir.path(), "blank", 3, "nubo", "1a", &created, &shown), 0);
    EXPECT_EQ(created, dir.file("blank.d81"));
    EXPECT_EQ(shown, 1);
    {
        imagetest::Opened image(imagetest::open_image(created, 1));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, DISK_IMAGE_TYPE_D81);
    }
    // an extension of a type, in capitals, stays; an unknown one stays and is not shown by the disk filter
    ASSERT_EQ(filesel_create_image(dir.path(), "CAPS.D71", 0, "nubo", "1a", &created, &shown), 0);
    EXPECT_EQ(created, dir.file("CAPS.D71"));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(filesel_create_image(dir.path(), "other.img", 0, "nubo", "1a", &created, &shown), 0);
    EXPECT_EQ(created, dir.file("other.img"));
    EXPECT_EQ(shown, 0);
    // an absolute name ignores the folder
    test::TempDir elsewhere;
    ASSERT_EQ(filesel_create_image(dir.path(), elsewhere.file("abs"), 0, "nubo", "1a", &created, &shown), 0);
    EXPECT_EQ(created, elsewhere.file("abs.d64"));
    EXPECT_TRUE(test::path_exists(created));
    // an existing file: asked; "No" leaves it alone
    test::write_file(dir.file("keep.d64"), "mine");
    boxes.clear();
    box_reply = MAINWIN_ANSWER_NO;
    EXPECT_EQ(filesel_create_image(dir.path(), "keep", 0, "nubo", "1a", &created, &shown), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Overwrite existing image?");
    EXPECT_EQ(test::read_file(dir.file("keep.d64")), "mine");
    box_reply = MAINWIN_ANSWER_YES;
    ASSERT_EQ(filesel_create_image(dir.path(), "keep", 0, "nubo", "1a", &created, &shown), 0);
    {
        imagetest::Opened image(imagetest::open_image(created, 1));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->type, DISK_IMAGE_TYPE_D64);
    }
    // a folder that cannot take the file: said
    boxes.clear();
    EXPECT_EQ(filesel_create_image(dir.file("missing"), "x", 0, "nubo", "1a", &created, &shown), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Cannot create image");
}

TEST_F(Filesel, TapePanelCreatesATapImage)
{
    test::TempDir dir;
    std::string created;
    ASSERT_EQ(filesel_create_image(dir.path(), "session", -1, nullptr, nullptr, &created, nullptr), 0);
    EXPECT_EQ(created, dir.file("session.tap"));
    EXPECT_EQ(test::read_file(created).substr(0, 12), "C64-TAPE-RAW");
    ASSERT_EQ(filesel_create_image(dir.path(), "named.raw", -1, nullptr, nullptr, &created, nullptr), 0);
    EXPECT_EQ(created, dir.file("named.raw"));
    EXPECT_EQ(test::read_file(created).substr(0, 12), "C64-TAPE-RAW");
    boxes.clear();
    EXPECT_EQ(filesel_create_image(dir.path(), "", -1, nullptr, nullptr, &created, nullptr), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Please enter a filename.");
}

TEST_F(Filesel, ListingBytesMapToScreenCodes)
{
    const struct {
        unsigned char petscii;
        int screen;
    } cases[] = {{0x20, 0x20}, {0x22, 0x22}, {0x30, 0x30}, {0x41, 0x01}, {0x5a, 0x1a}, {0x40, 0x00},
                 {0x60, 0x40}, {0xa0, 0x60}, {0xc1, 0x41}, {0xff, 0x5e}, {0x12, 0x92}};
    for (const auto &c : cases) {
        EXPECT_EQ(filesel_petscii_screen_code(c.petscii), c.screen) << int(c.petscii);
    }
}

// The small dialogs without a display: the text dialog prints and answers
// OK; the input dialog answers Cancel and leaves the text whole, however long.
TEST_F(Filesel, SmallDialogsWithoutADisplayAnswerTheirDefault)
{
    ASSERT_FALSE(mainwin_gui_active());
    testing::internal::CaptureStderr();
    EXPECT_EQ(textdlg_show(nullptr, "Title", "The caption", "line one\nline two"), TEXTDLG_OK);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("The caption"), std::string::npos);
    EXPECT_NE(printed.find("line one\nline two"), std::string::npos);

    std::string long_text(1000, 'x');
    InputdlgRequest request = {nullptr, "Name", "New name:", long_text, 1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(inputdlg_show(&request), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(request.text, long_text);
    EXPECT_NE(printed.find("New name:"), std::string::npos);

    // an answer of any length comes back whole
    inputdlg_set_test_answer([](InputdlgRequest *r) {
        r->text = std::string(700, 'y') + "end";
        return 1;
    });
    EXPECT_EQ(inputdlg_show(&request), 1);
    EXPECT_EQ(request.result, 1);
    EXPECT_EQ(request.text.size(), 703u);
    inputdlg_set_test_answer(nullptr);

    // the options dialog: its title and caption, and the option list
    static std::string title, caption, text;
    textdlg_set_test_answer([](const char *t, const char *c, const char *body) -> int {
        title = t;
        caption = c;
        text = body;
        return TEXTDLG_CANCEL;
    });
    EXPECT_EQ(textdlg_show_options(nullptr), TEXTDLG_CANCEL);
    textdlg_set_test_answer(nullptr);
    EXPECT_EQ(title, "Command line options");
    EXPECT_EQ(caption, "Which command line options are available?");
    EXPECT_NE(text.find("-lang"), std::string::npos) << text.substr(0, 200);
}

} // namespace
