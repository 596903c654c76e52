// The host-directory drive through the serial device table: the error
// channel, the exact LOAD"$" bytes, LOAD and SAVE raw and as P00, the
// commands, tape images served as their first program, and the
// confinement of every name and command to its folder.

#include "serial/fsdevice.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/charset.h"
#include "core/resources.h"
#include "serial/fsdrive.h"
#include "serial/serial.h"
#include "tests/support/testsupport.h"

namespace {

// Plays the bus traffic of LOAD, SAVE, OPEN and the command channel against unit 8, then checks
// the bytes, statuses and error codes that come back and the host folder itself. open_named,
// read_channel, write_channel and close_channel wrap the fsdrive calls, and load, save and command
// are built from them. Statuses reach a test through collect, which stores them in the shared
// last_status. open_named clears it, and read_channel clears it before each byte, so check it
// right after the call it belongs to. Error messages are separate: they wait on channel 15.
int last_status;
// Bits are gathered, not overwritten, so a failure on one byte of a name is still seen after later
// bytes went through.
void collect(uint8_t status) { last_status |= status; }

std::string cwd_now()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Every name, kind and content below path, in order.
std::string tree_digest(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *e = readdir(dir)) {
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) {
                names.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    // readdir gives no fixed order, so the names are sorted to make two digests of an unchanged
    // tree equal.
    std::sort(names.begin(), names.end());
    std::string digest;
    for (const std::string &name : names) {
        std::string full = path + "/" + name;
        struct stat st;
        // lstat reports a link as a link, so the walk never leaves the tree through one. Links and
        // FIFOs count by name and mode alone; opening a FIFO to read it could block.
        lstat(full.c_str(), &st);
        digest += name + ":" + std::to_string(st.st_mode) + "{";
        if (S_ISDIR(st.st_mode)) {
            digest += tree_digest(full);
        } else if (S_ISREG(st.st_mode)) {
            digest += test::read_file(full);
        }
        digest += "}";
    }
    return digest;
}

// A T64 archive holding the programs (start address, data) in order.
std::string t64_image(const std::vector<std::pair<uint16_t, std::string>> &programs)
{
    auto le16 = [](std::string &out, size_t at, unsigned int v) {
        out[at] = static_cast<char>(v & 0xff);
        out[at + 1] = static_cast<char>((v >> 8) & 0xff);
    };
    size_t entries = programs.size();
    // The header takes 64 bytes and each entry record 32. They are laid out first, so program data
    // can be appended behind them at offsets that are then final.
    std::string image(64 + 32 * entries, '\0');
    memcpy(image.data(), "C64 tape image file", 19);
    le16(image, 32, 0x0101);
    le16(image, 34, static_cast<unsigned int>(entries));
    le16(image, 36, static_cast<unsigned int>(entries));
    memcpy(image.data() + 40, "TESTTAPE                ", 24);
    for (size_t i = 0; i < entries; i++) {
        size_t rec = 64 + 32 * i;
        unsigned int start = programs[i].first;
        image[rec] = 1;                       // normal entry
        image[rec + 1] = static_cast<char>(0x82); // PRG
        le16(image, rec + 2, start);
        // The end address is one past the last byte: 15 bytes from 0x0801 give 0x0810.
        le16(image, rec + 4, start + static_cast<unsigned int>(programs[i].second.size()));
        // The data goes to the current end of the image, so the offset must be taken before the
        // append. With two entries and a first program of 15 bytes the offsets are 128 and 143.
        unsigned int offset = static_cast<unsigned int>(image.size());
        le16(image, rec + 8, offset & 0xffff);
        le16(image, rec + 10, offset >> 16);
        std::string name = "PROGRAM" + std::to_string(i);
        name.resize(16, ' ');
        memcpy(image.data() + rec + 16, name.data(), 16);
        image += programs[i].second;
    }
    return image;
}

// Gives each test a fresh base folder with the drive's folder root inside it, so that files placed
// in base beside root count as outside the drive.
class Fsdevice : public ::testing::Test {
protected:
    test::TempDir base;
    std::string root;
    std::unique_ptr<test::ScopedCwd> in_base;

