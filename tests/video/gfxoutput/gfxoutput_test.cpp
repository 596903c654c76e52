/*
 * Runs the graphics output driver list and the screenshot core against small in-memory canvases
 * and checks return codes, logged messages and written files. The fixture brings up resources,
 * core and drivers for each test, with gfxtest::fill as the hook that turns a canvas into a
 * Screenshot. Tests of missing libraries shut the drivers down, swap a library name and initialise
 * again. Tests of the core go from filling to screenshot_prepare to convert_line, or take
 * screenshot_save for the whole way. Drivers, hook, library names and a running movie are global
 * state, so TearDown resets them.
 */
#include "video/gfxoutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "tests/support/testsupport.h"
#include "tests/video/gfxoutput/gfxtest.h"
#include "video/gfxoutput/ffmpeglib.h"
#include "video/gfxoutput/gfxoutput-drivers.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

class GfxoutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the defaults can only be applied to settings that are already
        // registered. A failed ASSERT here makes gtest skip the test body, but TearDown still
        // runs.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        gfxoutput_open_log();
        screenshot_init();
        screenshot_set_machine_fill(gfxtest::fill);
        gfxoutput_init();
    }
    void TearDown() override
    {
        // A test may leave a movie running, so it is stopped while the drivers still exist. Null
        // library names bring back the defaults for the next test's gfxoutput_init.
        screenshot_stop_recording();
        screenshot_set_machine_fill(nullptr);
        gfxoutput_shutdown();
        gifdrv_set_library_names(nullptr);
        for (int i = 0; i < FFMPEGLIB_COUNT; i++) {
            ffmpeglib_set_library_name(i, nullptr);
        }
        resources_shutdown();
    }

    // Walks the list with the one cursor that gfxoutput keeps itself, so a walk the caller has
    // under way loses its place.
    static std::vector<std::string> driver_names()
    {
        std::vector<std::string> names;
        for (GfxoutputDriver *d = gfxoutput_first_driver(); d != nullptr; d = gfxoutput_next_driver()) {
            names.push_back(d->name);
        }
        return names;
    }

    test::TempDir dir_;
};

TEST_F(GfxoutputTest, DriversAreRegisteredInTheirOrder)
{
    std::vector<std::string> expected = {"BMP", "GIF", "IFF", "PCX", "PNG", "PPM", "FFMPEG"};
    EXPECT_EQ(driver_names(), expected);
    EXPECT_EQ(gfxoutput_driver_count(), 7);
    // the walk restarts with every first call and ends with none
    gfxoutput_first_driver();
    gfxoutput_next_driver();
    EXPECT_STREQ(gfxoutput_first_driver()->name, "BMP");
    // BMP was taken by the first call, so six more steps reach the seventh and last driver. The
    // two calls after the loop both give null: the end stays the end.
    for (int i = 0; i < 6; i++) {
        ASSERT_NE(gfxoutput_next_driver(), nullptr);
    }
    EXPECT_EQ(gfxoutput_next_driver(), nullptr);
    EXPECT_EQ(gfxoutput_next_driver(), nullptr);

    struct Row {
        const char *name, *display, *extension;
    };
    const Row rows[] = {
        {"BMP", "BMP screenshot", "bmp"}, {"GIF", "GIF screenshot", "gif"}, {"IFF", "IFF screenshot", "iff"},
        {"PCX", "PCX screenshot", "pcx"}, {"PNG", "PNG screenshot", "png"}, {"PPM", "PPM screenshot", "ppm"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        GfxoutputDriver *d = gfxoutput_find_driver(r.name);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->display_name, r.display);
        EXPECT_STREQ(d->default_extension, r.extension);
        EXPECT_TRUE(d->open && d->close && d->write_line && d->save);
        EXPECT_EQ(d->record, nullptr);
    }
    GfxoutputDriver *movie = gfxoutput_find_driver("FFMPEG");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->open, nullptr);
    EXPECT_EQ(movie->default_extension, nullptr);
    EXPECT_TRUE(movie->record && movie->save && movie->close);
    EXPECT_EQ(movie->write_line(nullptr), 0);
}

