/*
 * Checks how chip colours become a host palette and the render tables. The fixture hands a canvas
 * a 16-colour model; video_color_update_palette() runs it through the saturation, brightness,
 * contrast and gamma settings and puts the result in canvas_->palette, with 16 entries or, under
 * PAL emulation, 256 for pairs of colours. The settings are process-wide resources. Setting one
 * recomputes a palette only while video_color_set_canvas() names a canvas, so the other tests that
 * need a new palette call the update themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "arch/canvas.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "tests/support/testsupport.h"
#include "video/palette.h"
#include "video/video.h"

namespace {

// The VIC-IIe's colour model with the old luminances.
const VideoChipColorEntry MODEL_ENTRIES[16] = {
    {0, -45.0f, 0, "Black"},         {256, 157.5f, 0, "White"},      {56, 112.5f, 1, "Red"},
    {191, 112.5f, -1, "Cyan"},       {128, -135.0f, -1, "Purple"},   {128, -135.0f, 1, "Green"},
    {56, 0.0f, 1, "Blue"},           {191, 0.0f, -1, "Yellow"},      {128, -45.0f, -1, "Orange"},
    {56, 157.5f, 1, "Brown"},        {128, 112.5f, 1, "Light Red"},  {56, 112.5f, 0, "Dark Grey"},
    {128, -135.0f, 0, "Medium Grey"}, {191, -135.0f, 1, "Light Green"}, {128, 0.0f, 1, "Light Blue"},
    {191, 0.0f, 0, "Light Grey"},
};
// The tests lean on entries 0, 1, 11, 12 and 15: their third field is 0, which gives them no
// chroma, so red, green and blue come out equal and follow from the luminance.
const VideoChipColors MODEL = {16, MODEL_ENTRIES, 48.0f, -4.5f};

VideoChipCap pal_cap()
{
    VideoChipCap cap = {};
    cap.palemulation_allowed = 1;
    cap.internal_palette_allowed = 1;
    return cap;
}

// The tone curve in double precision, for the anchors.
double tone(double x, int gamma, int brightness, int contrast)
{
    // Settings are in thousandths, with 1000 neutral for brightness and contrast; brightness 1500
    // adds 500 * 0.128 = 64. At neutral settings 255 maps to itself whatever the gamma, and 128 at
    // gamma 880 gives about 139. The result is not limited to 255, so a caller that needs a byte
    // must clamp it.
    double g = gamma * 0.001;
    double e = (x + (brightness - 1000) * 0.128) * contrast * 0.001;
    // A negative base with a fractional exponent would give NaN.
    if (e <= 0) {
        return 0;
    }
    return pow(e, g) * pow(255.0, 1 - g);
}

class ColorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(video_color_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        sysfile_init("C128");
        sysfile_set_search_path(dir_.path().c_str(), nullptr);
        palette_init();
        canvas_ = video_canvas_create();
        cap_ = pal_cap();
        // The config keeps a pointer, so cap_ is a member that outlives the canvas, and a test can
        // change its flags after SetUp.
        canvas_->render_config->chip_cap = &cap_;
        video_color_set_chip_colors(canvas_, &MODEL);
    }
    void TearDown() override
    {
        // Cleared first, since the colour code would otherwise keep a pointer to the canvas
        // destroyed next.
        video_color_set_canvas(nullptr);
        video_canvas_destroy(canvas_);
        sysfile_shutdown();
        sysfile_resources_shutdown();
        resources_shutdown();
    }

    // Looks the palette up afresh at each call, so it follows a replaced palette. An update must
    // have succeeded first, or there is no palette to read.
    const PaletteEntry &entry(unsigned int i) const { return canvas_->palette->entries[i]; }

    test::TempDir dir_;
    VideoCanvas *canvas_ = nullptr;
    VideoChipCap cap_;
};

// --- settings

TEST_F(ColorTest, SettingsHaveFactoryValuesAndClamp)
{
    struct Case {
        const char *name;
        int factory;
        int set;
        int stored;
    };
    const Case cases[] = {
        {"ColorSaturation", 1000, -5, 0},     {"ColorSaturation", 1000, 2500, 2000},
        {"ColorContrast", 1000, 1999, 1999},  {"ColorBrightness", 1000, 2001, 2000},
        {"ColorGamma", 880, 5000, 2000},      {"PALEmulation", 0, 7, 7},
        {"PALScanLineShade", 667, 1500, 1000}, {"PALBlur", 500, -3, 0},
        {"PALMode", 1, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int value = -1;
        // Both ColorSaturation rows must start from the factory value, and the previous row's
        // setting is still stored.
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_get_int(c.name, &value), 0);
        EXPECT_EQ(value, c.factory);
        EXPECT_EQ(resources_set_int(c.name, c.set), 0) << "no colour canvas yet: nothing to recompute";
        ASSERT_EQ(resources_get_int(c.name, &value), 0);
        EXPECT_EQ(value, c.stored);
    }
    // Defaults are restored at the start of a pass, so the last row's PALMode 3 is still in force
    // here.
    EXPECT_EQ(video_get_pal_mode(), 3);
}

TEST_F(ColorTest, SettersRecomputeTheColourCanvas)
{
    video_color_set_canvas(canvas_);
    // Setting the value builds the palette by itself. Contrast 0 multiplies the component to 0,
    // which the curve maps to 0.
    ASSERT_EQ(resources_set_int("ColorContrast", 0), 0);
    ASSERT_NE(canvas_->palette, nullptr);
    for (unsigned int i = 0; i < 16; i++) {
        EXPECT_EQ(entry(i).red + entry(i).green + entry(i).blue, 0) << "contrast 0 makes colour " << i << " black";
    }
    ASSERT_EQ(resources_set_int("PALEmulation", 1), 0);
    EXPECT_EQ(canvas_->palette->count, 256u);
    ASSERT_EQ(resources_set_int("PALEmulation", 0), 0);
    EXPECT_EQ(canvas_->palette->count, 16u);
}

TEST_F(ColorTest, PalEmulationIsRestoredWhenThePaletteFails)
{
    video_color_set_canvas(canvas_);
    canvas_->render_config->external_palette = 1;
    canvas_->render_config->external_palette_name = "missing";
    // The temporary search directory has no such palette file, so the rebuild fails. PALEmulation
    // then goes back to 0, while ColorGamma below reports the same failure but keeps 1000.
    EXPECT_EQ(resources_set_int("PALEmulation", 1), -1);
    EXPECT_EQ(video_get_pal_emulation(), 0);
    EXPECT_EQ(resources_set_int("ColorGamma", 1000), -1) << "the failure is passed on";
    int gamma = 0;
    resources_get_int("ColorGamma", &gamma);
    EXPECT_EQ(gamma, 1000) << "other settings keep their new value";
}

// --- the colour model

TEST_F(ColorTest, AnchorsOfTheFactoryModel)
{
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    ASSERT_EQ(canvas_->palette->count, 16u);
    EXPECT_EQ(entry(0).red + entry(0).green + entry(0).blue, 0);
    EXPECT_EQ(entry(1).red, 255);
    EXPECT_EQ(entry(1).green, 255);
    EXPECT_EQ(entry(1).blue, 255);
    for (unsigned int grey : {11u, 12u, 15u}) {
        SCOPED_TRACE(grey);
        // Dark grey, for example: luminance 56 at gamma 880 gives about 67. The margin of 1 covers
        // the conversion to a byte.
        double expected = tone(MODEL_ENTRIES[grey].luminance, 880, 1000, 1000);
        EXPECT_EQ(entry(grey).red, entry(grey).green);
        EXPECT_EQ(entry(grey).red, entry(grey).blue);
        EXPECT_NEAR(entry(grey).red, expected, 1.0);
        EXPECT_EQ(entry(grey).dither, 0);
        EXPECT_EQ(entry(grey).name, nullptr);
    }
    // colour: red has more red than green, blue more blue than red
    EXPECT_GT(entry(2).red, entry(2).green);
    EXPECT_GT(entry(6).blue, entry(6).red);
}

TEST_F(ColorTest, LinearCurveAndBrightness)
{
    // Gamma 1000 makes the exponent 1 and the scale 255^0 = 1, so the greys keep their luminance.
    // No colour canvas is set, so the value is just stored and the update must be called.
    resources_set_int("ColorGamma", 1000);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    EXPECT_EQ(entry(11).red, 56);
    EXPECT_EQ(entry(12).red, 128);
    EXPECT_EQ(entry(15).red, 191);
    EXPECT_NEAR(video_color_tone(100.0f), 100.0f, 1e-3);

    resources_set_int("ColorBrightness", 1500); // +64 component steps
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    EXPECT_EQ(entry(0).red, 64);
    EXPECT_EQ(entry(12).red, 192);
    EXPECT_EQ(entry(1).red, 255) << "clamped";
}

TEST_F(ColorTest, ContrastZeroAndSaturationZero)
{
    resources_set_int("ColorSaturation", 0);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    for (unsigned int i = 0; i < 16; i++) {
        EXPECT_EQ(entry(i).red, entry(i).green) << i;
        EXPECT_EQ(entry(i).red, entry(i).blue) << i;
    }
    resources_set_int("ColorContrast", 0);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    for (unsigned int i = 0; i < 16; i++) {
        EXPECT_EQ(entry(i).red + entry(i).green + entry(i).blue, 0) << i;
    }
}

TEST_F(ColorTest, PalEmulationGivesThePairPalette)
{
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    Palette *plain = palette_create(16, nullptr);
    // The next update puts the pair palette in the canvas, so the plain colours are copied for
    // comparison.
    palette_copy(plain, canvas_->palette);

    resources_set_int("PALEmulation", 1);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    ASSERT_EQ(canvas_->palette->count, 256u);
    for (unsigned int c = 0; c < 16; c++) {
        // A pair's index is 16 times one colour plus the other, so a colour paired with itself
        // lies at 16 * c + c.
        const PaletteEntry &pair = entry(17 * c);
        EXPECT_EQ(pair.red, plain->entries[c].red) << "a colour paired with itself is itself: " << c;
        EXPECT_EQ(pair.green, plain->entries[c].green) << c;
        EXPECT_EQ(pair.blue, plain->entries[c].blue) << c;
    }
    // grey under red takes half of red's chroma: warmer than the grey
    EXPECT_GT(entry(2 * 16 + 12).red, entry(2 * 16 + 12).blue);
    palette_free(plain);
}

TEST_F(ColorTest, PalEmulationOnlyForChipsThatAllowIt)
{
    cap_.palemulation_allowed = 0;
    resources_set_int("PALEmulation", 1);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    EXPECT_EQ(canvas_->palette->count, 16u);
}

TEST_F(ColorTest, PaletteFileIsShownAsStoredWithoutPal)
{
    std::string contents;
    for (int i = 0; i < 16; i++) {
        char line[32];
        // One colour per line in hex: red, green, blue, dither. The last line reads 2d f0 f0 f.
        snprintf(line, sizeof line, "%02x %02x %02x %x\n", i * 3, 255 - i, i * 16, i);
        contents += line;
    }
    test::write_file(dir_.file("mine.ypl"), contents);
    canvas_->render_config->external_palette = 1;
    canvas_->render_config->external_palette_name = "mine";
    // These settings are far from neutral, so colours that come back unchanged show that the curve
    // was not applied.
    resources_set_int("ColorGamma", 1500);
    resources_set_int("ColorContrast", 500);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    ASSERT_EQ(canvas_->palette->count, 16u);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(entry(i).red, i * 3);
        EXPECT_EQ(entry(i).green, 255 - i);
        EXPECT_EQ(entry(i).blue, i * 16);
        EXPECT_EQ(entry(i).dither, i);
    }

    resources_set_int("PALEmulation", 1);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    EXPECT_EQ(canvas_->palette->count, 256u) << "with PAL the file's colours go through the model";
}

TEST_F(ColorTest, FailedPaletteFileKeepsTheOldPalette)
{
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    Palette *before = canvas_->palette;
    canvas_->render_config->external_palette = 1;
    canvas_->render_config->external_palette_name = "absent";
    EXPECT_EQ(video_color_update_palette(canvas_), -1);
    // The same pointer with its entries intact: a failed load does not replace the palette.
    EXPECT_EQ(canvas_->palette, before);
    EXPECT_EQ(before->entries[1].red, 255);
}

TEST_F(ColorTest, WithoutColourRecordNothingChanges)
{
    // A canvas with no chip colours set, and a null canvas, count as success with nothing done.
    VideoCanvas *bare = video_canvas_create();
    EXPECT_EQ(video_color_update_palette(bare), 0);
    EXPECT_EQ(bare->palette, nullptr);
    EXPECT_EQ(video_color_update_palette(nullptr), 0);
    video_canvas_destroy(bare);
}

// --- tables

TEST_F(ColorTest, PhysicalColoursAreRepeatedByDepth)
{
    struct Case {
        int depth;
        uint32_t value;
        uint32_t stored;
    };
    const Case cases[] = {
        {8, 0x1234ab, 0xabab},
        {16, 0x12345678, 0x56785678},
        {24, 0x12345678, 0x345678},
        {32, 0x12345678, 0x12345678},
    };
    VideoRenderConfig *config = canvas_->render_config;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        // At 8 and 16 bits the low part is repeated: 0xab becomes 0xabab and 0x5678 becomes
        // 0x56785678. At 24 bits the top byte is cut off.
        video_render_set_physical_color(config, 5, c.value, c.depth);
        EXPECT_EQ(config->color_tables.physical_colors[5], c.stored);
    }
    video_render_set_physical_color(config, 256, 1, 32); // ignored, no overrun
    EXPECT_EQ(config->color_tables.physical_colors[255], 0u);
}

TEST_F(ColorTest, ToneTablesCoverNegativeAndLargeValues)
{
    for (unsigned int level = 0; level < 256; level++) {
        // Levels are set to their own number, shifted by 16, 8 and 0, so a table entry shows which
        // level was chosen. The rebuild must follow, as the tables store these host bits.
        video_render_set_rgb_levels(level, level << 16, level << 8, level);
    }
    video_color_rebuild_tables();
    for (int value : {-256, -1, 0, 1, 64, 128, 255, 300, 511}) {
        SCOPED_TRACE(value);
        double t = tone(value, 880, 1000, 1000);
        // The tables are indexed by value + 256, so -256 is entry 0 and 511 is entry 767. A value
        // of 300 gives about 294 on the curve and is held at 255.
        unsigned int k = t < 256 ? static_cast<unsigned int>(t) : 255u;
        // the host bits of the level, and the level within rounding of the curve
        uint32_t level = video_tones.tone_blue[value + 256];
        EXPECT_NEAR(static_cast<double>(level), k, 1.0);
        EXPECT_EQ(video_tones.tone_red[value + 256], level << 16);
        EXPECT_EQ(video_tones.tone_green[value + 256], level << 8);
        // 667 is the factory PALScanLineShade. It is applied before the limit: 300 gives about 294
        // * 0.667 = 196, not 255 * 0.667 = 170.
        double s = t * 0.667;
        unsigned int ks = s < 256 ? static_cast<unsigned int>(s) : 255u;
        EXPECT_NEAR(static_cast<double>(video_tones.shade_blue[value + 256]), ks, 1.0);
    }
}

TEST_F(ColorTest, YuvTablesFollowBlurAndSaturation)
{
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    const VideoRenderColorTables &t = canvas_->render_config->color_tables;
    // white: luminance 256, k = 500 x 64 / 1000 = 32
    EXPECT_EQ(t.ytable_low[1], 65536 * 32);
    // The low weight 32 counted twice plus the high weight 192 makes 256, the whole luminance.
    // With blur 0 the high table takes it all.
    EXPECT_EQ(t.ytable_high[1], 65536 * (256 - 64));
    EXPECT_EQ(t.cbtable[1], 0) << "no colour";
    EXPECT_NE(t.cbtable[6], 0);
    EXPECT_EQ(t.ytable_low[16], 0) << "past the model";

    resources_set_int("PALBlur", 0);
    ASSERT_EQ(video_color_update_palette(canvas_), 0);
    EXPECT_EQ(t.ytable_low[1], 0);
    EXPECT_EQ(t.ytable_high[1], 65536 * 256);
}

} // namespace
