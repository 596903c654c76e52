// The test ROM set that idles, booted as the program boots it without the
// user's ROMs: its editor writes a note on the VIC-IIe's 40-column and the
// VDC's 80-column screen (that this is Nubo's test ROM set, that the C128
// ROM images are not installed, where they go), over the font in its
// character ROM, which it copies into VDC RAM. Checked in screen memory, and
// in PNG screenshots read back through ImageMagick, glyph pixel by glyph
// pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/interrupt.h"
#include "core/resources.h"
#include "machine/c128rom.h"
#include "machine/c128mem.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"
#include "ui/mainwin.h"
#include "video/gfxoutput.h"
#include "video/screenshot.h"
#include "video/vdc.h"
#include "video/vdc/vdc-types.h"
#include "video/vicii.h"
#include "video/vicii/vicii-internal.h"
#include "video/video.h"

namespace {

// --- what the idle editor writes (tests/roms/editor.s)

constexpr uint16_t VIC_SCREEN = 0x0800;
constexpr unsigned int VIC_COLUMN = 1;
constexpr uint16_t VDC_SCREEN = 0x0000;
constexpr uint16_t VDC_ATTRS = 0x0800;
constexpr uint16_t VDC_CHARSET = 0x2000;
constexpr unsigned int VDC_COLUMN = 21;
constexpr uint16_t MB_COUNT = 0x0404;
constexpr uint16_t MB_DONE = 0x0407;
constexpr uint16_t MB_CALLS = 0x0410;
constexpr uint8_t MB_DONE_VALUE = 0xa5;

struct NoteLine {
    unsigned int row;
    uint8_t vic_color, vdc_color;
    const char *text;
};

const NoteLine note[] = {
    {2, 1, 15, "This is Nubo's test ROM set."},
    {4, 15, 14, "The C128 ROM images are not installed."},
    {6, 15, 14, "Copy kernal, basiclo, basichi, chargen,"},
    {7, 15, 14, "kernal64 and basic64 into the folder"},
    {9, 7, 13, "  ~/.local/share/nubo/C128"},
    {10, 7, 13, "  ($XDG_DATA_HOME/nubo/C128)"},
    {12, 15, 14, "and start Nubo again."},
};

// The screen code of the C128's lower case set, with the font's own '\',
// '^', '_' and '~'.
uint8_t screen_code(char c)
{
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint8_t>(c - 'a' + 1);
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint8_t>(c - 'A' + 65);
    }
    switch (c) {
    case '@': return 0;
    case '[': return 27;
    case '\\': return 28;
    case ']': return 29;
    case '^': return 30;
    case '_': return 31;
    case '~': return 126;
    default: return static_cast<uint8_t>(c);
    }
}

// The character ROM of a machine type, among those the set has.
const char *chargen_of(int machine_type)
{
    switch (machine_type) {
    case C128_MACHINE_FRENCH:
    case C128_MACHINE_ITALIAN: return "chargfr";
    case C128_MACHINE_GERMAN: return "chargde";
    case C128_MACHINE_FINNISH:
    case C128_MACHINE_NORWEGIAN:
    case C128_MACHINE_SWEDISH: return "chargse";
    default: return "chargen";
    }
}

std::string idle_rom(const char *name) { return std::string(NUBO_TEST_IDLE_ROMS_DIR) + "/" + name; }

// A glyph row of the lower case set in the idle set's character ROM, as the
// VIC-IIe sees it in C128 mode (the first half).
uint8_t glyph_row(const std::string &chargen, uint8_t code, unsigned int row)
{
    return static_cast<uint8_t>(chargen[0x0800 + code * 8u + row]);
}

// An RGB picture decoded by ImageMagick.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    bool black(int x, int y) const
    {
        size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return rgb[at] == 0 && rgb[at + 1] == 0 && rgb[at + 2] == 0;
    }
};

bool read_picture(const std::string &file, Picture *picture)
{
    test::RunResult size = test::run_program({"identify", "-format", "%w %h", file});
    if (size.status != 0 || sscanf(size.out.c_str(), "%d %d", &picture->width, &picture->height) != 2) {
        return false;
    }
    test::RunResult pixels = test::run_program({"convert", file, "-depth", "8", "rgb:-"});
    picture->rgb = pixels.out;
    return pixels.status == 0
           && picture->rgb.size() == static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 3;
}