    void SetUp() override
    {
        root = base.file("root");
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        // The folder setting below is the relative name root, which is resolved from the working
        // folder, so base must be entered before.
        in_base = std::make_unique<test::ScopedCwd>(base.path());
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(fsdevice_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        fsdevice_init();
        serial_device_table_init();
        fsdrive_init();
        ASSERT_EQ(resources_set_string("FSDevice8Dir", "root"), 0);
        ASSERT_EQ(fsdevice_attach(8, "FS Drive"), 0);
    }
    void TearDown() override
    {
        serial_shutdown();
        fsdevice_shutdown();
        resources_shutdown();
        fsdevice_resources_shutdown();
        in_base.reset();
    }

    static void open_named(unsigned int channel, const std::string &name)
    {
        last_status = 0;
        // 0x28 is LISTEN for unit 8 and 0xf0 the OPEN secondary address. The name travels byte by
        // byte, so it may hold zeros, and it is complete at unlisten, where a refusal is still
        // collected.
        fsdrive_open(0x28, 0xf0 | channel, collect);
        for (char c : name) {
            fsdrive_write(0x28, 0xf0 | channel, static_cast<uint8_t>(c), collect);
        }
        fsdrive_unlisten(0x28, 0xf0 | channel, collect);
    }

    // Bytes up to and with the one that carries EOI (at most limit).
    static std::string read_channel(unsigned int channel, size_t limit = 100000)
    {
        fsdrive_listentalk(0x48, 0x60 | channel, nullptr);
        std::string data;
        while (data.size() < limit) {
            // Clearing for each byte leaves last_status with the status of the last byte read. A
            // byte is kept whatever its status, so a failing read returns one byte and not an
            // empty string; stopping at the limit leaves 0.
            last_status = 0;
            data.push_back(static_cast<char>(fsdrive_read(0x48, 0x60 | channel, collect)));
            if (last_status != 0) {
                break;
            }
        }
        return data;
    }

    static void write_channel(unsigned int channel, const std::string &data)
    {
        fsdrive_listentalk(0x28, 0x60 | channel, nullptr);
        for (char c : data) {
            fsdrive_write(0x28, 0x60 | channel, static_cast<uint8_t>(c), collect);
        }
        fsdrive_unlisten(0x28, 0x60 | channel, nullptr);
    }

    static void close_channel(unsigned int channel) { fsdrive_close(0x28, 0xe0 | channel, nullptr); }

    static std::string error_text() { return read_channel(15); }
    static int command(const std::string &text)
    {
        open_named(15, text);
        // The code is taken before the message is read, since reading resets the channel to 00,
        // OK. The read is still wanted, so that no old message is left for a later check of the
        // error channel.
        int code = fsdevice_get_last_error(8);
        error_text();
        close_channel(15);
        return code;
    }

    static std::string load(const std::string &name)
    {
        open_named(0, name);
        // A refused open gives the text <error>. Closing passes no callback, so after load
        // last_status still tells how the last read ended.
        std::string data = last_status ? std::string("<error>") : read_channel(0);
        close_channel(0);
        return data;
    }

    static int save(const std::string &name, const std::string &data)
    {
        open_named(1, name);
        if (last_status != 0) {
            // The message stays unread after a refused save, unlike after command, so a test that
            // wants a clean error channel reads it itself. A result of 0 means that the open was
            // accepted.
            int code = fsdevice_get_last_error(8);
            close_channel(1);
            return code;
        }
        write_channel(1, data);
        close_channel(1);
        return 0;
    }
};

TEST_F(Fsdevice, ErrorChannelGivesTheBannerAfterAttachThenOk)
{
    EXPECT_EQ(error_text(), "73,NUBO FS DRIVER V2.0,00,00\r");
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    EXPECT_EQ(error_text(), "00, OK,00,00\r");
}

TEST_F(Fsdevice, DirectoryListingBytesAreExact)
{
    test::write_file(root + "/MYPRGRM1.P00", std::string("C64File\0MY PROGRAM-1\0\0\0\0\0\0", 26) + "0123456789");
    test::write_file(root + "/NOTES.S00", std::string("C64File\0NOTES\0\0\0\0\0\0\0\0\0\0\0\0\0", 26) + "abcde");
    // 300 bytes are more than one block and less than two, so the listing must round up to 2.
    test::write_file(root + "/hello", std::string(300, 'x'));
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    // The FIFO has no line in the expected listing, being neither a file nor a folder.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);

    std::string expected;
    // 0x0401 is the load address, 0x0101 a nonzero line link and 0 the line number; 0x12 turns
    // reverse on. With 16 name columns, seven further characters and a zero, the line takes 8 + 16
    // + 7 + 1 = 32 bytes.
    expected += std::string("\x01\x04\x01\x01\x00\x00\x12\"", 8) + "ROOT" + std::string(12, ' ') + "\" NUBO " +
                std::string(1, '\0');
    // Each entry carries its size in blocks as the line number. The order is that of the host
    // names' bytes, where MYPRGRM1.P00 and NOTES.S00 come before hello and sub.
    expected += std::string("\x01\x01\x01\x00", 4) + "   \"MY PROGRAM-1\"     PRG  " + std::string(1, '\0');
    expected += std::string("\x01\x01\x01\x00", 4) + "   \"NOTES\"            SEQ  " + std::string(1, '\0');
    expected += std::string("\x01\x01\x02\x00", 4) + "   \"HELLO\"            PRG  " + std::string(1, '\0');
    expected += std::string("\x01\x01\x00\x00", 4) + "   \"SUB\"              DIR  " + std::string(1, '\0');
    // The last line number, the free blocks, is 0 here; the final three zeros end the line and
    // then the program.
    expected += std::string("\x01\x01\x00\x00", 4) + "BLOCKS FREE." + std::string(13, ' ') + std::string(3, '\0');
    ASSERT_EQ(expected.size(), 6u * 32u);

    open_named(0, "$");
    ASSERT_EQ(last_status, 0);
    std::string listing = read_channel(0);
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    EXPECT_EQ(listing, expected);
    // after the end: $C7 with EOI
    std::string more = read_channel(0, 1);
    EXPECT_EQ(more, "\xc7");
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    close_channel(0);
}

TEST_F(Fsdevice, ListingPatternAndLongHeaderName)
{
    test::write_file(root + "/a", "1");
    test::write_file(root + "/ab", "1");
    std::string long_name = "a-very-long-folder-name-indeed";
    ASSERT_EQ(mkdir((root + "/" + long_name).c_str(), 0755), 0);
    test::write_file(root + "/" + long_name + "/abc", "1");
    open_named(0, "$:A*");
    std::string listing = read_channel(0);
    close_channel(0);
    // The star must stand for at least one character here: AB is listed and A is not.
    EXPECT_NE(listing.find("\"AB\""), std::string::npos);
    EXPECT_EQ(listing.find("\"A\""), std::string::npos);
    EXPECT_NE(listing.find("\"A-VERY-LONG-FOLDER-NAME-INDEED\""), std::string::npos);

    open_named(0, "$:" + long_name + "/A*");
    listing = read_channel(0);
    close_channel(0);
    std::string shown = long_name;
    // The listing is PETSCII, so the expected folder name is converted. It starts after the 8
    // opening bytes, and 7 more characters cover the quote and NUBO with its spaces.
    charset_convert_string(shown.data(), CHARSET_ASCII_TO_PETSCII);
    EXPECT_EQ(listing.substr(8, shown.size() + 7), shown + "\" NUBO ");
    EXPECT_NE(listing.find("\"ABC\""), std::string::npos);

    open_named(2, "$");
    EXPECT_EQ(last_status, SERIAL_ST_TIMEOUT);
    EXPECT_EQ(error_text(), "60,WRITE FILE OPEN,00,00\r");
}

TEST_F(Fsdevice, SaveAndLoadAsP00AndRaw)
{
    std::string program("\x01\x08hello world", 13);
    // P00 is used without being asked for, so this also pins the default of FSDevice8SaveP00.
    ASSERT_EQ(save("MY PROGRAM-1", program), 0);
    std::string stored = test::read_file(root + "/MYPRGRM1.P00");
    EXPECT_EQ(stored.substr(0, 20), std::string("C64File\0MY PROGRAM-1", 20));
    EXPECT_EQ(stored.substr(26), program);
    std::string loaded = load("MY PROGRAM-1");
    EXPECT_EQ(loaded, program);
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    // the byte after the end
    open_named(0, "MY PROGRAM-1");
    read_channel(0);
    EXPECT_EQ(read_channel(0, 1), "\xc7");
    close_channel(0);

    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0);
    ASSERT_EQ(save("RAWFILE", "abc"), 0);
    EXPECT_EQ(test::read_file(root + "/rawfile"), "abc");
    EXPECT_EQ(load("RAWFILE"), "abc");
    EXPECT_EQ(load("RAW*"), "abc");
    test::write_file(root + "/GAME.PRG", "xyz");
    EXPECT_EQ(load("GAME"), "xyz");

