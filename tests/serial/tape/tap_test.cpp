// TAP images: the container, pulses, and the decoder's road back to files,
// on tapes made by the test writer from the format description.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "serial/tape.h"
#include "serial/tape/tap.h"
#include "tests/serial/tape/tapwriter.h"
#include "tests/support/testsupport.h"

namespace {

using tapetest::TapWriter;

// Checks the TAP reader from raw pulses up to whole files, on tapes that TapWriter builds in
// memory and the fixture saves to a temporary directory. Lower tests read pulses, bytes and blocks
// directly; higher ones select a file, look at its header and read its data, which the reader
// decodes from the pulses. These calls share one position in the image, so their order within a
// test matters. The rest feeds damaged, endless or contradictory tapes and expects a definite
// error instead of a hang. Test data comes from a simple byte pattern whose seed tells the files
// apart.
std::vector<uint8_t> bytes(int n, int seed)
{
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        // The step of 7 is odd, so the pattern runs through 256 different values before it
        // repeats: seed 1 gives 1, 8, 15 and so on. A lost or doubled byte therefore shifts what
        // follows and shows up.
        v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + seed);
    }
    return v;
}

class Tap : public ::testing::Test {
protected:
    // Saves the writer's image and opens it. The path stays in the fixture so that a test can look
    // at the file again after closing; a second call with the same name replaces the first file.
    // The caller closes the image.
    TapImage *open(const TapWriter &w, const char *name = "t.tap")
    {
        path = dir.file(name);
        test::write_file(path, w.image());
        int read_only = 0;
        return tap_open(path.c_str(), &read_only);
    }
    // Collects a file in pieces of up to 100 bytes, so a longer file also tests that tap_read
    // carries on where it stopped. It ends on 0 and on an error alike, so a failed decoding shows
    // up as missing data.
    std::vector<uint8_t> read_all(TapImage *tap)
    {
        std::vector<uint8_t> out;
        uint8_t buf[100];
        int n;
        while ((n = tap_read(tap, buf, sizeof buf)) > 0) {
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
    test::TempDir dir;
    std::string path;
};

TEST_F(Tap, CreatedBlankOpensAndShortDataIsRefused)
{
    std::string blank = dir.file("blank.tap");
    ASSERT_EQ(tape_image_create_tap(blank.c_str()), 0);
    std::string data = test::read_file(blank);
    // The 20-byte header and four data bytes; the size field at offset 16 counts the data without
    // the header.
    ASSERT_EQ(data.size(), 24u);
    EXPECT_EQ(data.substr(0, 12), "C64-TAPE-RAW");
    EXPECT_EQ(data[12], 1);
    EXPECT_EQ(data[16], 4);
    int ro = 0;
    TapImage *tap = tap_open(blank.c_str(), &ro);
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap->size, 4);
    EXPECT_EQ(ro, 0);
    EXPECT_EQ(tap_close(tap), 0);

    std::string shortfile = dir.file("short.tap");
    // 22 bytes leave the header whole but just two bytes of data behind it, which is too little to
    // be opened.
    test::write_file(shortfile, data.substr(0, 22));
    ro = 0;
    EXPECT_EQ(tap_open(shortfile.c_str(), &ro), nullptr);
    std::string foreign = data;
    // The length is right again and one signature byte is wrong, so the refusal can only come from
    // the signature.
    foreign[0] = 'X';
    test::write_file(shortfile, foreign);
    EXPECT_EQ(tap_open(shortfile.c_str(), &ro), nullptr);
}

TEST_F(Tap, PulsesOfEachVersion)
{
    struct Case {
        uint8_t version;
        std::vector<uint8_t> data;
        std::vector<int> pulses;
    };
    // In version 1 a zero byte starts a three-byte cycle count: 40 1f 00 is 8000 cycles, or 1000
    // units of eight. In version 0 a zero stands for 256. Version 2 adds two half waves, so 0x10
    // and 0x20 give 48, and a gap of 16 cycles counts as 2 before the 8 that follows. In version 3
    // a zero is returned as 0 and the next bytes are ordinary pulses.
    const Case cases[] = {
        {1, {0x00, 0x40, 0x1f, 0x00, 0x30}, {1000, 48}}, // 8000 cycles
        {0, {0x00, 0x30, 0x01}, {256, 48, 1}},
        {2, {0x10, 0x20, 0x00, 0x10, 0x00, 0x00, 0x08}, {48, 2 + 8}},
        {3, {0x00, 0x30, 0x30}, {0, 48, 48}},
    };
    for (const Case &c : cases) {
        TapWriter w;
        w.version = c.version;
        // Sets the raw bytes directly, since the zero bytes and what follows them are the point of
        // the test.
        w.pulses = c.data;
        TapImage *tap = open(w);
        ASSERT_NE(tap, nullptr);
        for (int expected : c.pulses) {
            EXPECT_EQ(tap_read_pulse(tap), expected) << "version " << int(c.version);
        }
        // The end is reported as -1, which stays distinct from the pulse of length 0 in version 3.
        EXPECT_EQ(tap_read_pulse(tap), -1) << "version " << int(c.version);
        tap_close(tap);
    }
}

// The decoder reads through a window of the file; writes and plain reads
// meet it at the same positions.
TEST_F(Tap, PulseReadsWritesAndPlainReadsShareThePosition)
{
    TapWriter w;
    for (int i = 0; i < 150000; i++) {
        // Values run from 1 to 200 and are never 0, so a pulse is exactly one byte and pulse
        // number i lies at data offset i. The position sums below depend on that.
        w.pulse(static_cast<uint8_t>(i % 200 + 1));
    }
    TapImage *tap = open(w);
    ASSERT_NE(tap, nullptr);
    int wrong = 0;
    for (int i = 0; i < 150000; i++) {
        // Mismatches are counted and checked once, so a broken window does not print thousands of
        // failures.
        wrong += tap_read_pulse(tap) != i % 200 + 1; // across window ends
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(tap_read_pulse(tap), -1);

    // a byte written inside what the window holds is read back
    ASSERT_EQ(tap_seek(tap, TAP_HDR_SIZE + 70020), 0);
    // 70020 leaves 20 when divided by 200, so the pulse there is 21. The read also makes sure that
    // the window holds this place before it is written to.
    EXPECT_EQ(tap_read_pulse(tap), 70020 % 200 + 1);
    ASSERT_EQ(tap_seek(tap, TAP_HDR_SIZE + 70020), 0);
    // 0xf3 is 243, above the 200 that the pattern reaches, so it can't be mistaken for an original
    // byte.
    const uint8_t mark = 0xf3;
    ASSERT_EQ(tap_fwrite(tap, &mark, 1), 1u);
    // Starts one pulse early, so that the new byte is met by reading on and not just by seeking
    // straight to it.
    ASSERT_EQ(tap_seek(tap, TAP_HDR_SIZE + 70019), 0);
    EXPECT_EQ(tap_read_pulse(tap), 70019 % 200 + 1);
    EXPECT_EQ(tap_read_pulse(tap), 0xf3);

    // after pulse reads, a plain read and a write start where the pulses stopped
    ASSERT_EQ(tap_seek(tap, TAP_HDR_SIZE + 10), 0);
    // Pulses 10 to 14 are used up here. The plain read must then return bytes 15 and 16, whatever
    // the window has read ahead.
    for (int i = 0; i < 5; i++) {
        tap_read_pulse(tap);
    }
    uint8_t two[2];
    ASSERT_EQ(tap_fread(tap, two, 2), 2u);
    EXPECT_EQ(two[0], 15 % 200 + 1);
    EXPECT_EQ(two[1], 16 % 200 + 1);
    // Takes pulse 17, so the write lands on 18 and the next pulse is number 19. The file is
    // checked at 17 and 18 after closing.
    tap_read_pulse(tap);
    ASSERT_EQ(tap_fwrite(tap, &mark, 1), 1u);
    EXPECT_EQ(tap_read_pulse(tap), 19 % 200 + 1);

    // at the end, then a pulse appended there (as the datasette records) reads
    ASSERT_EQ(tap_seek(tap, TAP_HDR_SIZE + 149999), 0);
    EXPECT_EQ(tap_read_pulse(tap), 149999 % 200 + 1);
    EXPECT_EQ(tap_read_pulse(tap), -1);
    // Asking again at the end gives the end again and must not move the position, because the
    // write below has to land directly behind the last pulse.
    EXPECT_EQ(tap_read_pulse(tap), -1);
    const uint8_t appended = 0x2a;
    ASSERT_EQ(tap_fwrite(tap, &appended, 1), 1u);
    ASSERT_EQ(tap_seek(tap, TAP_HDR_SIZE + 150000), 0);
    EXPECT_EQ(tap_read_pulse(tap), 0x2a);
    EXPECT_EQ(tap_read_pulse(tap), -1);
    tap_close(tap);

    // Read after the close, so this shows what really reached the file: one byte longer, with both
    // marks in place and their neighbour untouched.
    std::string file = test::read_file(path);
    ASSERT_EQ(file.size(), static_cast<size_t>(TAP_HDR_SIZE + 150001));
    EXPECT_EQ(static_cast<uint8_t>(file[TAP_HDR_SIZE + 18]), 0xf3);
    EXPECT_EQ(static_cast<uint8_t>(file[TAP_HDR_SIZE + 70020]), 0xf3);
    EXPECT_EQ(static_cast<uint8_t>(file[TAP_HDR_SIZE + 17]), 17 % 200 + 1);
}

TEST_F(Tap, WrittenFilesDecodeToTheSameBytes)
{
    std::vector<uint8_t> first = bytes(300, 1);
    std::vector<uint8_t> second = bytes(40, 5);
    std::vector<uint8_t> turbo = bytes(500, 9);
    std::vector<uint8_t> seq = bytes(400, 3);
    TapWriter w;
    w.pilot(3000);
    w.cbm_program("FIRST", 0x0801, first);
    w.turbo_program("FAST", 0x2000, turbo);
    w.cbm_data_file("LETTERS", seq);
    w.cbm_program("SECOND", 0xc000, second);
    TapImage *tap = open(w);
    ASSERT_NE(tap, nullptr);

    // What the end address means depends on the encoding: for the CBM programs it is one past the
    // last byte, 0x0801 + 300, while the turbo file gives the last byte itself, 0x2000 + 499. The
    // data file reports the range of the tape buffer, not a load address.
    struct Expect {
        const char *name;
        uint8_t type, encoding;
        uint16_t start, end;
        std::vector<uint8_t> data;
    };
    std::vector<uint8_t> seq_decoded(3 * 191, 0); // whole blocks of 191 bytes
    std::copy(seq.begin(), seq.end(), seq_decoded.begin());
    const Expect files[] = {
        {"FIRST", 3, 1, 0x0801, static_cast<uint16_t>(0x0801 + 300), first},
        {"FAST", 1, 2, 0x2000, static_cast<uint16_t>(0x2000 + 499), turbo},
        {"LETTERS", 4, 1, 0x033c, 0x03fc, seq_decoded},
        {"SECOND", 3, 1, 0xc000, static_cast<uint16_t>(0xc000 + 40), second},
    };
    for (int n = 0; n < 4; n++) {
        const Expect &e = files[n];
        ASSERT_EQ(tap_select_next_file(tap, 0), 0) << e.name;
        EXPECT_EQ(tap->current_file_number, n);
        TapFileInfo *info = tap_current_file_info(tap);
        std::string name(reinterpret_cast<char *>(info->name), 16);
        // The name field is 16 characters and padded, so just the expected letters at its front
        // are compared.
        EXPECT_EQ(name.substr(0, strlen(e.name)), e.name);
        EXPECT_EQ(info->type, e.type) << e.name;
        EXPECT_EQ(info->encoding, e.encoding) << e.name;
        EXPECT_EQ(info->start_addr, e.start) << e.name;
        EXPECT_EQ(info->end_addr, e.end) << e.name;
        // Reading a file to its end must still leave the next pass able to find the file behind
        // it.
        EXPECT_EQ(read_all(tap), e.data) << e.name;
    }
    EXPECT_EQ(tap_select_next_file(tap, 0), -1);
    // Running off the end leaves no file selected, so the number goes back to -1 as well.
    EXPECT_EQ(tap->current_file_number, -1);

    // by number, and past the end with and without wrapping
    ASSERT_EQ(tap_select_file(tap, 3), 0);
    EXPECT_EQ(read_all(tap), second);
    EXPECT_EQ(tap_select_file(tap, 4), -1);
    // The failed selection above can't serve as a starting point, so the last file is chosen again
    // before the wrap is tried.
    ASSERT_EQ(tap_select_file(tap, 3), 0);
    ASSERT_EQ(tap_select_next_file(tap, 1), 0);
    EXPECT_EQ(tap->current_file_number, 0);
    EXPECT_EQ(read_all(tap), first);
    tap_close(tap);
}

TEST_F(Tap, SelectingPastTheLastOfTwoFiles)
{
    TapWriter w;
    w.cbm_program("ONE", 0x0801, bytes(20, 1));
    w.cbm_program("TWO", 0x0801, bytes(20, 2));
    TapImage *tap = open(w);
    ASSERT_NE(tap, nullptr);
    // Files are numbered from 0, so 1 is the second and last file here. It is selected without
    // having stepped through the tape first.
    EXPECT_EQ(tap_select_file(tap, 1), 0);
    EXPECT_EQ(tap_select_file(tap, 2), -1);
    tap_close(tap);
}

TEST_F(Tap, TapeImageInterfaceDescribesTheFiles)
{
    TapWriter w;
    w.cbm_program("GAME", 0x0801, bytes(10, 4));
    path = dir.file("i.tap");
    test::write_file(path, w.image());
    // From here on the TAP is used through the general tape interface, which picks the kind from
    // the file's contents or name and must report the same values as the tap_ calls.
    TapeImage *image = tape_image_new(path.c_str(), 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->kind, TAPE_TYPE_TAP);
    uint8_t header[17] = {0};
    tape_image_get_header(image, header);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(header), 12), "C64-TAPE-RAW");
    ASSERT_EQ(tape_image_seek_to_next_file(image, 0), 0);
    TapeFileRecord *rec = tape_image_get_current_file_record(image);
    EXPECT_EQ(rec->type, 3);
    EXPECT_EQ(rec->encoding, 1);
    EXPECT_EQ(rec->start_addr, 0x0801);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rec->name), 4), "GAME");
    uint8_t buf[32];
    // More is asked for than the file holds; the result is the number of bytes delivered, not the
    // 32 requested.
    EXPECT_EQ(tape_image_read(image, buf, 32), 10);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 10), bytes(10, 4));
    EXPECT_EQ(tape_image_seek_to_next_file(image, 0), -1);
    tape_image_free(image);
}

