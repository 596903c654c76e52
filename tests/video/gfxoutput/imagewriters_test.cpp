/* The image writers: byte-exact files for the simple formats, PNG and GIF
 * read back with their libraries. */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "tests/support/testsupport.h"
#include "tests/video/gfxoutput/gfxtest.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gfxtest::append;
using gfxtest::be16;
using gfxtest::be32;
using gfxtest::le16;
using gfxtest::le32;

// Fixture for the writer tests. A test paints a Canvas, saves it through a named driver and
// compares the file with bytes worked out by hand or with pixels read back by a library. The
// registry, the drivers and the temporary directory are set up anew for each test, so no file or
// setting carries over.
class ImageWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry has to exist before the output module's settings are added to it. A failed
        // ASSERT here ends SetUp and gtest skips the test body, but TearDown still runs.
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(gfxoutput_resources_init(), 0);
        gfxoutput_open_log();
        screenshot_init();
        // screenshot_save is given only a canvas. This callback fills in the Screenshot for it,
        // and it knows just the canvases made by gfxtest::Canvas.
        screenshot_set_machine_fill(gfxtest::fill);
        gfxoutput_init();
    }
    void TearDown() override
    {
        screenshot_set_machine_fill(nullptr);
        gfxoutput_shutdown();
        resources_shutdown();
    }

    // Saves the canvas and returns the whole file. The name is passed without an extension, so
    // reading it back also proves that the writer added the right one. A second save with the same
    // driver in one test replaces the first file. EXPECT is used because gtest's ASSERT macros
    // need a function that returns void.
    Bytes save(const char *driver, gfxtest::Canvas &canvas, const char *extension)
    {
        std::string name = dir_.file("shot");
        EXPECT_EQ(screenshot_save(driver, name.c_str(), canvas.get()), 0);
        return gfxtest::read_bytes(name + "." + extension);
    }

    // Builds what stands before the pixels: a 14-byte file header, a 40-byte info header and four
    // bytes per colour. pixel_offset is therefore 54 + 4 * colours, for example 62 for two
    // colours. Callers pass it as a number of their own, so it is checked against the writer and
    // not against this helper.
    static Bytes bmp_header(uint32_t file_size, uint32_t pixel_offset, int32_t width, int32_t height,
                            uint16_t bits, uint32_t colours)
    {
        Bytes b = {'B', 'M'};
        append(b, le32(file_size));
        append(b, le32(0));
        append(b, le32(pixel_offset));
        append(b, le32(40));
        append(b, le32(static_cast<uint32_t>(width)));
        // A positive height means that the rows are stored bottom-up, which is why the tests
        // append the last canvas line first.
        append(b, le32(static_cast<uint32_t>(height)));
        append(b, le16(1));
        append(b, le16(bits));
        append(b, le32(0));
        append(b, le32(0));
        // Resolution in pixels per metre, across and down: 100 dpi / 0.0254 = 3937.
        append(b, le32(3937));
        append(b, le32(3937));
        append(b, le32(colours));
        append(b, le32(colours));
        for (uint32_t i = 0; i < colours; i++) {
            // Colour table entries are stored blue, green, red and a zero byte, the reverse of the
            // palette's own order.
            append(b, {gfxtest::blue(i), gfxtest::green(i), gfxtest::red(i), 0});
        }
        return b;
    }

    test::TempDir dir_;
};

// --- BMP