    // Hiding covers raw files such as rawfile, which loaded a moment ago and must now be reported
    // missing.
    ASSERT_EQ(resources_set_int("FSDevice8HideCBMFiles", 1), 0);
    EXPECT_EQ(load("RAWFILE"), "<error>");
    EXPECT_EQ(error_text(), "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(resources_set_int("FSDevice8ConvertP00", 0), 0);
    // With ConvertP00 off the setting is refused, though the same value was accepted while it was
    // on.
    EXPECT_EQ(resources_set_int("FSDevice8HideCBMFiles", 1), -1);
}

TEST_F(Fsdevice, AppendRenameAndScratch)
{
    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0);
    ASSERT_EQ(save("LOG", "ab"), 0);
    open_named(2, "LOG,S,A");
    ASSERT_EQ(last_status, 0);
    write_channel(2, "cd");
    close_channel(2);
    EXPECT_EQ(test::read_file(root + "/log"), "abcd");
    EXPECT_EQ(command("R:NEW=LOG"), 0);
    EXPECT_EQ(test::read_file(root + "/new"), "abcd");
    ASSERT_EQ(save("OTHER", "x"), 0);
    EXPECT_EQ(command("R:NEW=OTHER"), 63);
    EXPECT_EQ(command("R:=OTHER"), 30);
    // 1 is the code of FILES SCRATCHED, not an error; the second try finds nothing and gives 62.
    EXPECT_EQ(command("S:NEW"), 1);
    EXPECT_FALSE(test::path_exists(root + "/new"));
    EXPECT_EQ(command("S:NEW"), 62);
    EXPECT_EQ(command("S:"), 30);
    EXPECT_EQ(command("UI"), 73);
    EXPECT_EQ(command("I0:"), 0);
    EXPECT_EQ(command("XYZ"), 30);
}

TEST_F(Fsdevice, ACommandAnswersForItselfNotWithAnOlderError)
{
    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0);
    test::write_file(root + "/gone", "x");
    error_text(); // the banner
    open_named(0, "MISSING");
    EXPECT_EQ(last_status, SERIAL_ST_TIMEOUT);
    close_channel(0);
    // Asking for the code does not consume the message, so the 62 is still pending when the next
    // command arrives.
    EXPECT_EQ(fsdevice_get_last_error(8), 62); // unread
    open_named(15, "S:GONE");
    EXPECT_EQ(error_text(), "01,FILES SCRATCHED,01,00\r");
    EXPECT_EQ(error_text(), "00, OK,00,00\r");
    close_channel(15);
    EXPECT_FALSE(test::path_exists(root + "/gone"));
    // the same after a refused save
    ASSERT_EQ(save("KEPT", "1"), 0);
    // save leaves the 63 unread, which sets up the case: the next command must answer with its own
    // 30.
    EXPECT_EQ(save("KEPT", "2"), 63);
    open_named(15, "XYZ");
    EXPECT_EQ(error_text(), "30,SYNTAX ERROR,00,00\r");
    close_channel(15);
}