// The decoder's results on streams made to produce each one.
TEST_F(Tap, DecoderResultTable)
{
    // The level at which the decoder is entered: a single byte, a block with its repeat, one copy
    // of a block, or the data of a selected file.
    enum Call { BYTE, BLOCK, COPY, LOAD };
    struct Case {
        const char *what;
        Call call;
        int max_length;
        void (*make)(TapWriter &);
        int expected;
    };
    // Static so that the lambdas can use them without a capture. A lambda with a capture would not
    // convert to the plain function pointer in Case.
    static const std::vector<uint8_t> ten = bytes(10, 1);
    static const std::vector<uint8_t> forty = bytes(40, 2);
    const Case cases[] = {
        {"a byte cut short by the end", BYTE, 0, [](TapWriter &w) { w.pulse(tapetest::LONG); w.pulse(tapetest::MEDIUM); w.bit(1); }, -1},
        {"a bit pair of two short pulses", BYTE, 0, [](TapWriter &w) { w.cbm_byte(0x55, true); }, -2},
        {"a wrong parity pair", BYTE, 0, [](TapWriter &w) { w.cbm_byte(0x55, false, true); }, -2},
        {"an end-of-data marker", BYTE, 0, [](TapWriter &w) { w.end_marker(); w.pilot(4); }, -3},
        {"a block longer than allowed", BLOCK, 5, [](TapWriter &w) { w.pilot(40); w.cbm_block(ten); }, -4},
        {"31 bad bytes in a first copy", COPY, 255, [](TapWriter &w) {
             // 31 bad bytes are one more than the error list of 30 can hold, so the copy is given
             // up. The last row uses exactly 30 and must still be repaired.
             std::vector<int> bad;
             for (int i = 0; i < 31; i++) bad.push_back(i);
             w.pilot(40);
             w.cbm_copy(forty, true, bad);
         }, -5},
        {"a turbo checksum mismatch", LOAD, 0, [](TapWriter &w) { w.turbo_program("T", 0x1000, forty, 0x11); }, -5},
        {"the same byte bad in both copies", BLOCK, 255, [](TapWriter &w) { w.pilot(40); w.cbm_block(ten, {3}, {3}); }, -6},
        {"a clean first copy with a wrong checksum", BLOCK, 255, [](TapWriter &w) {
             // The two copies are written by hand so that both carry the same wrong checksum. The
             // bytes then agree with each other and no bad byte is recorded, which leaves the
             // checksum as the one thing that fails.
             w.pilot(40);
             w.cbm_copy(ten, true, {}, 0x99);
             w.pilot(79);
             w.cbm_copy(ten, false, {}, 0x99);
             w.pilot(40);
         }, -7},
        {"the end of the tape before a block", BLOCK, 255, [](TapWriter &w) { w.pilot(40); }, -1},
        {"up to 30 bad bytes repaired from the repeat", BLOCK, 255, [](TapWriter &w) {
             std::vector<int> bad;
             for (int i = 0; i < 30; i++) bad.push_back(i);
             w.pilot(40);
             w.cbm_block(forty, bad, {});
         }, 0},
    };
    for (const Case &c : cases) {
        TapWriter w;
        c.make(w);
        TapImage *tap = open(w);
        ASSERT_NE(tap, nullptr) << c.what;
        int result = 0;
        // 256 bytes cover the largest length in the table, 255.
        std::vector<uint8_t> buffer(256, 0);
        int length = c.max_length;
        switch (c.call) {
        case BYTE:
            result = tap_cbm_read_byte(tap);
            break;
        case BLOCK:
            result = tap_cbm_read_block(tap, buffer.data(), &length);
            break;
        case COPY: {
            // The error list has room for 30 positions, the limit that the 31-byte row goes past.
            int pass = 0, errors[30], error_count = -1;
            result = tap_cbm_read_block_copy(tap, buffer.data(), &length, &pass, errors, &error_count);
            break;
        }
        case LOAD:
            // File data can't be loaded until a header has been found, so the selection has to
            // succeed first; the checksum fails later, in the load.
            ASSERT_EQ(tap_select_next_file(tap, 0), 0) << c.what;
            result = tap_load_file_data(tap);
            break;
        }
        EXPECT_EQ(result, c.expected) << c.what;
        if (c.expected == 0) {
            // The 40 data bytes and the checksum byte that closes a CBM block, so a caller has to
            // leave the last byte out.
            EXPECT_EQ(length, 41) << c.what;
            std::vector<uint8_t> got(buffer.begin(), buffer.begin() + 40);
            EXPECT_EQ(got, forty) << c.what;
        }
        tap_close(tap);
    }
}