class IdleRomSet : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        ASSERT_FALSE(HasFatalFailure());
        // the settings the frames' status display reads
        ASSERT_EQ(mainwin_resources_init(), 0);
        ASSERT_EQ(joystick_resources_register(), 0);
        // every frame drawn: no warp, which skips frames
        ASSERT_EQ(resources_set_int("WarpMode", 0), 0);
        ASSERT_EQ(resources_set_int("MachineType", machine_type()), 0);
        gfxoutput_init();
        screenshot_init();
        machine_video_init();
        // the ROMs of the set that idles, the palettes of the source tree
        std::string source = __FILE__;
        source.resize(source.rfind("tests/roms/"));
        std::string path = std::string(NUBO_TEST_IDLE_ROMS_DIR) + ":" + source + "data/C128";
        test::WholeMachine::init(path.c_str());
        ASSERT_FALSE(HasFatalFailure());
        chargen = test::read_file(idle_rom(chargen_of(machine_type())));
        ASSERT_EQ(chargen.size(), 8192u);
    }

    virtual int machine_type() const { return C128_MACHINE_INT; }

    void TearDown() override
    {
        gfxoutput_shutdown();
        test::WholeMachine::shut_down();
    }

    // The reset, then passes until the self test has ended, then whole frames
    // so that both chips have drawn the note.
    void boot()
    {
        interrupt_trigger_reset(main_interrupt_status, maincpu_clk);
        for (int passes = 0; passes < 2000000 && c128mem_ram[MB_DONE] != MB_DONE_VALUE; passes++) {
            maincpu_run_passes(1);
        }
        ASSERT_EQ(c128mem_ram[MB_DONE], MB_DONE_VALUE) << "the self test did not end";
        unsigned int last = vicii.raster.current_line;
        for (int frames = 0, passes = 0; frames < 3 && passes < 2000000; passes++) {
            maincpu_run_passes(1);
            if (vicii.raster.current_line < last) {
                frames++;
            }
            last = vicii.raster.current_line;
        }
    }

    std::string chargen;
};

// The note in both screens' memory, in screen codes and colours, and
// nothing else on them.
void expect_note_in_memory()
{
    for (const NoteLine &line : note) {
        SCOPED_TRACE(line.text);
        std::string text = line.text;
        for (size_t i = 0; i < text.size(); i++) {
            uint16_t vic = static_cast<uint16_t>(VIC_SCREEN + line.row * 40 + VIC_COLUMN + i);
            uint16_t vdc = static_cast<uint16_t>(VDC_SCREEN + line.row * 80 + VDC_COLUMN + i);
            EXPECT_EQ(c128mem_ram[vic], screen_code(text[i])) << "VIC-IIe column " << VIC_COLUMN + i;
            EXPECT_EQ(c128mem_colorram[vic - VIC_SCREEN] & 0x0f, line.vic_color) << "VIC-IIe column " << i;
            EXPECT_EQ(vdc_ram_read(vdc), screen_code(text[i])) << "VDC column " << VDC_COLUMN + i;
            EXPECT_EQ(vdc_ram_read(static_cast<uint16_t>(vdc + VDC_ATTRS)), line.vdc_color) << "VDC column " << i;
        }
    }
    // the self test ran as before: the editor's routine answered, every
    // configuration was probed
    EXPECT_EQ(c128mem_ram[MB_CALLS + 2], 0x93);
    EXPECT_EQ(c128mem_ram[MB_COUNT], 22);
    // the rest of both screens is blank
    int vic_others = 0, vdc_others = 0;
    for (unsigned int row = 0; row < 25; row++) {
        for (unsigned int column = 0; column < 80; column++) {
            bool in_note = false;
            for (const NoteLine &line : note) {
                in_note |= row == line.row && column >= VIC_COLUMN && column < VIC_COLUMN + strlen(line.text);
            }
            if (column < 40 && !in_note && c128mem_ram[VIC_SCREEN + row * 40 + column] != ' ') {
                vic_others++;
            }
            in_note = false;
            for (const NoteLine &line : note) {
                in_note |= row == line.row && column >= VDC_COLUMN && column < VDC_COLUMN + strlen(line.text);
            }
            if (!in_note && vdc_ram_read(static_cast<uint16_t>(VDC_SCREEN + row * 80 + column)) != ' ') {
                vdc_others++;
            }
        }
    }
    EXPECT_EQ(vic_others, 0);
    EXPECT_EQ(vdc_others, 0);
}

TEST_F(IdleRomSet, NoteStandsInBothScreensInScreenCodes)
{
    boot();
    expect_note_in_memory();
}

TEST_F(IdleRomSet, VdcCharacterSetIsTheRomsFont)
{
    boot();
    int differ = 0;
    for (unsigned int code = 0; code < 128; code++) {
        for (unsigned int row = 0; row < 16; row++) {
            uint8_t want = row < 8 ? glyph_row(chargen, static_cast<uint8_t>(code), row) : 0;
            uint8_t got = vdc_ram_read(static_cast<uint16_t>(VDC_CHARSET + code * 16 + row));
            if (got != want && differ++ < 5) {
                ADD_FAILURE() << "character " << code << " row " << row << ": " << int(got) << ", not " << int(want);
            }
        }
    }
    EXPECT_EQ(differ, 0);
    // the letters are drawn: 'N' of the font is not blank
    EXPECT_NE(glyph_row(chargen, screen_code('N'), 0), 0);
}