// Host names made from CBM names: no control byte ever reaches the host
// (CR and the other control codes, and the DEL that PETSCII $5F would give,
// become '.'), so two CBM names can share one host name, and a save then
// answers 63 instead of replacing the other file, unless the name asks
// for the replace with "@:" or "@0:".
TEST_F(Fsdevice, HostNamesHoldNoControlBytesAndASaveReplacesOnlyWhenAsked)
{
    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0);
    ASSERT_EQ(resources_set_int("FSDevice8ConvertP00", 0), 0);
    struct Case {
        std::string cbm;  // PETSCII as sent
        std::string host; // the host file it makes
    };
    // Control codes from both halves of the table become dots, as 0x0d and 0x8d show. 0x7f turns
    // into an underscore, so the bytes 0x0a, 0x7f and 0x1f make "._." on the host.
    const Case cases[] = {
        {"A\rB", "a.b"},
        {std::string("X\x05Y"), "x.y"},
        {std::string("C\x5f"), "c."},
        {std::string("\x0a\x7f\x1f"), "._."},
        {std::string("D\x8d"), "d."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        ASSERT_EQ(save(c.cbm, "first " + c.host), 0);
        EXPECT_EQ(test::read_file(root + "/" + c.host), "first " + c.host);
        EXPECT_EQ(load(c.cbm), "first " + c.host);
    }
    // another CBM name of the same host name: refused, the file stays
    EXPECT_EQ(save(std::string("X\x06Y"), "second"), 63);
    // X and Y with 0x05 or with 0x06 between them both make x.y, so the second save collides with
    // the first.
    EXPECT_EQ(error_text(), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(test::read_file(root + "/x.y"), "first x.y");
    EXPECT_EQ(save("A\rB,S,W", "second"), 63);
    error_text();
    EXPECT_EQ(test::read_file(root + "/a.b"), "first a.b");
    // asked for, the replace happens
    EXPECT_EQ(save(std::string("@:X\x06Y"), "third"), 0);
    EXPECT_EQ(test::read_file(root + "/x.y"), "third");
    EXPECT_EQ(save("@0:A\rB", "fourth"), 0);
    EXPECT_EQ(test::read_file(root + "/a.b"), "fourth");
    EXPECT_EQ(save("@:NEW", "fifth"), 0) << "a replace of nothing makes the file";
    EXPECT_EQ(test::read_file(root + "/new"), "fifth");
    // folders too
    EXPECT_EQ(command("MD:E\rF"), 0);
    EXPECT_TRUE(test::path_exists(root + "/e.f"));
    // nothing in the folder holds a control byte
    DIR *d = opendir(root.c_str());
    ASSERT_NE(d, nullptr);
    int names = 0;
    while (dirent *e = readdir(d)) {
        for (const char *p = e->d_name; *p; p++) {
            EXPECT_FALSE(static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f) << e->d_name;
        }
        names++;
    }
    closedir(d);
    // Two entries are "." and "..", the seven others a.b, x.y, c., ._., d., new and e.f, so the
    // replaces left no extra file behind.
    EXPECT_EQ(names, 2 + 7);
}

// The host files of raw saves are plain files under plain names for the
// peers: cbmconvert puts them on a D64 by their host names, cc1541 lists
// exactly those names, and cbmconvert gives the bytes back.
TEST_F(Fsdevice, RawSavesAreReadByCbmconvertAndCc1541)
{
    if (!test::program_on_path("cbmconvert") || !test::program_on_path("cc1541")) {
        GTEST_SKIP() << "cbmconvert or cc1541 is not installed";
    }
    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0);
    const std::pair<std::string, std::string> saves[] = {
        {"A\rB", "a.b"}, {"X\x05Y", "x.y"}, {"C\x5f", "c."}, {"PLAIN", "plain"}};
    std::vector<std::string> argv = {"cbmconvert", "-v0", "-D4", base.file("peer.d64"), "-n"};
    for (const auto &[cbm, host] : saves) {
        ASSERT_EQ(save(cbm, "data of " + host), 0) << host;
        argv.push_back(root + "/" + host);
    }
    auto convert = test::run_program(argv);
    ASSERT_EQ(convert.status, 0) << convert.out << convert.err;
    auto list = test::run_program({"cc1541", base.file("peer.d64")});
    ASSERT_EQ(list.status, 0) << list.out << list.err;
    for (const auto &[cbm, host] : saves) {
        EXPECT_NE(list.out.find("\"" + host + "\""), std::string::npos) << host << " in\n" << list.out;
    }
    std::string out = base.file("out");
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    {
        // cbmconvert extracts into the working folder, so it is switched for this block alone, and
        // the extracted files stay apart from the saved ones.
        test::ScopedCwd in_out(out);
        auto extract = test::run_program({"cbmconvert", "-v0", "-N", "-d", base.file("peer.d64")});
        ASSERT_EQ(extract.status, 0) << extract.out << extract.err;
    }
    for (const auto &[cbm, host] : saves) {
        EXPECT_EQ(test::read_file(out + "/" + host + ".prg"), "data of " + host) << host;
    }
}