TEST_F(Tap, FailedDecodingFailsEveryReadUntilAnotherFile)
{
    TapWriter w;
    w.turbo_program("BAD", 0x1000, bytes(30, 1), 0x22);
    w.cbm_program("GOOD", 0x0801, bytes(30, 2));
    TapImage *tap = open(w);
    ASSERT_NE(tap, nullptr);
    uint8_t buf[64];
    // No file is selected yet, so the read takes the first one on the tape and fails on its
    // checksum. The second read must repeat the failure and not hand out data that was already
    // decoded.
    EXPECT_EQ(tap_read(tap, buf, sizeof buf), -1);
    EXPECT_EQ(tap_read(tap, buf, sizeof buf), -1);
    ASSERT_EQ(tap_select_next_file(tap, 0), 0);
    // Choosing another file clears the failure; the 30 bytes fit into the buffer and come in one
    // read.
    EXPECT_EQ(tap_read(tap, buf, sizeof buf), 30);
    tap_close(tap);
}

TEST_F(Tap, EndBeforeStartIsRefusedOnBothRoads)
{
    // a CBM header with end < start, and a turbo one
    TapWriter w;
    w.pilot(1200);
    w.cbm_block(TapWriter::header_block(3, 0x2000, 0x1000, "BACK"));
    w.pilot(400);
    // A proper data block follows the header, so the load fails because of the address range and
    // not for lack of data.
    w.cbm_block(bytes(10, 1));
    w.pilot(200);
    TapImage *tap = open(w);
    ASSERT_NE(tap, nullptr);
    // The header is accepted as a file; the reversed range is refused only when the data is
    // loaded.
    ASSERT_EQ(tap_select_next_file(tap, 0), 0);
    EXPECT_EQ(tap_load_file_data(tap), -1);
    tap_close(tap);

    TapWriter t;
    std::vector<uint8_t> h(193, 0x20);
    // Low byte first: start 0x2000, end 0x1000. The rest of the header stays filled with spaces.
    h[0] = 0x00, h[1] = 0x20, h[2] = 0x00, h[3] = 0x10;
    t.turbo_block(1, h, false);
    t.turbo_block(0, bytes(10, 1), true);
    t.pilot(100);
    tap = open(t);
    ASSERT_NE(tap, nullptr);
    ASSERT_EQ(tap_select_next_file(tap, 0), 0);
    // Confirms that the tape was recognised as turbo, so the second half really takes the other
    // road.
    EXPECT_EQ(tap_current_file_info(tap)->encoding, 2);
    EXPECT_EQ(tap_load_file_data(tap), -1);
    tap_close(tap);
}