TEST_F(ImageWriterTest, BmpOneBitRowsBottomUpAndPadded)
{
    // Two colours give one bit per pixel. Twelve pixels take two bytes, and rows are padded to a
    // multiple of four.
    gfxtest::Canvas canvas(12, 2, gfxtest::make_palette(2));
    // The first pixel goes to the highest bit: 1011 0000 1111 becomes b0 f0, with the four unused
    // bits zero.
    canvas.fill_line(0, {1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1});
    canvas.fill_line(1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}); // 7 is no colour: index 0
    // Pixel 11 is bit 4 of the second byte, so the bottom row reads 00 10.
    canvas.set(11, 1, 1);
    Bytes expected = bmp_header(54 + 8 + 2 * 4, 62, 12, 2, 1, 2);
    append(expected, {0x00, 0x10, 0x00, 0x00}); // the bottom line first
    append(expected, {0xb0, 0xf0, 0x00, 0x00});
    EXPECT_EQ(save("BMP", canvas, "bmp"), expected);

    canvas.set(11, 1, 7);
    expected[62 + 1] = 0x00;
    EXPECT_EQ(save("BMP", canvas, "bmp"), expected) << "bytes beyond the palette are colour 0";
}

TEST_F(ImageWriterTest, BmpFourBitTwoPixelsPerByteLeftInTheHighNibble)
{
    // Three colours are the fewest that need four bits. Twelve pixels make six bytes, padded to
    // eight, and the pixels start at 54 + 3 * 4 = 66.
    gfxtest::Canvas canvas(12, 2, gfxtest::make_palette(3));
    canvas.fill_line(0, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2});
    canvas.fill_line(1, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1});
    Bytes expected = bmp_header(54 + 12 + 2 * 8, 66, 12, 2, 4, 3);
    append(expected, {0x22, 0x22, 0x22, 0x22, 0x22, 0x21, 0x00, 0x00});
    append(expected, {0x01, 0x20, 0x12, 0x01, 0x20, 0x12, 0x00, 0x00});
    EXPECT_EQ(save("BMP", canvas, "bmp"), expected);
}

TEST_F(ImageWriterTest, BmpEightBitOneIndexPerByte)
{
    // Seventeen colours are the fewest that need a byte per pixel. The table takes 68 bytes, so
    // the pixels start at 122, and rows of four pixels need no padding.
    gfxtest::Canvas canvas(4, 2, gfxtest::make_palette(17));
    canvas.fill_line(0, {0, 16, 5, 3});
    canvas.fill_line(1, {1, 2, 3, 4});
    Bytes expected = bmp_header(54 + 68 + 8, 122, 4, 2, 8, 17);
    append(expected, {1, 2, 3, 4, 0, 16, 5, 3});
    EXPECT_EQ(save("BMP", canvas, "bmp"), expected);
}

TEST_F(ImageWriterTest, BmpDepthAndOffsetFollowThePaletteSize)
{
    struct Case {
        unsigned int colours;
        unsigned int bits;
        uint32_t offset;
    };
    // The counts lie on both sides of the steps in depth: up to 2 colours take 1 bit, up to 16
    // take 4 and up to 256 take 8. The table holds just the colours in use, so the offset is 54 +
    // 4 * colours, up to 1078 for 256.
    const Case cases[] = {{1, 1, 58}, {2, 1, 62}, {3, 4, 66}, {16, 4, 118}, {17, 8, 122}, {256, 8, 1078}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colours);
        gfxtest::Canvas canvas(20, 3, gfxtest::make_palette(c.colours));
        Bytes file = save("BMP", canvas, "bmp");
        ASSERT_GE(file.size(), 54u);
        // Bytes per row, rounded up to 32 bits: 20 pixels take 4 bytes at 1 bit, 12 at 4 bits and
        // 20 at 8 bits.
        uint32_t row = (20 * c.bits + 31) / 32 * 4;
        EXPECT_EQ(file.size(), c.offset + 3 * row);
        // Offset 28 is the low byte of the bits per pixel, 10 to 13 hold the pixel offset and 2 to
        // 5 the file size.
        EXPECT_EQ(file[28], c.bits);
        EXPECT_EQ(Bytes(file.begin() + 10, file.begin() + 14), le32(c.offset));
        EXPECT_EQ(Bytes(file.begin() + 2, file.begin() + 6), le32(static_cast<uint32_t>(file.size())));
    }
    // more colours than indexes can name
    gfxtest::Canvas big(8, 1, gfxtest::make_palette(257));
    // These formats store palette indexes of at most eight bits, so 257 colours must be refused
    // with a message in the log.
    for (const char *driver : {"BMP", "GIF", "IFF", "PCX"}) {
        SCOPED_TRACE(driver);
        test::DebugCapture capture;
        EXPECT_EQ(screenshot_save(driver, dir_.file("big").c_str(), big.get()), -1);
        EXPECT_NE(capture.joined().find("Max 256 colors supported."), std::string::npos);
    }
    // PPM and PNG store the colour itself for each pixel, so the size of the palette does not
    // limit them.
    EXPECT_EQ(screenshot_save("PPM", dir_.file("big").c_str(), big.get()), 0);
    EXPECT_EQ(screenshot_save("PNG", dir_.file("big").c_str(), big.get()), 0);
}

