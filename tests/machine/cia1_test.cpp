// CIA1 as the machine wires it: the keyboard scan in both directions with
// the K lines, the joysticks pulling the ports, the light-pen edge on PB4,
// the serial port's bytes to the fast serial drives and RS-232, and bytes
// from the drives.

#include "machine/cia1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/lib.h"
#include "core/machine.h"
#include "drive/drive.h"
#include "expansion/rsuser.h"
#include "machine/cia.h"
#include "machine/joystick.h"
#include "machine/kbd.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

namespace {

void clear_matrix(void)
{
    memset(kbd_latched_matrix, 0, sizeof kbd_latched_matrix);
    memset(kbd_latched_rev_matrix, 0, sizeof kbd_latched_rev_matrix);
}

void press(int row, int column)
{
    kbd_latched_matrix[row] |= 1u << column;
    kbd_latched_rev_matrix[column] |= 1u << row;
}

class Cia1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // no units but the fakes a case puts in; the real ones come back after it
        memcpy(saved_drives, drive_context, sizeof saved_drives);
        memset(drive_context, 0, sizeof drive_context);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        maincpu_clk = 1000;
        maincpu_rmw_flag = 0;
        maincpu_last_opcode_info = 0x8d;
        cia1_setup_context();
        cia1_init();
        cia_reset(cia1_get_context());
        fastserial_init();
        // the user port's frame assembler starts empty
        rsuser_init(985248, nullptr, nullptr);
        cia1_set_extended_keyboard_mask(0xff);
        clear_matrix();
        memset(joystick_value, 0, sizeof joystick_value);
        vicii_memory_record.light_pen_triggers = 0;
    }

    void TearDown() override
    {
        rsuser_enabled = 0;
        rsuser_shutdown();
        memcpy(drive_context, saved_drives, sizeof saved_drives);
        clear_matrix();
        memset(joystick_value, 0, sizeof joystick_value);
        cia1_set_extended_keyboard_mask(0);
        fastserial_init();
        cia1_shutdown();
        machine_main_alarms_shutdown();
    }

    DriveContext *saved_drives[DRIVE_NUM];

    // A store as the CPU makes it: a few cycles on.
    void store(uint16_t address, uint8_t value)
    {
        maincpu_clk += 4;
        cia1_store(address, value);
    }

    uint8_t read(uint16_t address)
    {
        maincpu_clk += 4;
        return cia1_read(address);
    }
};

// --- keyboard and joysticks

TEST_F(Cia1, ScanReadsTheMatrixInBothDirections)
{
    struct Key {
        int row, column;
    };
    struct Case {
        const char *what;
        std::vector<Key> keys;
        uint8_t joy1, joy2, kmask;
        uint8_t ddra, pra, ddrb, prb;
        uint8_t want_pb, want_pa;
    };
    const Case cases[] = {
        // a port bit set as an output holding 0 reads 0
        {"nothing pressed, rows all low", {}, 0, 0, 0xff, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00},
        {"nothing pressed, columns all low", {}, 0, 0, 0xff, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff},
        {"key 1,4 with row 1 selected", {{1, 4}}, 0, 0, 0xff, 0xff, 0xfd, 0x00, 0x00, 0xef, 0xfd},
        {"key 1,4 with row 0 selected", {{1, 4}}, 0, 0, 0xff, 0xff, 0xfe, 0x00, 0x00, 0xff, 0xfe},
        {"key 1,4 in the reverse scan", {{1, 4}}, 0, 0, 0xff, 0x00, 0x00, 0xff, 0xef, 0xef, 0xfd},
        {"K0 key with K0 selected", {{8, 2}}, 0, 0, 0xfe, 0xff, 0xff, 0x00, 0x00, 0xfb, 0xff},
        {"K0 key with only K1 selected", {{8, 2}}, 0, 0, 0xfd, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00},
        {"K2 key never in port A", {{10, 2}}, 0, 0, 0xfb, 0x00, 0x00, 0xff, 0x00, 0x00, 0xff},
        {"joy1 fire over an output high", {}, JOYSTICK_FIRE, 0, 0xff, 0x00, 0x00, 0x10, 0x10, 0xef, 0xff},
        {"joy1 fire selects column 4", {{3, 4}, {5, 4}, {5, 6}}, JOYSTICK_FIRE, 0, 0xff, 0x00, 0x00, 0xff, 0xff,
         0xef, 0xd7},
        {"joy2 up reads through port A outputs", {}, 0, JOYSTICK_UP, 0xff, 0xff, 0xff, 0x00, 0x00, 0xff, 0xfe},
        {"joy2 up selects row 0", {{0, 6}}, 0, JOYSTICK_UP, 0xff, 0xff, 0xff, 0x00, 0x00, 0xbf, 0xfe},
        {"no ghost key at 2,2", {{1, 1}, {1, 2}, {2, 1}}, 0, 0, 0xff, 0xff, 0xfb, 0x00, 0x00, 0xfd, 0xfb},
        {"port B output 0 reads 0", {}, 0, 0, 0xff, 0x00, 0x00, 0x01, 0x00, 0xfe, 0xff},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clear_matrix();
        for (const Key &k : c.keys) {
            press(k.row, k.column);
        }
        joystick_value[1] = c.joy1;
        joystick_value[2] = c.joy2;
        cia1_set_extended_keyboard_mask(c.kmask);
        store(0xdc02, c.ddra);
        store(0xdc00, c.pra);
        store(0xdc03, c.ddrb);
        store(0xdc01, c.prb);
        EXPECT_EQ(read(0xdc01), c.want_pb);
        EXPECT_EQ(read(0xdc00), c.want_pa);
        // the registers repeat through the page, and peek sees the same
        EXPECT_EQ(read(0xdcf1), c.want_pb);
        EXPECT_EQ(cia1_peek(0xdc00), c.want_pa);
    }
}

