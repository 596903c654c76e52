// The printer interfaces on the whole machine: a BASIC-style listing sent
// to unit 4 through the KERNAL serial traps, to unit 4 on the IEC lines
// (the computer's side of the protocol played on CIA2 port A), and to the
// user-port printer (data on port B, strobe on PA2) gives the same text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/printer.h"
#include "machine/c128mem.h"
#include "machine/cia2.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "serial/iecbus.h"
#include "serial/iecdevice.h"
#include "serial/serial.h"
#include "tests/expansion/printer/printertest.h"
#include "tests/support/testsupport.h"

namespace {

// PETSCII as a program's LIST sends it: upper case, each line ended by CR.
const std::string listing = "10 PRINT \"HELLO, PRINTER\"\r20 FOR I=1 TO 10:PRINT I;:NEXT\r30 GOTO 10\r";

// Builds the text the printer side writes: each CR stays and gains a LF behind it, so "30 GOTO
// 10\r" comes out as "30 GOTO 10\r\n". The listing has three CRs, which makes the result three
// bytes longer than the input.
std::string expected_text(void)
{
    std::string out;
    for (char c : listing) {
        out += c;
        if (c == '\r') {
            out += '\n';
        }
    }
    return out;
}

class PrinterInterfaces : public test::PrinterMachine {
protected:
    void SetUp() override
    {
        test::PrinterMachine::SetUp();
        serial_device_table_init();
        iec_install_update_ports();
    }
    // The devices are switched off while the serial table still exists; serial_shutdown() and the
    // base class follow. Results are ignored, because a test may have left any of the three
    // resources off already.
    void TearDown() override
    {
        resources_set_int("IECDevice4", 0);
        resources_set_int("PrinterUserport", 0);
        resources_set_int("Printer4", 0);
        serial_shutdown();
        test::PrinterMachine::TearDown();
    }
    // Sends text device 1 to a file in the test's own folder. EXPECT is used since the gtest
    // ASSERT macros need a function that returns void.
    std::string use_file(const char *name)
    {
        std::string path = dir.file(name);
        EXPECT_EQ(resources_set_string("PrinterTextDevice1", path.c_str()), 0);
        return path;
    }
};

// --- the KERNAL traps

constexpr uint16_t TRAP_ATTENTION = 0xe355; // LISTEN, UNLISTEN ($95 holds the byte)
constexpr uint16_t TRAP_SECONDARY = 0xe37c;
constexpr uint16_t TRAP_SEND = 0xe38c;

// Runs one KERNAL entry as a subroutine. The stub at $2000 is JSR entry, then JMP $2003; for
// 0xe355 the bytes are 20 55 e3 4c 03 20. Once the routine returns, the JMP loops on itself, so
// the PC stays at $2003 whichever pass it came back in. False means it had not returned after 20
// passes.
bool call(uint16_t entry, uint8_t byte)
{
    c128mem_store(0x95, byte);
    const uint8_t stub[] = {0x20, static_cast<uint8_t>(entry), static_cast<uint8_t>(entry >> 8), 0x4c, 0x03, 0x20};
    for (unsigned int i = 0; i < sizeof stub; i++) {
        c128mem_store(static_cast<uint16_t>(0x2000 + i), stub[i]);
    }
    maincpu_regs.pc = 0x2000;
    maincpu_regs.sp = 0xff;
    // Carry and interrupt-disable are set; with interrupts masked an IRQ can't lead the CPU away
    // from the stub.
    maincpu_regs.p = 0x05;
    for (int pass = 0; pass < 20; pass++) {
        maincpu_run_passes(1);
        if ((maincpu_regs.pc & 0xffff) == 0x2003) {
            return true;
        }
    }
    return false;
}

TEST_F(PrinterInterfaces, ListingThroughTheSerialTraps)
{
    std::string kernal = test::read_file(PRINTER_SERIAL_KERNAL_C128);
    ASSERT_EQ(kernal.size(), C128MEM_KERNAL_SIZE);
    // The size check above must pass first, since the copy takes its length from the file and
    // would otherwise run past the ROM array.
    memcpy(c128mem_kernal, kernal.data(), kernal.size());
    c128mem_kernal_changed();
    // Writing 0 to the MMU configuration register maps in the system ROMs and I/O, so the entry
    // points called below are visible to the CPU, while $2000 stays RAM for the stub.
    mmu_store(0xd500, 0x00);
    ASSERT_EQ(serial_install_traps(), 0);
    ASSERT_EQ(resources_set_int("Printer4", 1), 0);
    std::string path = use_file("traps.out");
    // $90 is the KERNAL's status byte. Clearing it here makes bit 7, device not present, at the
    // end of the test speak for this transfer alone.
    c128mem_store(0x90, 0);

    test::DebugCapture capture;
    // CMD 4: LISTEN 4, secondary 0 (no open first), the bytes, UNLISTEN
    ASSERT_TRUE(call(TRAP_ATTENTION, 0x24));
    ASSERT_TRUE(call(TRAP_SECONDARY, 0x60));
    for (unsigned char c : listing) {
        ASSERT_TRUE(call(TRAP_SEND, c));
    }
    ASSERT_TRUE(call(TRAP_ATTENTION, 0x3f));
    // CLOSE: LISTEN 4, close 0, UNLISTEN
    ASSERT_TRUE(call(TRAP_ATTENTION, 0x24));
    ASSERT_TRUE(call(TRAP_SECONDARY, 0xe0));
    ASSERT_TRUE(call(TRAP_ATTENTION, 0x3f));
    EXPECT_EQ(c128mem_read(0x90) & 0x80, 0) << "the printer answers";
    std::string log = capture.joined();
    size_t first = log.find("Auto-opening printer #4.");
    EXPECT_NE(first, std::string::npos) << log;
    // The search resumes one past the first hit, so a second message would be found: the CLOSE
    // sequence must not open the printer again.
    EXPECT_EQ(log.find("Auto-opening printer #4.", first + 1), std::string::npos) << "once";
    EXPECT_EQ(test::read_file(path), expected_text());
}

// --- the IEC lines

class Lines {
public:
    // Direction 0x3f makes bits 0 to 5 outputs and leaves bits 6 and 7, CLK and DATA in, as
    // inputs. The value 0x03 lets go of ATN, CLK and DATA.
    void start()
    {
        cia2_store(0xdd02, 0x3f);
        out = 0x03;
        cia2_store(0xdd00, out);
    }
    void tick() { maincpu_clk += 10; }
    // Changes one line and keeps the others by way of the copy in out. A set bit pulls its line
    // low: from 0x03, atn(true) writes 0x0b and clk(true) then writes 0x1b.
    void pull(uint8_t bit, bool on)
    {
        tick();
        out = on ? static_cast<uint8_t>(out | bit) : static_cast<uint8_t>(out & ~bit);
        cia2_store(0xdd00, out);
    }
    void atn(bool low) { pull(0x08, low); }
    void clk(bool low) { pull(0x10, low); }
    void data(bool low) { pull(0x20, low); }
    // Time moves on before the read, so loops that poll this always make progress; the clock does
    // not advance by itself here.
    bool data_high()
    {
        tick();
        return cia2_read(0xdd00) & 0x80;
    }
    bool wait_data(bool high, unsigned int us = 5000)
    {
        for (unsigned int t = 0; t < us; t += 10) {
            if (data_high() == high) {
                return true;
            }
        }
        return false;
    }
    // Passes the time in steps of 10 cycles with a port read in each, instead of one jump of the
    // clock. One cycle is counted as one microsecond.
    void wait(unsigned int us)
    {
        for (unsigned int t = 0; t < us; t += 10) {
            data_high();
        }
    }
    // Sends one byte as the talker: release CLK, wait until the listener releases DATA, clock out
    // eight bits from the lowest up, then wait for the listener to pull DATA low as its
    // acknowledgement. CLK is left low, which holds the bus between bytes.
    bool send(uint8_t byte, bool eoi)
    {
        clk(false);
        if (!wait_data(true)) {
            return false;
        }
        // The last byte is marked by leaving CLK released: the listener notices the delay and
        // answers with a low pulse on DATA, and both of its edges must be seen before the bits
        // start.
        if (eoi && (!wait_data(false, 1000) || !wait_data(true, 1000))) {
            return false;
        }
        for (int bit = 0; bit < 8; bit++) {
            clk(true);
            // A 0 bit pulls DATA low and a 1 bit releases it. For 0x24 the line is low for bits 0
            // and 1, and high for bit 2.
            data(!((byte >> bit) & 1));
            wait(60);
            clk(false);
            wait(60);
        }
        clk(true);
        // DATA must be released before the wait, or the computer's own pull would pass for the
        // acknowledgement.
        data(false);
        return wait_data(false, 1000);
    }
    // Sends command bytes under ATN. A device has to pull DATA low within 1000 cycles, else nobody
    // is listening and the call fails. After a failed byte the rest are skipped, but ATN is still
    // released.
    bool attention(std::vector<uint8_t> bytes)
    {
        atn(true);
        clk(true);
        data(false);
        if (!wait_data(false, 1000)) {
            atn(false);
            return false;
        }
        wait(1000);
        bool ok = true;
        for (uint8_t b : bytes) {
            ok = ok && send(b, false);
        }
        atn(false);
        wait(20);
        return ok;
    }
    uint8_t out = 0;
};

TEST_F(PrinterInterfaces, ListingOnTheIecLines)
{
    ASSERT_EQ(resources_set_int("Printer4", 1), 0);
    ASSERT_EQ(resources_set_int("IECDevice4", 1), 0);
    std::string path = use_file("iec.out");
    maincpu_clk = 1000;
    Lines lines;
    lines.start();
    ASSERT_TRUE(lines.attention({0x24, 0x60}));
    for (size_t i = 0; i < listing.size(); i++) {
        ASSERT_TRUE(lines.send(static_cast<uint8_t>(listing[i]), i + 1 == listing.size())) << "byte " << i;
    }
    ASSERT_TRUE(lines.attention({0x3f}));
    ASSERT_TRUE(lines.attention({0x24, 0xe0}));
    ASSERT_TRUE(lines.attention({0x3f}));
    EXPECT_EQ(test::read_file(path), expected_text());
}

// --- the user port

TEST_F(PrinterInterfaces, ListingThroughTheUserPortStrobe)
{
    std::string path = use_file("userport.out");
    // the program's set-up comes first: PA2 an output and high, port B out
    cia2_store(0xdd00, 0x07);
    cia2_store(0xdd02, 0x3f);
    cia2_store(0xdd03, 0xff);
    ASSERT_EQ(resources_set_int("PrinterUserport", 1), 0);
    int enabled = 0;
    resources_get_int("PrinterUserport", &enabled);
    ASSERT_EQ(enabled, 1);
    // Reading the interrupt register clears it, so an old FLAG event is not counted for the first
    // byte. The read in the loop does the same between bytes.
    cia2_read(0xdd0d);
    int acknowledged = 0;
    for (unsigned char c : listing) {
        cia2_store(0xdd01, c);
        cia2_store(0xdd00, 0x03); // PA2 low
        cia2_store(0xdd00, 0x07); // and high again: the byte is printed
        maincpu_clk += 20;
        if (cia2_read(0xdd0d) & 0x10) {
            acknowledged++;
        }
    }
    EXPECT_EQ(acknowledged, static_cast<int>(listing.size())) << "each byte answers on FLAG";
    ASSERT_EQ(resources_set_int("PrinterUserport", 0), 0);
    EXPECT_EQ(test::read_file(path), expected_text());
}

TEST_F(PrinterInterfaces, StrobeEdgesAndTheSerialHandlers)
{
    ASSERT_EQ(resources_set_string("PrinterUserportOutput", "capture"), 0);
    ASSERT_EQ(resources_set_int("PrinterUserport", 1), 0);
    printer_userport_write_data('Q');
    // A byte is printed on the change from 4 to 0 only; repeating a level does nothing.
    for (int v : {4, 4, 0, 0, 0}) {
        printer_userport_write_strobe(v);
    }
    EXPECT_EQ(test::PrinterCapture::text[2], "Q") << "4, 4, 0 prints one byte; 0, 0 none";

    ASSERT_EQ(resources_set_int("Printer4", 1), 0);
    ASSERT_EQ(resources_set_string("Printer4Output", "capture"), 0);
    SerialDevice *unit = serial_device_get(4);
    ASSERT_TRUE(unit && unit->inuse);
    EXPECT_STREQ(unit->name, "Printer #4 device");
    // A value other than zero, so that a read which stored something would show.
    uint8_t byte = 0x55;
    EXPECT_EQ(unit->getf(nullptr, &byte, 0), 0x80);
    EXPECT_EQ(byte, 0x55) << "reads deliver nothing";
    ASSERT_EQ(unit->openf(nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(unit->putf(nullptr, 'Z', 0), 0);
    int closes = test::PrinterCapture::closes[0];
    // switching off while open closes the job before the unit goes
    ASSERT_EQ(resources_set_int("Printer4", 0), 0);
    EXPECT_EQ(test::PrinterCapture::closes[0], closes + 1);
    EXPECT_FALSE(serial_device_get(4)->inuse);
    EXPECT_EQ(test::PrinterCapture::text[0], "Z");
    EXPECT_EQ(resources_set_int("Printer4", 3), -1);
}

} // namespace