TEST_F(Fsdevice, FoldersChangeOnlyTheUnitsSubfolder)
{
    std::string cwd = cwd_now();
    // unshifted PETSCII letters are the host's lower case
    EXPECT_EQ(command("MD:GAMES"), 0);
    EXPECT_EQ(command("MD:GAMES"), 63);
    EXPECT_EQ(command("MD:NONE/X"), 62);
    test::write_file(root + "/games/ship", "s");
    ASSERT_EQ(mkdir((root + "/Tools").c_str(), 0755), 0);
    EXPECT_EQ(command("CD:TOOLS"), 0); // no exact match: any case
    EXPECT_EQ(fsdevice_get_current_dir(8), std::string("Tools"));
    // CD followed by 0x5f, the PETSCII left arrow, goes up one folder; at the top it answers 62
    // instead of leaving root.
    EXPECT_EQ(command("CD\x5f"), 0);
    EXPECT_EQ(command("CD:GAMES"), 0);
    EXPECT_EQ(fsdevice_get_current_dir(8), std::string("games"));
    EXPECT_EQ(cwd_now(), cwd);
    EXPECT_EQ(load("SHIP"), "s");
    EXPECT_EQ(command("CD\x5f"), 0);
    EXPECT_EQ(fsdevice_get_current_dir(8), std::string(""));
    EXPECT_EQ(command("CD\x5f"), 62);
    EXPECT_EQ(command("/:GAMES"), 0);
    EXPECT_EQ(fsdevice_get_current_dir(8), std::string("games"));
    EXPECT_EQ(command("CD\x5f"), 0);
    EXPECT_EQ(command("/:"), 30);
    // With two more fields after the name, the slash command makes a folder instead of entering
    // one. A middle field of two bytes instead of four is a syntax error.
    EXPECT_EQ(command("/:PART,ABCD,C"), 0);
    EXPECT_TRUE(test::path_exists(root + "/part"));
    EXPECT_EQ(command("/:PART2,AB,C"), 30);
    // games still holds ship, so it cannot be removed; the empty part can.
    EXPECT_EQ(command("RD:GAMES"), 80);
    EXPECT_EQ(command("RD:PART"), 0);
    EXPECT_FALSE(test::path_exists(root + "/part"));
    EXPECT_EQ(command("RD:GAMES/SHIP"), 62); // a file is never removed by RD
    EXPECT_TRUE(test::path_exists(root + "/games/ship"));
    EXPECT_EQ(cwd_now(), cwd);
}