TEST_F(Cia1, ExtendedMaskStartsWithAllKLinesSelected)
{
    cia1_set_extended_keyboard_mask(0);
    press(9, 0);
    EXPECT_EQ(read(0xdc01), 0xfe); // port A all inputs: no row selected
}

// --- light pen

TEST_F(Cia1, FallingPb4TriggersTheLightPenAtTheStoreClock)
{
    store(0xdc01, 0xff);
    store(0xdc03, 0xff);
    ASSERT_EQ(vicii_memory_record.light_pen_triggers, 0);
    store(0xdc01, 0xef);
    EXPECT_EQ(vicii_memory_record.light_pen_triggers, 1);
    EXPECT_EQ(vicii_memory_record.light_pen_clk, maincpu_clk);
    store(0xdc01, 0xef); // unchanged
    store(0xdc01, 0xff); // rising
    store(0xdc01, 0xfe); // another bit
    EXPECT_EQ(vicii_memory_record.light_pen_triggers, 1);
    store(0xdc03, 0xef); // bit 4 an input again: high, no edge
    store(0xdc03, 0xff); // output 1
    EXPECT_EQ(vicii_memory_record.light_pen_triggers, 1);
}

// --- fast serial

struct FakeDrive {
    DriveContext drive{};
    CiaContext *cia = nullptr;

    FakeDrive(int type, const char *name)
    {
        cia = static_cast<CiaContext *>(mem_alloc_zeroed(1, sizeof(CiaContext)));
        cia_setup_defaults(cia);
        cia->clk_ptr = &maincpu_clk;
        cia->name = str_dup(name);
        cia_init(cia, main_alarm_context, nullptr, nullptr);
        cia_reset(cia);
        drive.enabled = 1;
        drive.type = type;
        if (type == DRIVE_TYPE_1581) {
            drive.cia1581 = cia;
        } else {
            drive.cia1571 = cia; // also for the 1541: it must not be used
        }
    }
    ~FakeDrive() { cia_shutdown(cia); }
    uint8_t sdr() const { return cia->regs[CIA_SDR]; }
};

TEST_F(Cia1, SentBytesReachTheFastSerialDrivesWhileTheLineIsAnOutput)
{
    FakeDrive d8(DRIVE_TYPE_1571, "D8"), d9(DRIVE_TYPE_1581, "D9"), d10(DRIVE_TYPE_1541, "D10"),
        d11(DRIVE_TYPE_1570, "D11");
    d11.drive.enabled = 0;
    drive_context[0] = &d8.drive;
    drive_context[1] = &d9.drive;
    drive_context[2] = &d10.drive;
    drive_context[3] = &d11.drive;

    fastserial_send_byte(0x42); // the line is an input
    EXPECT_EQ(d8.sdr(), 0x00);
    EXPECT_EQ(d9.sdr(), 0x00);

    fastserial_set_direction(8);
    fastserial_send_byte(0x42);
    EXPECT_EQ(d8.sdr(), 0x42);
    EXPECT_EQ(d9.sdr(), 0x42);
    EXPECT_EQ(d8.cia->icr_flags & CIA_IM_SDR, CIA_IM_SDR);
    EXPECT_EQ(d10.sdr(), 0x00); // a 1541 has no fast serial port
    EXPECT_EQ(d11.sdr(), 0x00); // disabled

    d8.cia->regs[CIA_CRA] = 0x40; // its own port an output: ignored there
    fastserial_send_byte(0x17);
    EXPECT_EQ(d8.sdr(), 0x42);
    EXPECT_EQ(d9.sdr(), 0x17);

    fastserial_set_direction(0);
    fastserial_send_byte(0x99);
    EXPECT_EQ(d9.sdr(), 0x17);
}