TEST_F(ImageWriterTest, PrinterPagesGoThroughTheBmpOperations)
{
    // a printer's own Screenshot: a two-colour page written line by line
    Palette *page_palette = palette_create(2, nullptr);
    // Index 0 is white paper and index 1 black ink, so a set bit in the file is a printed dot.
    palette_set_entry(page_palette, 0, 255, 255, 255, 0);
    palette_set_entry(page_palette, 1, 0, 0, 0, 0);
    uint8_t pixels[2][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 0, 0, 0, 0, 0, 0}};
    Screenshot s{};
    s.palette = page_palette;
    s.draw_buffer = &pixels[0][0];
    s.draw_buffer_width = 8;
    s.draw_buffer_line_size = 8;
    s.draw_buffer_height = 2;
    s.max_width = 8;
    s.first_displayed_line = 0;
    s.last_displayed_line = 1;
    s.x_step = s.y_step = 1;
    // 254 dpi is exactly 10000 pixels per metre, which tells this field from the 3937 of an
    // ordinary screenshot.
    s.dpi_x = s.dpi_y = 254;
    ASSERT_EQ(screenshot_prepare(&s), 0);
    GfxoutputDriver *bmp = gfxoutput_find_driver("BMP");
    ASSERT_NE(bmp, nullptr);
    std::string name = dir_.file("page");
    // The driver is used step by step: open, one write_line per line from the top, then close.
    // screenshot_prepare has to come before this and screenshot_release after it.
    ASSERT_EQ(bmp->open(&s, name.c_str()), 0);
    EXPECT_EQ(bmp->write_line(&s), 0);
    EXPECT_EQ(bmp->write_line(&s), 0);
    // The refused call must add nothing; the file size checked below still covers two rows of four
    // bytes.
    EXPECT_EQ(bmp->write_line(&s), -1) << "no line beyond the height";
    EXPECT_EQ(bmp->close(&s), 0);
    screenshot_release(&s);
    Bytes file = gfxtest::read_bytes(name + ".bmp");
    ASSERT_EQ(file.size(), 54u + 8 + 8);
    EXPECT_EQ(file[28], 1);
    EXPECT_EQ(Bytes(file.begin() + 38, file.begin() + 42), le32(10000)) << "254 dpi";
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 62), (Bytes{255, 255, 255, 0, 0, 0, 0, 0}));
    // The bottom line comes first, with its single dot at the left as 0x80, then the full top line
    // as 0xff. Both are padded to four bytes.
    EXPECT_EQ(Bytes(file.begin() + 62, file.end()), (Bytes{0x80, 0, 0, 0, 0xff, 0, 0, 0}));
    // The palette stays the test's own and is freed after the Screenshot that pointed to it has
    // been released.
    palette_free(page_palette);
}

// --- PCX

