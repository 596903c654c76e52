// I/O1 and I/O2: dispatch order, answers, collisions and their detaches,
// the emulator identification.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/log.h"
#include "core/resources.h"
#include "expansion/acia.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/digimax.h"
#include "expansion/georam.h"
#include "expansion/mmc64.h"
#include "expansion/ramcart.h"
#include "expansion/reu.h"
#include "expansion/tfe.h"
#include "machine/c128io.h"
#include "sound/sid/sid.h"
#include "tests/expansion/fakepcap.h"
#include "tests/support/testsupport.h"
#include "video/vicii.h"

namespace {

// One recorded call of a cartridge hook. Stored bytes run from 0 to 255, so -1 can mark a read
// without being mistaken for a store of 0.
struct Access {
    std::string handler;
    uint16_t address;
    int value; // -1 for a read
    bool operator==(const Access &o) const
    {
        return handler == o.handler && address == o.address && value == o.value;
    }
};

// Lets gtest print the recorded calls when a comparison fails. The address comes out in hex but
// the value in decimal, as std::to_string ignores the stream's base: $99 stored to $DE01 prints as
// cartridge_io1_store(de01, 153).
std::ostream &operator<<(std::ostream &os, const Access &a)
{
    return os << a.handler << "(" << std::hex << a.address << (a.value >= 0 ? ", " + std::to_string(a.value) : "")
              << ")";
}

// Calls in the order they came in. Tests compare the whole vector, so a call too many fails just
// like a missing one; it has to be cleared before a second stage is compared.
std::vector<Access> accesses;
// Devices that drive the bus: handler -> (id, byte).
std::map<std::string, std::pair<int, uint8_t>> answering;

// A handler shows that it drives the bus by setting io_read_source, not by its return value.
// Without an entry in `answering` the call is still recorded, but the 0 comes back with no id, as
// from a cartridge that was asked and stayed silent.
uint8_t hook_read(const char *handler, uint16_t address)
{
    accesses.push_back({handler, address, -1});
    auto it = answering.find(handler);
    if (it == answering.end()) {
        return 0;
    }
    io_read_source = it->second.first;
    return it->second.second;
}

void hook_store(const char *handler, uint16_t address, uint8_t value)
{
    accesses.push_back({handler, address, value});
}

// A cartridge whose I/O handlers are the recording hooks, plugged in under
// any type code.
uint8_t cart_io1_read(uint16_t address) { return hook_read("cartridge_io1_read", address); }
void cart_io1_store(uint16_t address, uint8_t value) { hook_store("cartridge_io1_store", address, value); }
uint8_t cart_io2_read(uint16_t address) { return hook_read("cartridge_io2_read", address); }
void cart_io2_store(uint16_t address, uint8_t value) { hook_store("cartridge_io2_store", address, value); }
CartridgeType recording_cartridge;

// The cartridge handed over is a global because it stays plugged in after this returns. Starting
// again from an empty CartridgeType drops whatever an earlier call left in it.
void plug(int code)
{
    if (code == CARTRIDGE_NONE) {
        cartridge_test_plug(nullptr);
        return;
    }
    recording_cartridge = CartridgeType{};
    recording_cartridge.code = code;
    recording_cartridge.io1_read = cart_io1_read;
    recording_cartridge.io1_store = cart_io1_store;
    recording_cartridge.io2_read = cart_io2_read;
    recording_cartridge.io2_store = cart_io2_store;
    cartridge_test_plug(&recording_cartridge);
}

// The test registers these devices' settings over their enable flags; the
// Ethernet cartridge is the real one, over the fake capture back end.
int set_flag(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

// In a row, the value pointer and the setter's parameter are the same flag, so changing the
// setting switches the device at once. The row of null pointers ends the list.
const ResourceIntDecl device_settings[] = {
    {"Acia1Enable", 0, RES_EVENT_NONE, 0, &acia_de_enabled, set_flag, &acia_de_enabled},
    {"DIGIMAX", 0, RES_EVENT_NONE, 0, &digimax_enabled, set_flag, &digimax_enabled},
    {"MMC64", 0, RES_EVENT_NONE, 0, &mmc64_enabled, set_flag, &mmc64_enabled},
    {"SidStereo", 0, RES_EVENT_NONE, 0, &sid_stereo, set_flag, &sid_stereo},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

class C128Io : public ::testing::Test {
protected:
    // The defaults are set after the last registration so that they reach all the settings. A
    // failed ASSERT leaves SetUp() early; gtest then skips the test body but still runs
    // TearDown().
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(resources_register_int(device_settings), 0);
        // the RAM expansions are the real ones, without image files
        ASSERT_EQ(reu_resources_init(), 0);
        ASSERT_EQ(georam_resources_init(), 0);
        ASSERT_EQ(ramcart_resources_init(), 0);
        ASSERT_EQ(tfe_resources_init(), 0);
        // the ACIA is the real one, without an RS-232 device
        ASSERT_EQ(acia_resources_init(), 0);
        ASSERT_EQ(acia_mode_resources_init(), 0);
        ASSERT_EQ(c128io_resources_register(), 0);
        ASSERT_EQ(c128io_cmdline_options_register(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        acia_reset();
        // The fake back end has to be in place before tfe_init() starts the cartridge; TearDown()
        // takes the two down in the opposite order.
        test::fake_pcap_install();
        tfe_init();
        memset(sid_register_shadow(1), 0, 32);
        accesses.clear();
        answering.clear();
        plug(CARTRIDGE_NONE);
        // The SID window's end is exclusive: a test below sets $DE40 to $DE60 and finds $DE60
        // already outside. As placed here, the SID and the Digimax at $DE40 do not overlap.
        sid_stereo_address_start = 0xde00;
        sid_stereo_address_end = 0xde20;
        digimax_address = 0xde40;
        tfe_as_rr_net = 0;
        mmc64_clockport_enabled = 0;
        mmc64_hw_clockport = 0xde02;
        io_read_source = 0;
        emuid_reset();
        // The byte of an undriven bus. It differs from the device bytes the tests expect, so
        // reading $5C means that nothing answered or that answers collided.
        vicii_test_set_bus_value(0x5c);
    }
    void TearDown() override
    {
        // the enable flags outlive the settings: every device goes off for
        // the next machine
        EXPECT_EQ(resources_set_defaults(), 0);
        // Tests assign these two variables directly, so they are cleared by hand as well.
        tfe_as_rr_net = 0;
        mmc64_clockport_enabled = 0;
        tfe_shutdown();
        test::fake_pcap_remove();
        plug(CARTRIDGE_NONE);
        vicii_test_set_bus_value(0xff);
        reu_shutdown();
        georam_shutdown();
        ramcart_shutdown();
        reu_resources_shutdown();
        georam_resources_shutdown();
        ramcart_resources_shutdown();
        cmdline_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // ASSERT_EQ returns from this function, not from the test: after a failure the test runs on
    // with the device still off.
    static void enable(const char *setting) { ASSERT_EQ(resources_set_int(setting, 1), 0) << setting; }
    // EXPECT_EQ, because gtest's ASSERT macros need a function returning void. The start value -1
    // matches neither of the states the tests look for.
    static int setting(const char *name)
    {
        int value = -1;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }
};

TEST_F(C128Io, NothingEnabledReadsOpenBus)
{
    EXPECT_EQ(io1_read(0xde00), 0x5c);
    EXPECT_EQ(io2_read(0xdf00), 0x5c);
    EXPECT_EQ(io2_read(0xdfff), 0x5c) << "EmuID is off by default";
    EXPECT_TRUE(accesses.empty());
}

TEST_F(C128Io, Io1ReadAsksDevicesInOrder)
{
    for (const char *s : {"SidStereo", "DIGIMAX", "ETHERNET_ACTIVE", "Acia1Enable"}) {
        enable(s);
    }
    plug(3);
    // Moves the SID window onto the Digimax, so that a read at $DE43 falls into both. The Ethernet
    // cartridge in plain mode and the ACIA answer there too; the plugged cartridge is asked but
    // gives no id, so the text leaves it out.
    sid_stereo_address_start = 0xde40;
    sid_stereo_address_end = 0xde60;
    // all answer: the collision text names them in the order they were asked
    {
        test::DebugCapture capture;
        EXPECT_EQ(io1_read(0xde43), 0x5c);
        EXPECT_NE(capture.joined().find("from STEREO SID, DIGIMAX, ETHERNET CART and ACIA/SWIFTLINK/TURBO232."),
                  std::string::npos)
            << capture.joined();
    }
    const std::vector<Access> expected = {
        {"cartridge_io1_read", 0xde43, -1},
    };
    EXPECT_EQ(accesses, expected);
    answering.clear();

    // outside the SID and Digimax windows the GEORAM's window answers
    enable("GEORAM");
    // The collision above switched off the four named devices. With the Ethernet cartridge still
    // on, $DE60 would have two answers and read $5C instead of the stored $5A.
    io1_store(0xde60, 0x5a);
    EXPECT_EQ(io1_read(0xde60), 0x5a);
    // the RAMCART comes after the GEORAM: the collision text names them in order
    enable("RAMCART");
    test::DebugCapture capture;
    io1_read(0xde61);
    EXPECT_NE(capture.joined().find("from GEORAM and RAMCART."), std::string::npos) << capture.joined();
}

TEST_F(C128Io, Io2ReadAsksDevicesInOrder)
{
    for (const char *s : {"SidStereo", "DIGIMAX", "ETHERNET_ACTIVE", "MMC64"}) {
        enable(s);
    }
    ASSERT_EQ(resources_set_int("EmuID", 1), 0);
    // The SID at $DFA0-$DFBF, the Digimax from $DFA4 and the identification block from $DFA0
    // overlap at $DFA5. The RR-Net sits on the clock port at $DF22, so it is enabled but has no
    // part in the first collision.
    sid_stereo_address_start = 0xdfa0;
    sid_stereo_address_end = 0xdfc0;
    digimax_address = 0xdfa4;
    tfe_as_rr_net = 1;
    mmc64_clockport_enabled = 1;
    mmc64_hw_clockport = 0xdf22;
    plug(CARTRIDGE_RETRO_REPLAY);
    answering["cartridge_io2_read"] = {IO_SOURCE_RETRO_REPLAY, 0x01};
    {
        test::DebugCapture capture;
        io2_read(0xdfa5);
        EXPECT_NE(capture.joined().find("from STEREO SID, DIGIMAX, RETRO REPLAY and EMU ID."), std::string::npos)
            << capture.joined();
    }
    const std::vector<Access> expected = {
        {"cartridge_io2_read", 0xdfa5, -1},
    };
    EXPECT_EQ(accesses, expected) << "a Retro Replay cartridge is asked once";

    // another cartridge type comes last, after the Ethernet cartridge
    plug(7);
    // The first collision turned off the SID, the Digimax and the identification but not the
    // Ethernet cartridge, which it did not name. $DF25 is 3 above the clock port's base, so that
    // cartridge answers now.
    answering["cartridge_io2_read"] = {IO_SOURCE_SS5, 0x01};
    accesses.clear();
    {
        test::DebugCapture capture;
        io2_read(0xdf25);
        EXPECT_NE(capture.joined().find("from ETHERNET CART and SUPER SNAPSHOT 5."), std::string::npos)
            << capture.joined();
    }
    const std::vector<Access> expected2 = {
        {"cartridge_io2_read", 0xdf25, -1},
    };
    EXPECT_EQ(accesses, expected2);
    answering.clear();

    // against the REU: the collision text names the answers in their order
    for (const char *s : {"SidStereo", "DIGIMAX", "ETHERNET_ACTIVE", "MMC64", "EmuID"}) {
        ASSERT_EQ(resources_set_int(s, 0), 0) << s;
    }
    struct Case {
        int type;
        int id;
        const char *text;
    };
    const Case cases[] = {
        {CARTRIDGE_RETRO_REPLAY, IO_SOURCE_RETRO_REPLAY, "from RAMCART, RETRO REPLAY and REU."},
        {7, IO_SOURCE_SS5, "from RAMCART, REU and SUPER SNAPSHOT 5."},
    };
    // A collision detaches the cartridge along with the REU and the RAMCART, so every round has to
    // plug and enable them afresh.
    for (const Case &c : cases) {
        enable("RAMCART");
        enable("REU");
        plug(c.type);
        answering["cartridge_io2_read"] = {c.id, 0x01};
        test::DebugCapture capture;
        io2_read(0xdf25);
        EXPECT_NE(capture.joined().find(c.text), std::string::npos) << capture.joined();
        EXPECT_EQ(setting("REU"), 0);
        EXPECT_EQ(setting("RAMCART"), 0);
    }
}

TEST_F(C128Io, StoresReachEveryDeviceInOrder)
{
    for (const char *s : {"SidStereo", "DIGIMAX", "ETHERNET_ACTIVE", "Acia1Enable", "MMC64"}) {
        enable(s);
    }
    plug(3);
    // With the Digimax on the SID's base, one store to $DE01 reaches register 1 of both, the
    // ACIA's status register and the MMC64's switch. Several takers of a store are no collision,
    // so nothing is detached.
    digimax_address = 0xde00;
    // A programmed reset clears the low five command bits. Starting from $FE makes that visible:
    // $FE becomes $E0 when the store to the status register arrives.
    acia_store(ACIA_COMMAND, 0xfe); // DTR off: no device
    io1_store(0xde01, 0x99);
    EXPECT_EQ(sid_register_shadow(1)[1], 0x99) << "the second SID took the store";
    const std::vector<Access> io1 = {
        {"cartridge_io1_store", 0xde01, 0x99},
    };
    EXPECT_EQ(accesses, io1);
    EXPECT_EQ(digimax_read(1), 0x99) << "the Digimax took the store";
    EXPECT_EQ(acia_peek(ACIA_COMMAND), 0xe0) << "the ACIA's programmed reset took the store";
    EXPECT_EQ(mmc64_clockport_enabled, 1) << "the MMC64's clock port switch took bit 0 of the store";
    // the Ethernet cartridge takes stores anywhere in I/O1: the PacketPage pointer's low byte
    io1_store(0xde9a, 0x34);
    EXPECT_EQ(tfe_read(0x0a), 0x34);

    accesses.clear();
    plug(CARTRIDGE_RETRO_REPLAY);
    sid_stereo_address_start = 0xdf00;
    sid_stereo_address_end = 0xdf20;
    digimax_address = 0xdf10;
    io2_store(0xdf11, 0x42);
    EXPECT_EQ(sid_register_shadow(1)[0x11], 0x42);
    const std::vector<Access> io2 = {
        {"cartridge_io2_store", 0xdf11, 0x42},
    };
    EXPECT_EQ(accesses, io2) << "the Retro Replay cartridge gets the store once, before the REU";
    EXPECT_EQ(digimax_read(1), 0x42) << "the Digimax took the store";
    EXPECT_EQ(mmc64_io2_read(0xdf11), 0x42) << "the MMC64's control register took the store";
    // Takes the $42 back out of the MMC64's control register before the next stores.
    mmc64_io2_store(0xdf11, 0);

    accesses.clear();
    plug(3);
    io2_store(0xdf81, 0x07);
    const std::vector<Access> io2b = {
        {"cartridge_io2_store", 0xdf81, 0x07},
    };
    EXPECT_EQ(accesses, io2b);

    // the RAM expansions each take the store
    enable("REU");
    enable("GEORAM");
    enable("RAMCART");
    // The address's low hex digit picks the REU register, $A and $3 here; the GEORAM takes even
    // addresses as page and odd ones as block. Bits 0 to 5 of the REU's address control read as 1,
    // so $80 comes back as $BF.
    io2_store(0xdf8a, 0x80); // REU address control, GEORAM page, RAMCART window
    io2_store(0xdf83, 0x07); // REU computer address high, GEORAM block
    EXPECT_EQ(reu_io2_peek(REU_ADDR_CONTROL), 0xbf);
    EXPECT_EQ(reu_io2_peek(REU_C64_HIGH), 0x07);
    EXPECT_EQ(georam_io2_read(0), 0x00) << "page $80 modulo 64";
    EXPECT_EQ(georam_io2_read(1), 0x07);
    EXPECT_EQ(ramcart_io2_read(0xdf8a), 0x80);
}

TEST_F(C128Io, EthernetPlacement)
{
    enable("ETHERNET_ACTIVE");
    struct Case {
        int rr_net;
        int mmc64;
        int clockport;
        uint16_t address;
        bool asked;
    };
    // The last address lies inside the RR-Net's own window of the second row, yet stays silent:
    // once the MMC64 is on, the chip hangs on its clock port and follows that port's switch.
    const Case cases[] = {
        {0, 0, 0, 0xde80, true},  // plain mode: the whole page
        {1, 0, 0, 0xde0f, true},  // RR-Net without the MMC64: $DE00-$DE0F
        {1, 0, 0, 0xde10, false},
        {1, 1, 1, 0xde02, true},  // on the MMC64's clock port at $DE02
        {1, 1, 1, 0xde01, false},
        {1, 1, 0, 0xde05, false}, // clock port off
    };
    for (const Case &c : cases) {
        tfe_as_rr_net = c.rr_net;
        mmc64_enabled = c.mmc64;
        mmc64_clockport_enabled = c.clockport;
        mmc64_hw_clockport = 0xde02;
        // the chip answers each of these ports with 0; nothing else is on
        bool asked = io1_read(c.address) != 0x5c;
        EXPECT_EQ(asked, c.asked) << std::hex << c.address << " rr " << c.rr_net << " mmc64 " << c.mmc64;
    }
    // The loop wrote the flag past its setting, so it is cleared the same way.
    mmc64_enabled = 0;
}

TEST_F(C128Io, OneAnswerGivesItsByte)
{
    enable("ETHERNET_ACTIVE"); // asked, but the RR-Net does not wire port 1
    tfe_as_rr_net = 1;
    enable("Acia1Enable");
    EXPECT_EQ(io1_read(0xde01), ACIA_ST_TX_EMPTY) << "the ACIA's status after reset";
    EXPECT_EQ(io_read_source, 0) << "the dispatch takes the id";
    EXPECT_EQ(setting("Acia1Enable"), 1);
}

TEST_F(C128Io, TwoAnswersCollideAndAreDetached)
{
    enable("GEORAM");
    enable("RAMCART");
    test::DebugCapture capture;
    EXPECT_EQ(io1_read(0xde00), 0x5c) << "a collision reads the bus value";
    // the log shows the message's two lines apart
    EXPECT_NE(capture.joined().find("I/O read collision at DE00 from GEORAM and RAMCART."), std::string::npos)
        << capture.joined();
    EXPECT_NE(capture.joined().find("All the named devices will be detached."), std::string::npos)
        << capture.joined();
    EXPECT_EQ(setting("GEORAM"), 0);
    EXPECT_EQ(setting("RAMCART"), 0);
}

TEST_F(C128Io, CollisionTextListsDevicesInOrder)
{
    struct Case {
        uint16_t address;
        std::vector<int> ids;
        const char *text;
    };
    // Two names are joined by "and", three by a comma and "and"; an id without a row becomes
    // "Unknown" instead of being dropped. The caller owns the returned text and frees it.
    const Case cases[] = {
        {0xde00, {IO_SOURCE_GEORAM, IO_SOURCE_RAMCART},
         "I/O read collision at DE00 from GEORAM and RAMCART.\nAll the named devices will be detached."},
        {0xdf3a, {IO_SOURCE_STEREO_SID, IO_SOURCE_REU, IO_SOURCE_RETRO_REPLAY},
         "I/O read collision at DF3A from STEREO SID, REU and RETRO REPLAY.\nAll the named devices will be detached."},
        {0xde07, {IO_SOURCE_ACIA, 99},
         "I/O read collision at DE07 from ACIA/SWIFTLINK/TURBO232 and Unknown.\n"
         "All the named devices will be detached."},
    };
    for (const Case &c : cases) {
        char *text = io_collision_text(c.address, c.ids.data(), static_cast<int>(c.ids.size()));
        EXPECT_STREQ(text, c.text);
        mem_free(text);
    }
}

TEST_F(C128Io, CartridgeAndSettingDetaches)
{
    enable("Acia1Enable");
    plug(5);
    // The cartridge's id has no setting behind it, while the ACIA's has one. A single collision
    // therefore takes both ways of detaching, and both have to happen.
    answering["cartridge_io1_read"] = {IO_SOURCE_ACTION_REPLAY, 0x01};
    test::DebugCapture capture;
    io1_read(0xde02);
    EXPECT_NE(capture.joined().find("from ACTION_REPLAY and ACIA/SWIFTLINK/TURBO232."), std::string::npos)
        << capture.joined();
    EXPECT_EQ(cartridge_active_type, CARTRIDGE_NONE) << "detach kind 0 detaches the cartridge";
    EXPECT_EQ(setting("Acia1Enable"), 0);
}

TEST_F(C128Io, UnknownIdDetachesNothingElse)
{
    enable("GEORAM");
    plug(5);
    // The cartridge really gave this answer, but nothing ties id 99 to it. The GEORAM, the other
    // party to the collision, is still switched off.
    answering["cartridge_io1_read"] = {99, 0x02}; // a device without a row
    test::DebugCapture capture;
    io1_read(0xde10);
    EXPECT_NE(capture.joined().find("from GEORAM and Unknown."), std::string::npos) << capture.joined();
    EXPECT_EQ(setting("GEORAM"), 0);
    EXPECT_EQ(cartridge_active_type, 5) << "no row: the cartridge is not guessed at";
    io_source_detach(99);
    EXPECT_EQ(cartridge_active_type, 5);
}

TEST_F(C128Io, GeoramAndMmc64RegistersWinAtOnce)
{
    mmc64_reset(); // its status without a card: 2 + 4 + 8 (no card)
    enable("GEORAM");
    enable("REU");
    enable("MMC64");
    // Both the GEORAM and the REU cover $DF80, yet the GEORAM's byte is returned without a
    // collision. At $DF7A the REU is alone: the stored $40 reads back with bits 0 to 5 set, as
    // $7F.
    io2_store(0xdf80, 0x33); // the GEORAM's page register (the REU ignores its status)
    io2_store(0xdf7a, 0x40); // the REU's address control
    test::DebugCapture capture;
    EXPECT_EQ(io2_read(0xdf80), 0x33);
    EXPECT_EQ(io_read_source, 0);
    EXPECT_EQ(io2_read(0xdf12), 0x0e);
    EXPECT_EQ(io_read_source, 0);
    EXPECT_EQ(capture.joined().find("collision"), std::string::npos) << capture.joined();
    EXPECT_EQ(setting("REU"), 1);
    EXPECT_EQ(io2_read(0xdf7a), 0x7f) << "below $DF80 only the REU answers";
}

TEST_F(C128Io, EmulatorIdentification)
{
    EXPECT_EQ(io2_read(0xdfff), 0x5c);
    const char *argv[] = {"nubo", "-emuid", nullptr};
    int argc = 2;
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv)), 0);
    EXPECT_EQ(setting("EmuID"), 1);
    // The byte at $DFFF alternates between $AA and $55 from one read to the next, so the order of
    // these reads matters.
    EXPECT_EQ(io2_read(0xdfff), 0xaa);
    EXPECT_EQ(io2_read(0xdfff), 0x55);
    EXPECT_EQ(io2_read(0xdfff), 0xaa);
    EXPECT_EQ(io2_read(0xdfa0), emuid_read(0));
    EXPECT_EQ(io2_read(0xdfa0), 'N');
    EXPECT_EQ(io2_read(0xdf9f), 0x5c) << "below the block nothing answers";
    io2_store(0xdfa0, 0x00); // stores reach only the devices
    EXPECT_EQ(io2_read(0xdfa0), 'N');

    // the identification takes part in collisions like a device
    plug(5);
    answering["cartridge_io2_read"] = {IO_SOURCE_SS5, 0x01};
    test::DebugCapture capture;
    io2_read(0xdfa1);
    EXPECT_NE(capture.joined().find("from SUPER SNAPSHOT 5 and EMU ID."), std::string::npos) << capture.joined();
    EXPECT_EQ(setting("EmuID"), 0);

    const char *argv2[] = {"nubo", "+emuid", nullptr};
    // cmdline_parse() takes argc by address, so it is set again for the second command line.
    argc = 2;
    ASSERT_EQ(resources_set_int("EmuID", 5), 0);
    EXPECT_EQ(setting("EmuID"), 1) << "stored as 0 or 1";
    ASSERT_EQ(cmdline_parse(&argc, const_cast<char **>(argv2)), 0);
    EXPECT_EQ(setting("EmuID"), 0);
}

TEST_F(C128Io, SourceNamesAndIndexes)
{
    // A row's id equals its position, which is what lets 25 be the first id without a name. An
    // unknown id such as 77 gets index 0, the same as the row with id 0.
    int rows = 0;
    for (const IoSourceEntry *row = io_source_table; row->id != -1; row++) {
        EXPECT_EQ(row->id, rows) << "rows are in id order";
        EXPECT_EQ(io_source_index(row->id), rows);
        EXPECT_EQ(row->detach_kind == IO_DETACH_RESOURCE, row->resource_name != nullptr) << row->name;
        rows++;
    }
    EXPECT_EQ(rows, 25);
    EXPECT_STREQ(io_source_name(IO_SOURCE_DIGIMAX), "DIGIMAX");
    EXPECT_STREQ(io_source_name(IO_SOURCE_TFE), "ETHERNET CART");
    EXPECT_STREQ(io_source_name(25), "Unknown");
    EXPECT_STREQ(io_source_name(-1), "Unknown");
    EXPECT_EQ(io_source_index(77), 0);
}

TEST_F(C128Io, MonitorRegisterAreas)
{
    enable("REU");
    enable("GEORAM");
    enable("ETHERNET_ACTIVE");
    std::vector<std::string> areas;
    // The callback is a lambda without captures, so it converts to a plain function pointer; the
    // vector travels through the void pointer instead. The expected list shows that a device may
    // report more than one area, as the GEORAM does.
    io_source_ioreg_list(&areas, [](void *list, const char *name, uint16_t start, uint16_t end) {
        char text[48];
        snprintf(text, sizeof text, "%s %04X-%04X", name, start, end);
        static_cast<std::vector<std::string> *>(list)->push_back(text);
    });
    const std::vector<std::string> expected = {"REU DF00-DF0F", "GEORAM DE00-DEFF", "GEORAM DFFE-DFFF",
                                               "TFE DE00-DE0F"};
    EXPECT_EQ(areas, expected);
}

} // namespace