TEST_F(GfxoutputTest, FindDriverComparesNameAndDisplayNameExactly)
{
    struct Case {
        const char *asked;
        const char *found; // null: not found
    };
    const Case cases[] = {
        {"BMP", "BMP"},           {"BMP screenshot", "BMP"}, {"bmp", nullptr}, {"bmp screenshot", nullptr},
        {"PNG ", nullptr},        {"FFMPEG", "FFMPEG"},      {"", nullptr},    {"PCX screenshot", "PCX"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        test::DebugCapture capture;
        GfxoutputDriver *d = gfxoutput_find_driver(c.asked);
        if (c.found == nullptr) {
            EXPECT_EQ(d, nullptr);
            std::string line = std::string("Requested graphics output driver ") + c.asked + " not found.";
            EXPECT_NE(capture.joined().find(line), std::string::npos) << capture.joined();
            EXPECT_NE(capture.joined().find("Graphics Output"), std::string::npos);
        } else {
            ASSERT_NE(d, nullptr);
            EXPECT_STREQ(d->name, c.found);
            EXPECT_EQ(capture.joined().find("not found"), std::string::npos);
        }
    }
}

TEST_F(GfxoutputTest, WithoutGiflibThereIsNoGifDriverAndTheOthersWork)
{
    const char *const missing[] = {"libgif-nubo-missing.so.7", nullptr};
    // The new name matters only for a fresh load, so the drivers are shut down and giflib is
    // unloaded before gfxoutput_init runs again.
    gfxoutput_shutdown();
    giflib_unload();
    gifdrv_set_library_names(missing);
    gfxoutput_init();
    std::vector<std::string> expected = {"BMP", "IFF", "PCX", "PNG", "PPM", "FFMPEG"};
    EXPECT_EQ(driver_names(), expected);

    gfxtest::Canvas canvas(8, 2, gfxtest::make_palette(2));
    // The path has no extension; the driver's default one is added, so shot becomes shot.bmp.
    EXPECT_EQ(screenshot_save("BMP", dir_.file("shot").c_str(), canvas.get()), 0);
    EXPECT_TRUE(test::path_exists(dir_.file("shot.bmp")));
    EXPECT_EQ(screenshot_save("GIF", dir_.file("shot").c_str(), canvas.get()), -1);

    // and back
    gfxoutput_shutdown();
    gifdrv_set_library_names(nullptr);
    gfxoutput_init();
    EXPECT_NE(gfxoutput_find_driver("GIF"), nullptr);
}

// Breaks one library at a time and expects the movie driver to drop out while the other six stay,
// so a single unusable part is enough to lose it.
TEST_F(GfxoutputTest, MissingFfmpegPartsRemoveTheMovieDriverWithTheirNames)
{
    struct Case {
        int library;
        const char *name;
        const char *message;
    };
    const Case cases[] = {
        {FFMPEGLIB_AVCODEC, "libavcodec-nubo-missing.so.59", "LoadLibrary libavcodec-nubo-missing.so.59 failed!"},
        {FFMPEGLIB_AVFORMAT, "libavformat-nubo-missing.so.59",
         "LoadLibrary libavformat-nubo-missing.so.59 failed!"},
        {FFMPEGLIB_SWRESAMPLE, "libswresample-nubo-missing.so.4",
         "LoadLibrary libswresample-nubo-missing.so.4 failed!"},
        // a library that loads but lacks the entry points
        {FFMPEGLIB_AVUTIL, "libgif.so.7", "GetProcAddress avutil_version failed!"},
        {FFMPEGLIB_SWSCALE, "libgif.so.7", "GetProcAddress sws_getContext failed!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gfxoutput_shutdown();
        ffmpeglib_set_library_name(c.library, c.name);
        test::DebugCapture capture;
        gfxoutput_init();
        EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        EXPECT_EQ(gfxoutput_find_driver("FFMPEG"), nullptr);
        EXPECT_EQ(gfxoutput_driver_count(), 6);
        // Back to the default name before the next case, or two libraries would be broken at once
        // and the wrong one could be reported.
        ffmpeglib_set_library_name(c.library, nullptr);
    }
    // the Linux sonames themselves load
    gfxoutput_shutdown();
    gfxoutput_init();
    EXPECT_NE(gfxoutput_find_driver("FFMPEG"), nullptr);
}

// --- the screenshot core

TEST_F(GfxoutputTest, PictureTakesEveryDisplayedLineAndAWidthOfWholeWords)
{
    struct Case {
        unsigned int screen_width, lines, expected_width;
    };
    // The width is cut down to a multiple of 4: 402 gives 400 and 7 gives 4, while 400 and 4 stay.
    // Line counts such as 3 and 1 show that the height is not rounded.
    const Case cases[] = {{402, 272, 400}, {400, 3, 400}, {7, 1, 4}, {4, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen_width);
        gfxtest::Canvas canvas(c.screen_width, c.lines, gfxtest::make_palette(16));
        Screenshot s;
        // Prepare works on the geometry that the fill has put into s, so the fill comes first.
        // Release ends each use, even after a failed prepare.
        ASSERT_EQ(screenshot_fill_from_canvas(&s, canvas.get()), 0);
        ASSERT_EQ(screenshot_prepare(&s), 0);
        EXPECT_EQ(s.width, c.expected_width);
        EXPECT_EQ(s.height, c.lines) << "the last displayed line is part of the picture";
        EXPECT_EQ(s.y_offset, canvas.lines_above);
        EXPECT_EQ(s.x_offset, canvas.extra_left);
        EXPECT_EQ(s.dpi_x, 100u);
        EXPECT_EQ(s.dpi_y, 100u);
        screenshot_release(&s);
    }
    // a screen too narrow for one word has no picture
    gfxtest::Canvas narrow(3, 2, gfxtest::make_palette(2));
    Screenshot s;
    ASSERT_EQ(screenshot_fill_from_canvas(&s, narrow.get()), 0);
    EXPECT_EQ(screenshot_prepare(&s), -1);
    screenshot_release(&s);
}

TEST_F(GfxoutputTest, ConvertLineWritesIndexesOrColoursOfTheLine)
{
    gfxtest::Canvas canvas(8, 3, gfxtest::make_palette(5));
    canvas.fill_line(0, {0, 1, 2, 3, 4, 0, 1, 2});
    canvas.fill_line(2, {4, 4, 9, 200, 3, 2, 1, 0}); // 9 and 200 lie beyond the palette
    Screenshot s;
    ASSERT_EQ(screenshot_fill_from_canvas(&s, canvas.get()), 0);
    ASSERT_EQ(screenshot_prepare(&s), 0);

    // Eight pixels of 4 bytes plus 4 guard bytes; the 0xaa pattern reveals a write past the end of
    // a line.
    std::vector<uint8_t> out(8 * 4 + 4, 0xaa);
    // Palette mode writes one byte per pixel. With 5 colours the valid indexes are 0 to 4, so 9
    // and 200 come out as 0, and the ninth byte stays 0xaa.
    s.convert_line(&s, out.data(), 2, SCREENSHOT_MODE_PALETTE);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 9),
              (std::vector<uint8_t>{4, 4, 0, 0, 3, 2, 1, 0, 0xaa}));

    s.convert_line(&s, out.data(), 0, SCREENSHOT_MODE_RGB32);
    for (unsigned int x = 0; x < 8; x++) {
        unsigned int i = (std::vector<unsigned int>{0, 1, 2, 3, 4, 0, 1, 2})[x];
        SCOPED_TRACE(x);
        EXPECT_EQ(out[4 * x], gfxtest::red(i));
        EXPECT_EQ(out[4 * x + 1], gfxtest::green(i));
        EXPECT_EQ(out[4 * x + 2], gfxtest::blue(i));
        EXPECT_EQ(out[4 * x + 3], 0);
    }
    EXPECT_EQ(out[32], 0xaa) << "4 x width bytes, no more";

    // The RGB32 pass has overwritten the first 32 bytes; without this reset the check of out[24]
    // would see its data.
    std::fill(out.begin(), out.end(), 0xaa);
    s.convert_line(&s, out.data(), 0, SCREENSHOT_MODE_RGB24);
    // Three bytes per pixel: byte 3 is the red of pixel 1, which has index 1, and byte 23 = 3 x 7
    // + 2 is the blue of pixel 7, which has index 2.
    EXPECT_EQ(out[3], gfxtest::red(1));
    EXPECT_EQ(out[23], gfxtest::blue(2));
    EXPECT_EQ(out[24], 0xaa);

    struct Bad {
        unsigned int line;
        int mode;
        const char *message;
    };
    const Bad bad[] = {
        {3, 0, "Invalild line `3' request."},
        {1000, 1, "Invalild line `1000' request."},
        {1, 3, "Invalid mode 3."},
        {1, -1, "Invalid mode -1."},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.message);
        std::fill(out.begin(), out.end(), 0xaa);
        test::DebugCapture capture;
        s.convert_line(&s, out.data(), b.line, b.mode);
        EXPECT_NE(capture.joined().find(b.message), std::string::npos) << capture.joined();
        EXPECT_EQ(out[0], 0xaa) << "nothing written";
    }
    screenshot_release(&s);
}