TEST_F(Cia1, ByteShiftedOutOfCia1GoesToDrivesAndRs232)
{
    FakeDrive d8(DRIVE_TYPE_1571, "D8");
    drive_context[0] = &d8.drive;
    fastserial_set_direction(8);
    rsuser_enabled = 1;

    store(0xdc04, 0x02);
    store(0xdc05, 0x00);
    store(0xdc0e, 0x51); // serial output, timer A continuous with force load
    store(0xdc0c, 0x5a);
    cia_update_ta(cia1_get_context(), maincpu_clk + 100); // 16 underflows shift the byte out
    EXPECT_EQ(d8.sdr(), 0x5a);
    // the user port's frame assembler took the byte as 8 more bits
    RsUserLines lines;
    rsuser_lines(&lines);
    EXPECT_EQ(lines.tx_count, 8);
    EXPECT_EQ(lines.tx_bits & 0xff, 0x5au);
}

TEST_F(Cia1, BytesFromADriveArriveOnlyWhileItsLineIsAnOutput)
{
    store(0xdc0d, 0x88); // SDR interrupt enabled
    fastserial_drive_enable(0, 1);
    fastserial_receive_byte(0x33, 1);
    EXPECT_EQ(cia1_peek(0xdc0c), 0x00);
    EXPECT_EQ(cia1_peek(0xdc0d), 0x00);
    EXPECT_EQ(main_interrupt_status->nirq, 0);

    fastserial_receive_byte(0x44, 2); // unit 10 still an output
    EXPECT_EQ(cia1_peek(0xdc0c), 0x44);
    EXPECT_EQ(read(0xdc0d), 0x88);
    EXPECT_EQ(main_interrupt_status->nirq, 0); // the read released it

    fastserial_receive_byte(0x55, 7); // no such unit
    fastserial_receive_byte(0x55, -1);
    EXPECT_EQ(cia1_peek(0xdc0c), 0x44);
}

// --- glue

TEST_F(Cia1, WriteCyclesFollowTheOpcodeKind)
{
    struct Case {
        uint8_t op;
        uint8_t cycles;
    };
    const Case cases[] = {
        {0x00, 3}, {0x20, 2}, {0x0e, 2}, {0x1e, 2}, {0x6a, 0}, {0x0a, 0}, {0xee, 2}, {0xfe, 2}, {0xc6, 2},
        {0x03, 2}, {0x1b, 2}, {0xfb, 2}, {0x0b, 0}, {0xcb, 0}, {0xeb, 0}, {0x48, 1}, {0x08, 1}, {0x8d, 1},
        {0x91, 1}, {0x86, 1}, {0x8c, 1}, {0x87, 1}, {0x9b, 1}, {0x9c, 1}, {0x9e, 1}, {0x9f, 1}, {0xad, 0},
        {0x68, 0}, {0xb3, 0}, {0x8b, 0}, {0x4c, 0}, {0x60, 0}, {0x40, 0}, {0x96, 1}, {0xa7, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(opcode_write_cycles[c.op], c.cycles) << "opcode $" << std::hex << int(c.op);
    }
}

TEST_F(Cia1, CiaIsNamedAndOnTheIrqLine)
{
    CiaContext *cia = cia1_get_context();
    EXPECT_STREQ(cia->name, "CIA1");
    EXPECT_EQ(cia->irq_kind, CIA_IRQ_KIND_IRQ);
    EXPECT_STREQ(main_interrupt_status->names[cia->int_source], "CIA1");
    store(0xdc0d, 0x90);
    cia_set_flag(cia);
    EXPECT_EQ(main_interrupt_status->nirq, 1);
    EXPECT_EQ(main_interrupt_status->nnmi, 0);
}

TEST(Cia1Absent, PageReadsOpenBusBeforeItIsSetUp)
{
    EXPECT_EQ(cia1_get_context(), nullptr);
    EXPECT_EQ(cia1_read(0xdc00), 0xff);
    EXPECT_EQ(cia1_peek(0xdc0d), 0xff);
    cia1_store(0xdc0e, 0x01);
    fastserial_receive_byte(0x12, 0);
    cia1_shutdown();
}

} // namespace