TEST_F(ImageWriterTest, PcxRunsOfAtMost63AndTheTrailingPalette)
{
    gfxtest::Canvas canvas(100, 3, gfxtest::make_palette(256));
    // A run is written as 0xc0 plus its length, then the value. The length has six bits, so 100
    // equal pixels split into 63 (0xff) and 37 (0xe5).
    std::vector<uint8_t> line0(100, 5);
    // A value from 0xc0 up would read as a run length, so even a single 0xc5 needs the prefix
    // 0xc1. The lone 1 is written as it is, and the pair of 2s becomes c2 02.
    std::vector<uint8_t> line1 = {0xc5, 1, 2, 2};
    line1.resize(100, 7);
    // The two sides of that limit: 0xc0 needs a prefix and 0xbf does not. Runs end with the line,
    // so the 96 bytes that follow are coded as 63 + 33.
    std::vector<uint8_t> line2 = {0xc0, 0xbf, 0xc5, 0xc5};
    line2.resize(100, 0);
    canvas.fill_line(0, line0);
    canvas.fill_line(1, line1);
    canvas.fill_line(2, line2);

    // The header is 128 bytes and its unset fields are zero. Maximum coordinates are stored
    // instead of sizes, so 100 x 3 gives 99 and 2. The 16-bit fields are little-endian, and the
    // values here fit in their low bytes.
    Bytes expected(128, 0);
    expected[0] = 10;
    expected[1] = 5;
    expected[2] = 1;
    expected[3] = 8;
    expected[8] = 99; // x max
    expected[10] = 2; // y max
    expected[12] = 100;
    expected[14] = 100;
    expected[65] = 1;
    expected[66] = 100;
    append(expected, {0xff, 0x05, 0xe5, 0x05});                                 // 63 + 37
    append(expected, {0xc1, 0xc5, 0x01, 0xc2, 0x02, 0xff, 0x07, 0xe1, 0x07});   // 63 + 33
    append(expected, {0xc1, 0xc0, 0xbf, 0xc2, 0xc5, 0xff, 0x00, 0xe1, 0x00}); // 63 + 33
    // This marker byte stands before the 768-byte palette at the end of the file.
    expected.push_back(0x0c);
    for (unsigned int i = 0; i < 256; i++) {
        append(expected, {gfxtest::red(i), gfxtest::green(i), gfxtest::blue(i)});
    }
    EXPECT_EQ(save("PCX", canvas, "pcx"), expected);
}

TEST_F(ImageWriterTest, PcxPaletteBeyondTheColoursIsBlackAndNamesKeepTheirExtension)
{
    gfxtest::Canvas canvas(4, 1, gfxtest::make_palette(2));
    canvas.fill_line(0, {1, 1, 0, 1});
    Bytes file = save("PCX", canvas, "pcx");
    // The header, four bytes of pixels, then the marker and 256 * 3 palette bytes. The palette has
    // its full length although there are just two colours.
    ASSERT_EQ(file.size(), 128u + 4 + 769);
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 132), (Bytes{0xc2, 0x01, 0x00, 0x01}));
    EXPECT_EQ(file[132], 0x0c);
    EXPECT_EQ(file[133 + 3], gfxtest::red(1));
    // The palette starts at 133, after the marker. Two colours fill six bytes and the remaining
    // 254 entries must be zero.
    EXPECT_EQ(Bytes(file.begin() + 133 + 6, file.end()), Bytes(768 - 6, 0));

    struct Case {
        const char *given;
        const char *written;
    };
    // The extension is compared without regard to case and needs its dot, so "epcx" gets one
    // added. A different extension is kept and the driver's own is put after it.
    const Case cases[] = {{"a", "a.pcx"}, {"b.PCX", "b.PCX"}, {"c.pcx", "c.pcx"}, {"d.bmp", "d.bmp.pcx"}, {"epcx", "epcx.pcx"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(screenshot_save("PCX", dir_.file(c.given).c_str(), canvas.get()), 0);
        EXPECT_TRUE(test::path_exists(dir_.file(c.written)));
    }
    EXPECT_FALSE(test::path_exists(dir_.file("b.PCX.pcx")));
}