TEST_F(GfxoutputTest, GeometryBeyondTheDrawBufferIsCutToIt)
{
    gfxtest::Canvas canvas(16, 4, gfxtest::make_palette(2), 2, 0, 1, 0);
    Screenshot s;
    ASSERT_EQ(screenshot_fill_from_canvas(&s, canvas.get()), 0);
    s.last_displayed_line = 100; // more lines than the buffer has
    s.max_width = 1000;
    // The canvas has 2 extra columns on the left and 1 line above, so its buffer is 18 x 5. Both
    // sizes are cut to what remains behind the offsets: 5 - 1 = 4 lines and 18 - 2 = 16 columns.
    ASSERT_EQ(screenshot_prepare(&s), 0);
    EXPECT_EQ(s.height, 4u);
    EXPECT_EQ(s.width, 16u);
    std::vector<uint8_t> out(16);
    s.convert_line(&s, out.data(), 3, SCREENSHOT_MODE_PALETTE); // the buffer's last line
    screenshot_release(&s);

    // Release ended the first use, so s is cleared and filled again. Now even the first line, 50,
    // lies beyond the 5 buffer rows; nothing is left to cut to and prepare fails.
    s = {};
    ASSERT_EQ(screenshot_fill_from_canvas(&s, canvas.get()), 0);
    s.first_displayed_line = 50;
    s.last_displayed_line = 60;
    EXPECT_EQ(screenshot_prepare(&s), -1);
    screenshot_release(&s);
}