TEST_F(Tap, GarbageAndSilentTapesEndTheHeaderSearch)
{
    struct Case {
        const char *what;
        uint8_t version;
        void (*make)(TapWriter &);
    };
    const Case cases[] = {
        {"zero pulses", 1, [](TapWriter &w) { for (int i = 0; i < 4000; i++) w.long_gap(0); }},
        {"version-0 zero bytes", 0, [](TapWriter &w) { w.pulses.assign(20000, 0); }},
        {"noise", 1, [](TapWriter &w) {
             uint32_t x = 1;
             for (int i = 0; i < 60000; i++) {
                 // A fixed seed and 32-bit wraparound give the same noise on every run. The first
                 // step leaves 65 in the top byte, which becomes pulse 66. Adding 1 keeps zero
                 // out, so no long gaps appear.
                 x = x * 1103515245u + 12345u;
                 w.pulse(static_cast<uint8_t>(1 + (x >> 24) % 120));
             }
         }},
        {"a pilot without a header", 1, [](TapWriter &w) { w.pilot(5000); }},
        {"pilots and broken headers", 1, [](TapWriter &w) {
             // The search is led on five times by a pilot long enough to look promising, then a
             // broken byte. It has to resume behind the damage and still come to an end.
             for (int k = 0; k < 5; k++) {
                 w.pilot(1100);
                 w.cbm_byte(0x89, true);
                 w.pulse(tapetest::LONG);
             }
         }},
    };
    for (const Case &c : cases) {
        TapWriter w;
        w.version = c.version;
        c.make(w);
        TapImage *tap = open(w);
        ASSERT_NE(tap, nullptr) << c.what;
        // Wrapping is switched on, which makes this the harder case: with no header anywhere, the
        // search must notice that it has been round and stop.
        EXPECT_EQ(tap_select_next_file(tap, 1), -1) << c.what;
        EXPECT_EQ(tap_find_next_header(tap), -1) << c.what;
        tap_close(tap);
    }
}