TEST_F(ImageWriterTest, PcxHeaderCarriesBothResolutions)
{
    // A hand-made Screenshot is used because the two resolutions must differ to show which field
    // holds which. The first and last displayed lines stay 0, which is one line.
    Palette *palette = gfxtest::make_palette(2);
    uint8_t pixels[4] = {1, 1, 1, 1};
    Screenshot s{};
    s.palette = palette;
    s.draw_buffer = pixels;
    s.draw_buffer_width = s.draw_buffer_line_size = 4;
    s.draw_buffer_height = 1;
    s.max_width = 4;
    s.x_step = s.y_step = 1;
    s.dpi_x = 100;
    s.dpi_y = 200;
    ASSERT_EQ(screenshot_prepare(&s), 0);
    GfxoutputDriver *pcx = gfxoutput_find_driver("PCX");
    ASSERT_NE(pcx, nullptr);
    // save writes the whole picture in one call, in contrast to the open, write_line and close
    // steps of the printer page.
    ASSERT_EQ(pcx->save(&s, dir_.file("dpi").c_str()), 0);
    screenshot_release(&s);
    palette_free(palette);
    Bytes file = gfxtest::read_bytes(dir_.file("dpi.pcx"));
    ASSERT_GE(file.size(), 128u);
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), (Bytes{100, 0, 200, 0}));
    EXPECT_EQ(Bytes(file.begin() + 128, file.begin() + 130), (Bytes{0xc4, 0x01}));
}

// --- IFF

TEST_F(ImageWriterTest, IffIlbmWithEightPlanesPerLine)
{
    gfxtest::Canvas canvas(4, 1, gfxtest::make_palette(4));
    canvas.fill_line(0, {1, 2, 3, 0});
    Bytes expected = {'F', 'O', 'R', 'M'};
    // The size counts what follows these first eight bytes. 828 is the type (4) plus BMHD (28),
    // CMAP (776), CAMG (12) and the BODY header (8). The pixels add 16: eight planes of two bytes.
    append(expected, be32(828 + 16));
    append(expected, {'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D'});
    append(expected, be32(20));
    append(expected, be16(4));
    append(expected, be16(1));
    append(expected, be32(0));
    // Eight planes, no mask and no compression, then a pad byte. The depth is eight even for four
    // colours.
    append(expected, {8, 0, 0, 0});
    append(expected, be32(0));
    append(expected, be16(4));
    append(expected, be16(1));
    append(expected, {'C', 'M', 'A', 'P'});
    append(expected, be32(768));
    // The colour map has 256 entries whatever the palette size, with black beyond the colours.
    // This keeps the pixels at offset 836.
    for (unsigned int i = 0; i < 256; i++) {
        if (i < 4) {
            append(expected, {gfxtest::red(i), gfxtest::green(i), gfxtest::blue(i)});
        } else {
            append(expected, {0, 0, 0});
        }
    }
    append(expected, {'C', 'A', 'M', 'G'});
    append(expected, be32(4));
    append(expected, be32(0));
    append(expected, {'B', 'O', 'D', 'Y'});
    append(expected, be32(16));
    ASSERT_EQ(expected.size(), 836u);
    // Plane n collects bit n of each pixel, leftmost pixel in the highest bit. Pixels 1, 2, 3, 0
    // give 1010 in plane 0 and 0110 in plane 1.
    append(expected, {0xa0, 0x00, 0x60, 0x00}); // planes 0 and 1, two bytes each
    append(expected, Bytes(12, 0));
    EXPECT_EQ(save("IFF", canvas, "iff"), expected);
}