TEST_F(GfxoutputTest, PalPairPaletteGivesThePictureTheChipsOwnColours)
{
    // 4 chip colours: entry i x 4 + j is colour j with chroma shared with i
    Palette *pairs = palette_create(16, nullptr);
    for (unsigned int i = 0; i < 4; i++) {
        for (unsigned int j = 0; j < 4; j++) {
            palette_set_entry(pairs, i * 4 + j, static_cast<uint8_t>(16 * i + j), static_cast<uint8_t>(j),
                              static_cast<uint8_t>(i), 0);
        }
    }
    gfxtest::Canvas canvas(4, 1, pairs);
    // With 4 chip colours set, colour c of the picture comes from the pair of c with itself, entry
    // c x 4 + c. Pixel value 2 gets entry 10, which is 34 2 2; entry 2 taken directly would give 2
    // 2 0.
    canvas.set_chip_color_count(4);
    canvas.fill_line(0, {0, 1, 2, 3});
    ASSERT_EQ(screenshot_save("PPM", dir_.file("pal").c_str(), canvas.get()), 0);
    EXPECT_EQ(test::read_file(dir_.file("pal.ppm")),
              "P3\n# NUBO generated PPM screenshot\n4 1\n255\n"
              "  0   0   0\n 17   1   1\n 34   2   2\n 51   3   3\n");
    ASSERT_EQ(screenshot_save("BMP", dir_.file("pal").c_str(), canvas.get()), 0);
    std::vector<uint8_t> bmp = gfxtest::read_bytes(dir_.file("pal.bmp"));
    // A BMP begins with a 14-byte file header and a 40-byte info header, 54 bytes together. Bits
    // per pixel start at offset 28 and the number of used colours at 46, so this check keeps both
    // reads in range.
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[28], 4) << "four colours: 4 bits per pixel";
    EXPECT_EQ(bmp[46], 4);
    EXPECT_EQ(canvas.get()->palette, pairs) << "the canvas keeps its own palette";
}

