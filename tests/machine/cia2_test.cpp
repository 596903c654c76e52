// CIA2 as the machine wires it: the video bank and the serial bus lines
// from the complement of port A, the user port's printer and RS-232 calls,
// port B reading its latch on outputs, the Digimax seeing every store, the
// reset state, the RESTORE key sharing the NMI line, and the light pen from
// keyboard column 4.

#include "machine/cia2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/machine.h"
#include "expansion/digimax.h"
#include "expansion/printer.h"
#include "expansion/rsuser.h"
#include "machine/cia.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "serial/iecbus.h"
#include "video/vicii.h"

namespace {

class Cia2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        maincpu_clk = 1000;
        maincpu_rmw_flag = 0;
        cia2_setup_context();
        cia2_init();
        restore_key_init();
        bare_serial_bus();
        cia_reset(cia2_get_context());
        vicii_memory_record.light_pen_triggers = 0;
    }

    void TearDown() override
    {
        rsuser_enabled = 0;
        restore_key_set(0);
        uint32_t none[KBD_ROWS] = {};
        lightpen_keyboard_hook(none);
        kbd_set_matrix_callback(nullptr);
        kbd_set_restore_callback(nullptr);
        cia2_shutdown();
        machine_main_alarms_shutdown();
    }

    // A serial bus without drives or devices, whatever an earlier machine
    // switched on.
    static void bare_serial_bus(void)
    {
        iecbus_init();
        iecbus_status_set(IECBUS_STATUS_TRUEDRIVE, 0, 0);
        iecbus_status_set(IECBUS_STATUS_VIRTUALDEVICES, 0, 0);
        for (unsigned int unit = 0; unit < 16; unit++) {
            iecbus_status_set(IECBUS_STATUS_DRIVETYPE, unit, 0);
            iecbus_status_set(IECBUS_STATUS_IECDEVICE, unit, 0);
        }
    }

    void store(uint16_t address, uint8_t value)
    {
        maincpu_clk += 4;
        cia2_store(address, value);
    }

    uint8_t read(uint16_t address)
    {
        maincpu_clk += 4;
        return cia2_read(address);
    }
};

TEST_F(Cia2, ResetReleasesTheUserPortAndSelectsBankZero)
{
    // the reset writes $FF to the user port's handshake lines and 1 to its
    // transmit line
    RsUserLines lines;
    rsuser_lines(&lines);
    EXPECT_EQ(lines.dtr, 4);
    EXPECT_EQ(lines.rts, 2);
    EXPECT_EQ(lines.txd, 1);
    // the user-port printer's strobe released and its data lines high
    printer_userport_write_data(0x12);
    printer_userport_write_strobe(0);
    cia_reset(cia2_get_context());
    EXPECT_EQ(printer_userport_strobe(), 1);
    EXPECT_EQ(printer_userport_data(), 0xff);
    rsuser_write_ctrl(0x00);
    rsuser_write_txd(0);
    cia_reset(cia2_get_context());
    rsuser_lines(&lines);
    EXPECT_EQ(lines.dtr, 4);
    EXPECT_EQ(lines.rts, 2);
    EXPECT_EQ(lines.txd, 1);
    EXPECT_EQ(cia2_vic_bank(), 0);
    EXPECT_EQ(vicii_memory_record.video_bank, 0);
    EXPECT_STREQ(cia2_get_context()->name, "CIA2");
}

TEST_F(Cia2, VideoBankIsTheComplementOfPortABits0And1)
{
    struct Case {
        uint8_t ddra, pra;
        int bank;
    };
    const Case cases[] = {
        {0x03, 0x03, 0}, {0x03, 0x00, 3}, {0x03, 0x02, 1}, {0x03, 0x01, 2}, {0x00, 0x00, 0}, {0x3f, 0xfc, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "DDRA " << int(c.ddra) << " PRA " << int(c.pra));
        store(0xdd02, c.ddra);
        store(0xdd00, c.pra);
        EXPECT_EQ(cia2_vic_bank(), c.bank);
        EXPECT_EQ(vicii_memory_record.video_bank, c.bank);
        EXPECT_EQ((~cia2_peek(0xdd00)) & 3, c.bank); // what the memory map reads back
    }
}