TEST_F(Fsdevice, MemoryReadTakesMissingBytesAsZero)
{
    // The three bytes after M-R are address low, address high and count. The string needs its
    // explicit length because it holds zeros.
    open_named(15, std::string("M-R\x00\x00\x02", 6));
    EXPECT_EQ(read_channel(15), std::string(2, '\0'));
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    close_channel(15);
    open_named(15, "M-R");
    EXPECT_EQ(read_channel(15).size(), 128u); // count 0: 128 bytes
    close_channel(15);
    open_named(15, std::string("M-R\x00\x00\x3a", 6)); // ':' reads as 0 too
    EXPECT_EQ(read_channel(15).size(), 128u);
    close_channel(15);
}

TEST_F(Fsdevice, EveryEscapeIsRefusedAndLeavesTheOutsideAlone)
{
    std::string outside = base.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    test::write_file(outside + "/secret", "sentinel");
    ASSERT_EQ(mkdir((outside + "/empty").c_str(), 0755), 0);
    // The links lead outside to a folder and to a file, by relative and absolute targets; a check
    // of the names alone would let them through.
    ASSERT_EQ(symlink("../outside", (root + "/out").c_str()), 0);
    ASSERT_EQ(symlink("../outside/secret", (root + "/outfile").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (root + "/abs").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
    std::string before = tree_digest(outside);
    ASSERT_EQ(resources_set_int("FSDevice8SaveP00", 0), 0); // raw writes are the ones that could harm
    std::string cwd = cwd_now();

    // names as the program sends them: PETSCII, where unshifted letters are
    // the host's lower case
    const std::string names[] = {"../outside/secret", "/tmp/x", outside + "/secret", "out/secret", "outfile",
                                 "..", "a/b", std::string("se\0cret", 7), "fifo"};
    for (const std::string &name : names) {
        std::string petscii = name;
        charset_convert_string(petscii.data(), CHARSET_ASCII_TO_PETSCII);
        // Channel 0 reads, while channel 2 with ,S,W and ,S,A tries to write and append, which
        // could create or change a file outside.
        for (const std::string &how : {std::string(""), std::string(",S,W"), std::string(",S,A")}) {
            unsigned int channel = how.empty() ? 0 : 2;
            open_named(channel, petscii + how);
            EXPECT_EQ(last_status, SERIAL_ST_TIMEOUT) << name << how;
            int code = fsdevice_get_last_error(8);
            // The names are refused for different reasons, so three codes are accepted; 0 would
            // mean that the drive saw no error.
            EXPECT_TRUE(code == 33 || code == 62 || code == 63) << name << how << " gave " << code;
            close_channel(channel);
            error_text();
        }
        EXPECT_EQ(save(petscii, "overwritten") != 0, true) << name;
        error_text();
        // entries inside the folder may be renamed, scratched and made;
        // the rest must not get anywhere
        bool escapes = name.find('/') != std::string::npos || name == ".." || name.find('\0') != std::string::npos;
        // None of these names is a folder inside root, so CD must fail for each, also for those
        // that skip the commands below.
        EXPECT_NE(command("CD:" + petscii), 0) << name;
        for (const char *cmd : {"R:X=", "R:", "S:", "MD:", "RD:", "/:"}) {
            // outfile and fifo are entries of root itself, so commands that act on the entry are
            // no escape and are left out.
            if (!escapes) {
                break;
            }
            int code = command(cmd + petscii);
            EXPECT_NE(code, 0) << cmd << " " << name;
        }
        open_named(0, "$:" + petscii + "/*");
        EXPECT_EQ(last_status, SERIAL_ST_TIMEOUT) << "$ " << name;
        close_channel(0);
        error_text();
    }
    EXPECT_EQ(tree_digest(outside), before);
    EXPECT_EQ(cwd_now(), cwd);
    EXPECT_EQ(fsdevice_get_current_dir(8), std::string(""));

    // a link that stays inside reads; the listing skips the FIFO and the
    // links that lead out
    test::write_file(root + "/real", "inside");
    ASSERT_EQ(symlink("real", (root + "/alias").c_str()), 0);
    EXPECT_EQ(load("ALIAS"), "inside");
    open_named(0, "$");
    std::string listing = read_channel(0);
    close_channel(0);
    EXPECT_EQ(listing.find("FIFO"), std::string::npos);
    // Without a closing quote the search covers both OUT and OUTFILE.
    EXPECT_EQ(listing.find("\"OUT"), std::string::npos);
    EXPECT_EQ(listing.find("\"ABS\""), std::string::npos);
    EXPECT_NE(listing.find("\"REAL\""), std::string::npos);
}

TEST_F(Fsdevice, AnEmptyFolderSettingIsTheFactoryFolderNeverTheRoot)
{
    test::write_file(base.file("here"), "cwd file");
    ASSERT_EQ(resources_set_string("FSDevice8Dir", ""), 0);
    // The file lies in base, the working folder, so the empty setting resolves to it. Joined as
    // plain text, an empty folder, a slash and the next name would give a path from the host's
    // root.
    EXPECT_EQ(load("HERE"), "cwd file");
    EXPECT_EQ(load("ETC/PASSWD"), "<error>");
}

TEST_F(Fsdevice, ATapeImageLoadsAsItsFirstProgram)
{
    const std::string first("\x0b\x08\x0a\x00\x9e\x32\x30\x36\x31\x00\x00\x00\xa9\x00\x60", 15);
    test::write_file(root + "/game.t64", t64_image({{0x0801, first}, {0xc000, "second program"}}));
    // A T64 entry keeps its start address apart from the data, so the drive puts 0x0801 in front,
    // low byte first: 2 + 15 = 17 bytes. The second program is not served.
    EXPECT_EQ(load("GAME.T64"), std::string("\x01\x08", 2) + first);
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    EXPECT_EQ(error_text(), "00, OK,00,00\r");

    // past the end: $C7 with EOI; the channel closes cleanly and opens again
    open_named(0, "GAME.T64");
    ASSERT_EQ(last_status, 0);
    EXPECT_EQ(read_channel(0).size(), 2 + first.size());
    EXPECT_EQ(read_channel(0, 1), "\xc7");
    EXPECT_EQ(last_status, SERIAL_ST_EOI);
    last_status = 0;
    close_channel(0);
    EXPECT_EQ(load("GAME.T64"), std::string("\x01\x08", 2) + first);

    // the host name in another case is found as every other name is
    test::write_file(root + "/Other.T64", t64_image({{0x1c01, "in any case"}}));
    EXPECT_EQ(load("OTHER.T64"), std::string("\x01\x1c", 2) + "in any case");

    // a file that only looks like a tape by its name is read raw
    test::write_file(root + "/plain.t64", "C64 but no tape");
    EXPECT_EQ(load("PLAIN.T64"), "C64 but no tape");
}

TEST_F(Fsdevice, ATapeImageOutsideTheFolderIsNeverServed)
{
    std::string outside = base.file("outside");
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    const std::string image = t64_image({{0x0801, "secret program"}});
    test::write_file(outside + "/tape.t64", image);
    // The inner tape has the same name but other content and another start address, so a mix-up of
    // the two would show.
    test::write_file(root + "/tape.t64", t64_image({{0x1c01, "inside"}}));
    ASSERT_EQ(symlink("../outside/tape.t64", (root + "/outtape.t64").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/tape.t64").c_str(), (root + "/abstape.t64").c_str()), 0);
    ASSERT_EQ(symlink("tape.t64", (root + "/alias.t64").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/fifo.t64").c_str(), 0644), 0);

    const std::string refused[] = {"../outside/tape.t64", outside + "/tape.t64", "outtape.t64", "abstape.t64",
                                   "fifo.t64"};
    for (const std::string &name : refused) {
        std::string petscii = name;
        charset_convert_string(petscii.data(), CHARSET_ASCII_TO_PETSCII);
        open_named(0, petscii);
        EXPECT_EQ(last_status, SERIAL_ST_TIMEOUT) << name;
        int code = fsdevice_get_last_error(8);
        EXPECT_TRUE(code == 33 || code == 62) << name << " gave " << code;
        // The channel is read even after the refusal, to see that it hands out nothing of the
        // outside image.
        std::string data = read_channel(0);
        EXPECT_EQ(data.find("secret"), std::string::npos) << name;
        close_channel(0);
        error_text();
    }
    // a link that stays inside the folder is served like the file itself
    EXPECT_EQ(load("ALIAS.T64"), std::string("\x01\x1c", 2) + "inside");
    EXPECT_EQ(test::read_file(outside + "/tape.t64"), image);
}

} // namespace