TEST_F(GfxoutputTest, UnknownCanvasOrFailingDriverIsReported)
{
    gfxtest::Canvas canvas(8, 2, gfxtest::make_palette(2));
    // It was not built by gfxtest::Canvas, so gfxtest::fill does not find its address and returns
    // -1 before any of its null members is read.
    VideoCanvas stranger{};
    {
        test::DebugCapture capture;
        EXPECT_EQ(screenshot_save("BMP", dir_.file("x").c_str(), &stranger), -1);
        EXPECT_NE(capture.joined().find("Retrieving screen geometry failed."), std::string::npos);
        EXPECT_FALSE(test::path_exists(dir_.file("x.bmp")));
    }
    {
        test::DebugCapture capture;
        // The geometry is found this time, but the parent folders do not exist, so the driver
        // fails and a different message is logged.
        EXPECT_EQ(screenshot_save("BMP", dir_.file("no/such/folder/x").c_str(), canvas.get()), -1);
        EXPECT_NE(capture.joined().find("Saving failed..."), std::string::npos);
    }
    {
        // without a machine fill no canvas is known
        screenshot_set_machine_fill(nullptr);
        test::DebugCapture capture;
        EXPECT_EQ(screenshot_save("BMP", dir_.file("y").c_str(), canvas.get()), -1);
        EXPECT_NE(capture.joined().find("Retrieving screen geometry failed."), std::string::npos);
    }
    EXPECT_EQ(screenshot_save("bmp", dir_.file("z").c_str(), canvas.get()), -1);
    EXPECT_EQ(screenshot_record_frame(), 0) << "no recording runs";
}

TEST_F(GfxoutputTest, ScreenshotsWorkDuringAMovieButASecondMovieIsRefused)
{
    gfxtest::Canvas canvas(32, 16, gfxtest::make_palette(16));
    ASSERT_EQ(screenshot_is_recording(), 0);
    // For the movie driver a save only starts the recording. It goes on after the call, and
    // screenshot_record_frame is called for it until it is stopped.
    ASSERT_EQ(screenshot_save("FFMPEG", dir_.file("movie.avi").c_str(), canvas.get()), 0);
    EXPECT_EQ(screenshot_is_recording(), 1);
    EXPECT_EQ(screenshot_record_frame(), 0);
    EXPECT_EQ(screenshot_save("PNG", dir_.file("still").c_str(), canvas.get()), 0);
    EXPECT_TRUE(test::path_exists(dir_.file("still.png")));
    {
        test::DebugCapture capture;
        EXPECT_EQ(screenshot_save("FFMPEG", dir_.file("second.avi").c_str(), canvas.get()), -1);
        EXPECT_NE(capture.joined().find("Sorry. Multiple recording is not supported."), std::string::npos)
            << capture.joined();
    }
    EXPECT_FALSE(test::path_exists(dir_.file("second.avi")));

    // around a sound restart: remembered, stopped, resumed
    screenshot_remember_recording();
    screenshot_stop_recording();
    EXPECT_EQ(screenshot_is_recording(), 0);
    screenshot_resume_recording();
    EXPECT_EQ(screenshot_is_recording(), 1);
    // Stopped while the canvas still exists: it is a local of this test, so it is already gone
    // when TearDown stops a leftover recording.
    screenshot_stop_recording();
    screenshot_stop_recording(); // harmless when nothing runs
    EXPECT_EQ(screenshot_is_recording(), 0);
    screenshot_resume_recording(); // the flag was cleared
    EXPECT_EQ(screenshot_is_recording(), 0);
}

} // namespace