TEST_F(Cia2, BankIsSelectedOnlyWhenItChangesButAlwaysOnUndump)
{
    store(0xdd02, 0x3f);
    store(0xdd00, 0x01); // bank 2
    vicii_memory_record.video_bank = 7; // marks the next selection
    store(0xdd00, 0x09); // bit 3 only
    EXPECT_EQ(vicii_memory_record.video_bank, 7);
    CiaContext *cia = cia2_get_context();
    cia->callbacks.undump_pa(cia, maincpu_clk, 0x09);
    EXPECT_EQ(vicii_memory_record.video_bank, 2);
}

TEST_F(Cia2, SerialLinesAreTheComplementAndReadBack)
{
    // a 1 in PA3-PA5 pulls its line low through the inverting driver;
    // PA6/PA7 read CLOCK and DATA as they are (1 = high)
    store(0xdd02, 0x3f);
    store(0xdd00, 0x07); // nothing pulled
    EXPECT_EQ(read(0xdd00), 0xc7);
    store(0xdd00, 0x17); // CLOCK out pulled low
    EXPECT_EQ(read(0xdd00), 0x97);
    store(0xdd00, 0x37); // CLOCK and DATA
    EXPECT_EQ(read(0xdd00), 0x37);
    // all inputs: the port's pull-ups reach the drivers, so every line is
    // pulled and reads low; bits 0-5 read high
    store(0xdd02, 0x00);
    EXPECT_EQ(read(0xdd00), 0x3f);
}

TEST_F(Cia2, Pa2DrivesThePrinterStrobeAndRs232OnlyWhenEnabled)
{
    store(0xdd02, 0x3f);
    store(0xdd00, 0x3f);
    EXPECT_EQ(printer_userport_strobe(), 0);
    RsUserLines lines;
    rsuser_write_txd(4);
    store(0xdd00, 0x3b); // bit 2 to 0
    rsuser_lines(&lines);
    EXPECT_EQ(lines.txd, 4) << "no transmit-bit write while RS-232 is off";
    EXPECT_EQ(printer_userport_strobe(), 4);

    rsuser_enabled = 1;
    store(0xdd00, 0x3f);
    rsuser_lines(&lines);
    EXPECT_EQ(lines.txd, 4);
    EXPECT_EQ(printer_userport_strobe(), 0);
    store(0xdd00, 0x3b);
    rsuser_lines(&lines);
    EXPECT_EQ(lines.txd, 0);
    EXPECT_EQ(printer_userport_strobe(), 4);
    printer_userport_write_strobe(9); // marks whether the next store reaches the printer
    rsuser_write_txd(4);              // marks whether the next store reaches the transmit line
    store(0xdd00, 0x33); // bit 3 only: no transmit call
    rsuser_lines(&lines);
    EXPECT_EQ(lines.txd, 4);
    EXPECT_EQ(printer_userport_strobe(), 4) << "every change of port A reaches the strobe";
}

TEST_F(Cia2, PortBGoesToTheCableAndRs232AndReadsItsLatchOnOutputs)
{
    store(0xdd03, 0x0f);
    store(0xdd01, 0x05);
    // the devices give $FF while none is attached
    EXPECT_EQ(read(0xdd01), 0xf5);
    RsUserLines lines;
    rsuser_lines(&lines);
    EXPECT_EQ(lines.dtr, 4) << "the port's output $F5 reaches the handshake lines";
    EXPECT_EQ(lines.rts, 0);
    // each port B access pulses PC, which latches the printer's data
    EXPECT_EQ(printer_userport_data(), 0xf5);
    // RS-232 on: the inputs are its receive line (idle 1), the speed flag
    // (bit 4, 2400 baud or less) and bit 6
    rsuser_enabled = 1;
    EXPECT_EQ(read(0xdd01), 0x55);
}