TEST_F(ImageWriterTest, IffRowsRoundUpTo16PixelsWithZeroBeyondTheWidth)
{
    gfxtest::Canvas canvas(324, 2, gfxtest::make_palette(256));
    canvas.fill_line(0, std::vector<uint8_t>(324, 0xff));
    canvas.fill_line(1, std::vector<uint8_t>(324, 0x81));
    Bytes file = save("IFF", canvas, "iff");
    // Bytes per plane row: 324 pixels round up to 336, which is 42 bytes. Each line stores its
    // eight plane rows one after the other.
    const size_t r = 42;
    ASSERT_EQ(file.size(), 836 + 2 * 8 * r);
    EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), be32(828 + 2 * 8 * r));
    EXPECT_EQ(Bytes(file.begin() + 832, file.begin() + 836), be32(2 * 8 * r));
    for (unsigned int line = 0; line < 2; line++) {
        for (unsigned int plane = 0; plane < 8; plane++) {
            SCOPED_TRACE(testing::Message() << "line " << line << " plane " << plane);
            const uint8_t *row = file.data() + 836 + (line * 8 + plane) * r;
            bool set = line == 0 || plane == 0 || plane == 7;
            EXPECT_EQ(row[0], set ? 0xff : 0x00);
            EXPECT_EQ(row[39], set ? 0xff : 0x00);
            EXPECT_EQ(row[40], set ? 0xf0 : 0x00) << "pixels 320-323, then 4 beyond the width";
            EXPECT_EQ(row[41], 0x00);
        }
    }
}

// --- PPM

TEST_F(ImageWriterTest, PpmPlainTextOnePixelPerLine)
{
    // Entry 0 is left as palette_create made it, and the expected text shows it as black. The
    // other values have one to three digits to show the padding to three columns.
    Palette *p = palette_create(3, nullptr);
    palette_set_entry(p, 1, 255, 128, 7, 0);
    palette_set_entry(p, 2, 10, 20, 30, 0);
    gfxtest::Canvas canvas(4, 2, p);
    canvas.fill_line(0, {0, 1, 2, 1});
    canvas.fill_line(1, {2, 2, 0, 0});
    ASSERT_EQ(screenshot_save("PPM", dir_.file("p").c_str(), canvas.get()), 0);
    EXPECT_EQ(test::read_file(dir_.file("p.ppm")),
              "P3\n# NUBO generated PPM screenshot\n4 2\n255\n"
              "  0   0   0\n255 128   7\n 10  20  30\n255 128   7\n"
              " 10  20  30\n 10  20  30\n  0   0   0\n  0   0   0\n");
}

// --- PNG and GIF, read back

struct Picture {
    unsigned int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

Picture read_png(const std::string &path)
{
    Picture p;
    png_image image{};
    // libpng's simplified API checks this version, so it must be set before the file is opened.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "libpng cannot read " << path << ": " << image.message;
        return p;
    }
    // After the header is read, format describes the file itself. It must be tested before the
    // next assignment replaces it with the wanted output format.
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA) << "an RGBA file";
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLOR);
    EXPECT_FALSE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    image.format = PNG_FORMAT_RGBA;
    p.width = image.width;
    p.height = image.height;
    // The size follows from the format chosen just above, four bytes per pixel.
    p.rgba.resize(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, p.rgba.data(), 0, nullptr));
    return p;
}

Picture read_gif(const std::string &path)
{
    Picture p;
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << "giflib cannot open " << path;
        return p;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 1);
    // A file without an image or a global colour map leaves the Picture empty, so the caller's
    // size checks fail as well.
    if (gif->ImageCount >= 1 && gif->SColorMap != nullptr) {
        const SavedImage &image = gif->SavedImages[0];
        p.width = static_cast<unsigned int>(gif->SWidth);
        p.height = static_cast<unsigned int>(gif->SHeight);
        EXPECT_EQ(image.ImageDesc.Width, gif->SWidth);
        EXPECT_FALSE(image.ImageDesc.Interlace);
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << "no local colour map";
        // Indexes are turned into opaque RGBA, so one expected vector serves both PNG and GIF.
        for (unsigned int i = 0; i < p.width * p.height; i++) {
            int index = image.RasterBits[i];
            EXPECT_LT(index, gif->SColorMap->ColorCount);
            const GifColorType &c = gif->SColorMap->Colors[index];
            p.rgba.insert(p.rgba.end(), {c.Red, c.Green, c.Blue, 255});
        }
    }
    DGifCloseFile(gif, &error);
    return p;
}