// Every pixel of the note's character cells in each chip's PNG screenshot:
// lit where the font's glyph has a set pixel, black elsewhere.
TEST_F(IdleRomSet, ScreenshotsShowTheNotesGlyphs)
{
    for (const char *tool : {"identify", "convert"}) {
        if (!test::program_on_path(tool)) {
            GTEST_SKIP() << tool << " (ImageMagick) is absent: scripts/install-deps.sh installs it";
        }
    }
    boot();
    struct Chip {
        const char *name;
        VideoCanvas *canvas;
        unsigned int column;
    } chips[] = {
        {"VIC-IIe", vicii_get_canvas(), VIC_COLUMN},
        {"VDC", vdc_get_canvas(), VDC_COLUMN},
    };
    test::TempDir dir;
    for (const Chip &chip : chips) {
        SCOPED_TRACE(chip.name);
        ASSERT_NE(chip.canvas, nullptr);
        std::string file = dir.path() + "/" + chip.name + ".png";
        ASSERT_EQ(screenshot_save("PNG", file.c_str(), chip.canvas), 0);
        Picture picture;
        ASSERT_TRUE(read_picture(file, &picture));

        // where the text window's first cell lies in the picture
        Screenshot s = {};
        ASSERT_EQ(screenshot_fill_from_canvas(&s, chip.canvas), 0);
        ASSERT_EQ(screenshot_prepare(&s), 0);
        ASSERT_EQ(s.x_step, 1u);
        ASSERT_EQ(s.y_step, 1u);
        ASSERT_EQ(picture.width, static_cast<int>(s.width));
        ASSERT_EQ(picture.height, static_cast<int>(s.height));
        const VideoGeometry *g = chip.canvas->geometry;
        int left = static_cast<int>(g->extra_left + g->gfx_x) - static_cast<int>(s.x_offset);
        int top = static_cast<int>(g->gfx_y) - static_cast<int>(s.y_offset);
        screenshot_release(&s);

        int lit = 0, wrong = 0;
        for (const NoteLine &line : note) {
            std::string text = line.text;
            for (size_t i = 0; i < text.size(); i++) {
                for (unsigned int row = 0; row < 8; row++) {
                    uint8_t bits = glyph_row(chargen, screen_code(text[i]), row);
                    for (unsigned int bit = 0; bit < 8; bit++) {
                        int x = left + static_cast<int>((chip.column + i) * 8 + bit);
                        int y = top + static_cast<int>(line.row * 8 + row);
                        ASSERT_TRUE(x >= 0 && x < picture.width && y >= 0 && y < picture.height) << x << "," << y;
                        bool set = (bits & (0x80 >> bit)) != 0;
                        lit += set;
                        if (set == picture.black(x, y) && wrong++ < 5) {
                            ADD_FAILURE() << "'" << text[i] << "' of \"" << line.text << "\" at " << x << "," << y
                                          << (set ? " is black" : " is lit");
                        }
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(lit, 1000) << "the note's glyphs have pixels";
        // and nothing below the note: the rows from 14 on are black
        int stray = 0;
        for (int y = top + 14 * 8; y < top + 25 * 8 && y < picture.height; y++) {
            for (int x = 0; x < picture.width; x++) {
                stray += !picture.black(x, y);
            }
        }
        EXPECT_EQ(stray, 0);
    }
}

// The national KERNALs of the set carry the same editor, their character
// ROMs the same font.
class IdleRomSetNational : public IdleRomSet, public ::testing::WithParamInterface<int> {
protected:
    int machine_type() const override { return GetParam(); }
};

TEST_P(IdleRomSetNational, NoteStandsInBothScreens)
{
    // the type's own KERNAL, editor and character ROM: their country bytes
    EXPECT_EQ(c128mem_kernal[0x0011], GetParam());
    EXPECT_EQ(c128mem_rom128[0xc011], GetParam());
    EXPECT_EQ(c128mem_chargen[0x0011], static_cast<uint8_t>(chargen[0x0011]));
    boot();
    expect_note_in_memory();
    EXPECT_EQ(vdc_ram_read(static_cast<uint16_t>(VDC_CHARSET + screen_code('N') * 16)),
              glyph_row(chargen, screen_code('N'), 0));
    EXPECT_NE(glyph_row(chargen, screen_code('N'), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(MachineTypes, IdleRomSetNational,
                         ::testing::Values(C128_MACHINE_FINNISH, C128_MACHINE_FRENCH, C128_MACHINE_GERMAN,
                                           C128_MACHINE_SWEDISH));

} // namespace