TEST_F(Tap, C16TapeNeverReportsTurboAndEndsBlocksAtTheirLength)
{
    TapWriter w;
    w.system = 2;
    // The turbo file comes first on the tape, so the first file reported being SLOW shows that it
    // was passed over and not merely sorted behind.
    w.turbo_program("FAST", 0x2000, bytes(50, 3));
    w.cbm_program("SLOW", 0x1001, bytes(20, 6));
    TapImage *tap = open(w);
    ASSERT_NE(tap, nullptr);
    ASSERT_EQ(tap_select_next_file(tap, 0), 0);
    EXPECT_EQ(tap_current_file_info(tap)->encoding, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tap_current_file_info(tap)->name), 4), "SLOW");
    tap_close(tap);

    // a block stops at the length asked for, without its end marker
    TapWriter b;
    b.system = 2;
    b.pilot(40);
    b.cbm_copy(bytes(20, 1), true);
    tap = open(b);
    ASSERT_NE(tap, nullptr);
    int pass = 0, errors[30], count = -1;
    // Five of the 20 bytes are asked for. On this system the length is met without an error,
    // whereas the table above expects -4 for a block longer than allowed.
    int length = 5;
    uint8_t buf[32];
    EXPECT_EQ(tap_cbm_read_block_copy(tap, buf, &length, &pass, errors, &count), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), bytes(5, 1));
    tap_close(tap);
}

} // namespace