TEST_F(ImageWriterTest, PngAndGifReadBackPixelByPixel)
{
    struct Case {
        unsigned int colours, width, lines;
    };
    const Case cases[] = {{16, 40, 9}, {2, 8, 1}, {3, 12, 5}, {256, 64, 4}, {5, 402, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours << " colours, " << c.width << " x " << c.lines);
        gfxtest::Canvas canvas(c.width, c.lines, gfxtest::make_palette(c.colours));
        std::vector<unsigned int> indexes;
        // The saved width is rounded down to a multiple of four: the 402-pixel case is written as
        // 400. The last two columns are painted but left out of the expected pixels.
        unsigned int width = c.width & ~3u;
        for (unsigned int y = 0; y < c.lines; y++) {
            for (unsigned int x = 0; x < c.width; x++) {
                // A pattern that differs along both axes, so swapped or shifted rows show. With 16
                // colours pixel (1, 1) has index 10 and pixel (3, 0) has index 5.
                uint8_t v = static_cast<uint8_t>((x * 7 + y * 3) % c.colours);
                canvas.set(x, y, v);
                if (x < width) {
                    indexes.push_back(v);
                }
            }
        }
        std::vector<uint8_t> expected;
        for (unsigned int i : indexes) {
            expected.insert(expected.end(), {gfxtest::red(i), gfxtest::green(i), gfxtest::blue(i), 255});
        }
        for (const char *driver : {"PNG", "GIF"}) {
            SCOPED_TRACE(driver);
            std::string name = dir_.file(std::string("pic") + driver);
            ASSERT_EQ(screenshot_save(driver, name.c_str(), canvas.get()), 0);
            Picture p = std::string(driver) == "PNG" ? read_png(name + ".png") : read_gif(name + ".gif");
            EXPECT_EQ(p.width, width);
            EXPECT_EQ(p.height, c.lines);
            EXPECT_EQ(p.rgba, expected) << "opaque pixels of the palette's colours";
        }
        Bytes gif = gfxtest::read_bytes(dir_.file("picGIF.gif"));
        ASSERT_GE(gif.size(), 6u);
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
    }
}

TEST_F(ImageWriterTest, UnwritableTargetFailsEveryWriter)
{
    gfxtest::Canvas canvas(8, 2, gfxtest::make_palette(4));
    for (const char *driver : {"BMP", "GIF", "IFF", "PCX", "PNG", "PPM"}) {
        SCOPED_TRACE(driver);
        test::DebugCapture capture;
        // The directory "missing" is not created, so the file cannot be opened. The empty name on
        // the next check must fail as well.
        EXPECT_EQ(screenshot_save(driver, dir_.file("missing/shot").c_str(), canvas.get()), -1);
        EXPECT_NE(capture.joined().find("Saving failed..."), std::string::npos);
        EXPECT_EQ(screenshot_save(driver, "", canvas.get()), -1);
    }
    // a full disk: every writer reports the failed write or close
    if (test::path_exists("/dev/full")) {
        struct Full {
            const char *driver, *name;
        };
        // The names carry their extension already, so the writer opens exactly this path, which is
        // the link, and adds nothing to it.
        const Full fulls[] = {{"BMP", "full.bmp"}, {"IFF", "full.iff"}, {"PCX", "full.pcx"},
                              {"PNG", "full.png"}, {"PPM", "full.ppm"}, {"GIF", "full.gif"}};
        for (const Full &f : fulls) {
            SCOPED_TRACE(f.driver);
            // Writing to /dev/full fails with "no space left", while opening it succeeds. This
            // reaches the error paths after the open, including data that is still buffered until
            // the close.
            ASSERT_EQ(symlink("/dev/full", dir_.file(f.name).c_str()), 0);
            EXPECT_EQ(screenshot_save(f.driver, dir_.file(f.name).c_str(), canvas.get()), -1);
        }
    }
}

} // namespace