TEST_F(Cia2, DigimaxOnTheUserPortTakesEveryStore)
{
    // PA2-PA3 pick the DAC, port B's byte masked by its direction goes to it
    struct Case {
        uint16_t base;
        uint8_t ddrb;
        uint8_t pa;
        int channel;
        uint8_t value; // what the channel's register holds afterwards
    };
    const Case cases[] = {
        {0xdd00, 0xff, 0x00, 2, 0x40}, {0xdd00, 0xff, 0x04, 3, 0x41}, {0xdd00, 0xff, 0x08, 0, 0x42},
        {0xdd00, 0xff, 0x0c, 1, 0x43}, {0xdd00, 0x0f, 0x08, 0, 0x04}, // 0x44 masked
        {0xde00, 0xff, 0x00, 2, 0x00}, // a cartridge base: the user port is not wired
    };
    int n = 0;
    for (const Case &c : cases) {
        digimax_sound_chip_reset(nullptr);
        digimax_enabled = 1;
        digimax_address = c.base;
        store(0xdd03, c.ddrb);
        store(0xdd02, 0x0c);
        store(0xdd00, c.pa);
        store(0xdd41, static_cast<uint8_t>(0x40 + n)); // a mirror of port B
        EXPECT_EQ(digimax_read(static_cast<uint16_t>(c.channel)), c.value) << "case " << n;
        n++;
    }
    digimax_enabled = 0;
    digimax_address = 0xde00;
    digimax_sound_chip_reset(nullptr);
}

TEST_F(Cia2, RestoreSharesTheNmiLineWithCia2)
{
    InterruptStatus *st = main_interrupt_status;
    store(0xdd0d, 0x90); // FLAG on NMI
    cia2_set_flag();
    ASSERT_TRUE(st->pending & IK_NMI);
    ASSERT_EQ(st->nnmi, 1);
    st->pending &= ~static_cast<uint32_t>(IK_NMI); // the CPU took it

    restore_key_set(1); // the line is already low: no new edge
    EXPECT_FALSE(st->pending & IK_NMI);
    EXPECT_EQ(st->nnmi, 2);
    restore_key_set(1); // held: nothing
    EXPECT_EQ(st->nnmi, 2);
    restore_key_set(0);
    EXPECT_EQ(read(0xdd0d), 0x90); // CIA2 lets go
    EXPECT_EQ(st->nnmi, 0);
    EXPECT_FALSE(st->pending & IK_NMI);

    uint32_t pressed_at = maincpu_clk;
    restore_key_set(1);
    EXPECT_TRUE(st->pending & IK_NMI);
    EXPECT_EQ(st->nmi_clk, pressed_at);
}

TEST_F(Cia2, KeyboardRestoreReachesTheNmiLine)
{
    // restore_key_init gave the keyboard its RESTORE handler
    int saved = kbd_layout.restore1;
    kbd_layout.restore1 = 200;
    kbd_handle_keydown(200);
    EXPECT_TRUE(main_interrupt_status->pending & IK_NMI);
    kbd_handle_keyup(200);
    EXPECT_EQ(main_interrupt_status->nnmi, 0);
    kbd_layout.restore1 = saved;
}

TEST_F(Cia2, LightPenTriggersOnTheFirstColumn4Key)
{
    struct Step {
        uint32_t row3, row5;
        int triggers;
    };
    const Step steps[] = {
        {0x10, 0x00, 1}, // first key in column 4
        {0x10, 0x10, 1}, // a second one while held
        {0x00, 0x10, 1}, // one released, one held
        {0x01, 0x00, 1}, // column 4 free, another key
        {0x00, 0x10, 2}, // pressed again
    };
    uint32_t matrix[KBD_ROWS] = {};
    for (const Step &s : steps) {
        matrix[3] = s.row3;
        matrix[5] = s.row5;
        maincpu_clk += 100;
        lightpen_keyboard_hook(matrix);
        EXPECT_EQ(vicii_memory_record.light_pen_triggers, s.triggers);
    }
    EXPECT_EQ(vicii_memory_record.light_pen_clk, maincpu_clk);
}

} // namespace
