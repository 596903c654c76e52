// The TPI 6525 core: the three ports with their direction registers, the
// CA and CB outputs, the interrupt latches with the priority stack as a
// table of scripts, the read-modify-write double store and the snapshot
// module with damaged modules refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/snapshot.h"
#include "expansion/tpicore.h"
#include "tests/support/testsupport.h"

namespace {

struct Rig;
// Points at the Rig built last, because the constructor overwrites it. With two rigs alive, an
// interrupt call from the older chip would be recorded in the newer rig, so a test must finish
// with the first rig's interrupts before it builds the second.
Rig *current; // set_int only gets the owner's int

// One byte sent to a port, with the main clock read at the moment of the callback. The undump
// callbacks reuse the type and put 0 in clk, since a restore has no time of its own.
struct Store {
    char port;
    uint8_t value;
    uint32_t clk;
    // Lets EXPECT_EQ compare whole vectors, so the order, the count and the clock of the stores
    // are checked along with their values.
    bool operator==(const Store &) const = default;
};

struct Rig {
    uint32_t clk = 1000;
    int rmw = 0;
    // Zeroed memory, so fields the constructor does not set start as 0 or null. The context and
    // the duplicated name are handed to tpi_shutdown in the destructor.
    TpiContext *tpi = static_cast<TpiContext *>(mem_alloc_zeroed(1, sizeof(TpiContext)));
    std::vector<Store> stores;
    std::vector<Store> undumps;
    std::vector<int> ca, cb;
    // -1 is a value the chip does not send here: it sends irq_number (3) or 0. A test that puts -1
    // back can tell "set to 0" from "not called".
    int irq = -1;
    int restored_irq = -1;
    uint8_t pins[3] = {0xff, 0xff, 0xff};

    // The order matters. The empty callbacks are filled in first and then replaced by the
    // recording ones, and the reset comes when all of them are in place. The reset itself drives
    // CA and CB, so the records are cleared afterwards and a test sees just its own accesses.
    Rig()
    {
        current = this;
        tpi->myname = str_dup("TPI");
        tpi->log = -1;
        tpi->clk_ptr = &clk;
        tpi->rmw_flag = &rmw;
        tpi->context = this;
        tpi->irq_line = 7;
        tpi->irq_number = 3;
        tpi_clear_irq_state(tpi);
        tpi_fill_empty_callbacks(tpi);
        // The lambdas capture nothing, as they must convert to plain function pointers; they find
        // their rig through the context field instead. The clock is read through clk_ptr, so a
        // store the core makes at a shifted clock is recorded with that clock.
        tpi->store_pa = [](TpiContext *t, uint8_t v) { rig(t)->stores.push_back({'A', v, *t->clk_ptr}); };
        tpi->store_pb = [](TpiContext *t, uint8_t v) { rig(t)->stores.push_back({'B', v, *t->clk_ptr}); };
        tpi->store_pc = [](TpiContext *t, uint8_t v) { rig(t)->stores.push_back({'C', v, *t->clk_ptr}); };
        tpi->read_pa = [](TpiContext *t) { return rig(t)->pins[0]; };
        tpi->read_pb = [](TpiContext *t) { return rig(t)->pins[1]; };
        tpi->read_pc = [](TpiContext *t) { return rig(t)->pins[2]; };
        tpi->undump_pa = [](TpiContext *t, uint8_t v) { rig(t)->undumps.push_back({'A', v, 0}); };
        tpi->undump_pb = [](TpiContext *t, uint8_t v) { rig(t)->undumps.push_back({'B', v, 0}); };
        tpi->undump_pc = [](TpiContext *t, uint8_t v) { rig(t)->undumps.push_back({'C', v, 0}); };
        tpi->set_ca = [](TpiContext *t, int level) { rig(t)->ca.push_back(level); };
        tpi->set_cb = [](TpiContext *t, int level) { rig(t)->cb.push_back(level); };
        // This callback receives the line but no TpiContext, so the rig has to come from the
        // global pointer. The line must be the irq_line given above.
        tpi->set_int = [](int line, int value) {
            EXPECT_EQ(line, 7);
            current->irq = value;
        };
        tpi->restore_int = [](int line, int value) {
            EXPECT_EQ(line, 7);
            current->restored_irq = value;
        };
        tpi_reset(tpi);
        stores.clear();
        ca.clear();
        cb.clear();
    }
    ~Rig() { tpi_shutdown(tpi); }
    static Rig *rig(TpiContext *t) { return static_cast<Rig *>(t->context); }
    void store(int reg, uint8_t value) { tpi_store(tpi, static_cast<uint16_t>(reg), value); }
    uint8_t read(int reg) { return tpi_read(tpi, static_cast<uint16_t>(reg)); }
};

// Registers of every port group are given non-zero values where it matters, then the records are
// emptied so that what follows comes from the second reset alone. The cb record needs no clearing:
// a control value of $30 concerns CA and leaves CB without a call.
TEST(TpiCore, ResetClearsTheRegistersWithoutWritingThePorts)
{
    Rig r;
    r.store(TPI_DDRA, 0xff);
    r.store(TPI_PRA, 0x12);
    r.store(TPI_CR, 0x30);
    r.stores.clear();
    r.ca.clear();
    r.irq = -1;
    tpi_reset(r.tpi);
    for (int reg = 0; reg < TPI_REGISTERS; reg++) {
        EXPECT_EQ(r.tpi->c_tpi[reg], 0) << reg;
    }
    // With direction and data both 0 the output value is (NOT $00) OR $00 = $FF, so the remembered
    // port values must be $FF even though no port store was sent.
    EXPECT_EQ(r.tpi->oldpa, 0xff);
    EXPECT_EQ(r.tpi->oldpb, 0xff);
    EXPECT_EQ(r.tpi->oldpc, 0xff);
    EXPECT_TRUE(r.stores.empty());
    // The reset drives each of the two lines low exactly once.
    EXPECT_EQ(r.ca, (std::vector<int>{0}));
    EXPECT_EQ(r.cb, (std::vector<int>{0}));
    EXPECT_EQ(r.irq, 0);
}

// Each store sends (NOT DDR) OR PR to its port; a read gives the pins for
// the port registers and the register byte for the rest.
TEST(TpiCore, PortsSendTheirOutputValueAndReadThePins)
{
    // The writes run in order and must produce exactly the stores in sent. Then pins is put on all
    // three ports, reg is read, and read is the byte expected back.
    struct Case {
        const char *name;
        std::vector<std::pair<int, uint8_t>> writes;
        std::vector<Store> sent;
        int reg;
        uint8_t pins;
        uint8_t read;
    };
    // Port A, for example: direction $0F with data $00 sends $F0 | $00 = $F0, then data $05 sends
    // $F0 | $05 = $F5. The read gives $3C, the pins, even for bits set as outputs. In the last row
    // $0B & 7 = 3 is the direction of port A and $08 & 7 = 0 its data register.
    const Case cases[] = {
        {"port A output", {{TPI_DDRA, 0x0f}, {TPI_PRA, 0x05}}, {{'A', 0xf0, 1000}, {'A', 0xf5, 1000}}, TPI_PRA, 0x3c,
         0x3c},
        {"port B output", {{TPI_PRB, 0xa0}, {TPI_DDRB, 0xf0}}, {{'B', 0xff, 1000}, {'B', 0xaf, 1000}}, TPI_PRB, 0x81,
         0x81},
        {"port C output", {{TPI_DDRC, 0xff}, {TPI_PRC, 0x81}}, {{'C', 0x00, 1000}, {'C', 0x81, 1000}}, TPI_PRC, 0x5a,
         0x5a},
        {"direction read back", {{TPI_DDRB, 0x3c}}, {{'B', 0xc3, 1000}}, TPI_DDRB, 0x00, 0x3c},
        {"control register read back", {{TPI_CR, 0x80}}, {}, TPI_CR, 0x00, 0x80},
        {"address bits above A2 ignored", {{0x0b, 0x01}, {0x08, 0x01}}, {{'A', 0xfe, 1000}, {'A', 0xff, 1000}}, 0x0b,
         0x00, 0x01},
    };
    for (const Case &c : cases) {
        Rig r;
        for (const auto &[reg, value] : c.writes) {
            r.store(reg, value);
        }
        EXPECT_EQ(r.stores, c.sent) << c.name;
        // Set after the writes, so the value read cannot be a leftover of the output side. All
        // three ports get the same byte, as the case reads one register at most.
        r.pins[0] = r.pins[1] = r.pins[2] = c.pins;
        EXPECT_EQ(r.read(c.reg), c.read) << c.name;
        // The core remembers the byte it returned; the read-modify-write store further down
        // depends on this.
        EXPECT_EQ(r.tpi->last_read, c.read) << c.name;
    }
}

TEST(TpiCore, CaAndCbFollowTheControlRegisterOrPulse)
{
    // Each vector lists the levels sent to a line, in order. An empty one means that the callback
    // must not be called at all.
    struct Case {
        uint8_t cr;
        std::vector<int> ca_on_cr, cb_on_cr;
        std::vector<int> ca_on_pa_read, cb_on_pb_store;
    };
    // Bit 5 of the control register fixes CA at the level of bit 4, and bit 7 fixes CB at the
    // level of bit 6. Without the fixing bit, an access pulls the line low, and a set level bit
    // lets it return: $10 gives 0, 1 on a port A read, while $00 gives 0 and stays there.
    const Case cases[] = {
        {0x00, {}, {}, {0}, {0}},               // low after each access
        {0x10, {1}, {}, {0, 1}, {0}},           // CA pulse on a port A read
        {0x40, {}, {1}, {0}, {0, 1}},           // CB pulse on a port B store
        {0x30, {1}, {}, {}, {0}},               // CA fixed high
        {0x20, {0}, {}, {}, {0}},               // CA fixed low
        {0xc0, {}, {1}, {0}, {}},               // CB fixed high
        {0xb0, {1}, {0}, {}, {}},               // both fixed
    };
    for (const Case &c : cases) {
        Rig r;
        r.store(TPI_CR, c.cr);
        EXPECT_EQ(r.ca, c.ca_on_cr) << int(c.cr);
        EXPECT_EQ(r.cb, c.cb_on_cr) << int(c.cr);
        // Separates the levels caused by the control register store from those caused by the port
        // accesses below.
        r.ca.clear();
        r.cb.clear();
        r.read(TPI_PRA);
        r.store(TPI_PRB, 0x00);
        EXPECT_EQ(r.ca, c.ca_on_pa_read) << int(c.cr);
        EXPECT_EQ(r.cb, c.cb_on_pb_store) << int(c.cr);
        // The state must equal the last level sent: the one from the port A read if there was one,
        // otherwise the one from the control register store.
        EXPECT_EQ(r.tpi->ca_state, c.ca_on_pa_read.empty() ? (c.ca_on_cr.empty() ? 0 : c.ca_on_cr.back())
                                                           : c.ca_on_pa_read.back());
    }
}

// A script of accesses in interrupt mode: latch a bit (as the pins would),
// store or read a register, or check the interrupt output.
enum Op { LATCH, STORE, READ, IRQ_IS };
// The meaning of arg depends on op: a latch mask for LATCH, a register number for STORE and READ,
// unused for IRQ_IS. The value is the byte to store, the byte expected from a read, or the
// interrupt level expected; LATCH ignores it.
struct Step {
    Op op;
    int arg;
    int value;
};

TEST(TpiCore, InterruptLatchesFollowThePriorityTable)
{
    struct Case {
        const char *name;
        uint8_t cr;
        uint8_t latched; // as a snapshot leaves them, before the mask
        std::vector<Step> steps;
    };
    // In interrupt mode PRC reads as $C0, plus $20 while an interrupt is active, plus the latches:
    // latch $04 reads $C4 when masked and $E4 when active. With priority, pending $0A makes $08
    // active and stacks $02. Reading AIR returns $08 and drops the output, and a store to AIR ends
    // that service and brings $02 forward. Without priority no such store is needed: after $01 is
    // read, latches $10 and $04 become active together as $14.
    const Case cases[] = {
        {"a masked latch waits and interrupts nothing",
         0x03,
         0,
         {{LATCH, 0x04, 0}, {IRQ_IS, 0, 0}, {READ, TPI_PRC, 0xc4}, {READ, TPI_AIR, 0x00}}},
        {"an enabled latch interrupts; reading AIR takes it",
         0x03,
         0,
         {{STORE, TPI_DDRC, 0x04},
          {LATCH, 0x04, 0},
          {IRQ_IS, 0, 3},
          {READ, TPI_PRC, 0xe4},
          {READ, TPI_AIR, 0x04},
          {IRQ_IS, 0, 0},
          {READ, TPI_PRC, 0xc0}}},
        {"latches $05 with one active read $E5",
         0x03,
         0,
         {{STORE, TPI_DDRC, 0x01}, {LATCH, 0x04, 0}, {LATCH, 0x01, 0}, {READ, TPI_PRC, 0xe5}}},
        {"a mask store makes the highest pending latch active and stacks the rest",
         0x03,
         0x0a,
         {{STORE, TPI_DDRC, 0x0a},
          {IRQ_IS, 0, 3},
          {READ, TPI_AIR, 0x08},
          {IRQ_IS, 0, 0},
          {READ, TPI_AIR, 0x00},
          {STORE, TPI_AIR, 0x00},
          {IRQ_IS, 0, 3},
          {READ, TPI_AIR, 0x02},
          {STORE, TPI_AIR, 0x00},
          {IRQ_IS, 0, 0}}},
        {"a higher latch takes over the active one",
         0x03,
         0,
         {{STORE, TPI_DDRC, 0x1f},
          {LATCH, 0x02, 0},
          {LATCH, 0x10, 0},
          {READ, TPI_AIR, 0x10},
          {STORE, TPI_AIR, 0x00},
          {READ, TPI_AIR, 0x02}}},
        {"a lower latch waits behind the active one",
         0x03,
         0,
         {{STORE, TPI_DDRC, 0x1f},
          {LATCH, 0x08, 0},
          {LATCH, 0x01, 0},
          {READ, TPI_AIR, 0x08},
          {STORE, TPI_AIR, 0x00},
          {READ, TPI_AIR, 0x01}}},
        {"a masked higher latch outranks nothing",
         0x03,
         0x10,
         {{STORE, TPI_DDRC, 0x02}, {LATCH, 0x02, 0}, {IRQ_IS, 0, 3}, {READ, TPI_AIR, 0x02}}},
        {"without priority the first latch is active, the others come together",
         0x01,
         0,
         {{STORE, TPI_DDRC, 0x1f},
          {LATCH, 0x01, 0},
          {LATCH, 0x10, 0},
          {LATCH, 0x04, 0},
          {READ, TPI_AIR, 0x01},
          {IRQ_IS, 0, 3},
          {READ, TPI_AIR, 0x14},
          {IRQ_IS, 0, 0},
          {READ, TPI_PRC, 0xc0}}},
        {"a store to PRC clears the latches written 0",
         0x01,
         0,
         {{LATCH, 0x1f, 0}, {STORE, TPI_PRC, 0x05}, {READ, TPI_PRC, 0xc5}}},
        {"without interrupt mode port C is a port",
         0x00,
         0,
         {{STORE, TPI_DDRC, 0xff}, {STORE, TPI_PRC, 0x81}, {READ, TPI_DDRC, 0xff}, {READ, TPI_PRC, 0xff}}},
    };
    for (const Case &c : cases) {
        Rig r;
        // The control register goes first, since it decides whether PRC holds latches or port
        // data. The latches are then placed directly in the register, because a store to PRC in
        // this mode serves to clear latches.
        r.store(TPI_CR, c.cr);
        r.tpi->c_tpi[TPI_PRC] = c.latched;
        // A known level for the scripts that expect 0 although no interrupt call is made.
        r.irq = 0;
        int n = 0;
        for (const Step &s : c.steps) {
            n++;
            switch (s.op) {
            case LATCH:
                // The argument is a mask and not a bit number: $04 is the third latch.
                set_latch_bit(r.tpi, s.arg);
                break;
            case STORE:
                r.store(s.arg, static_cast<uint8_t>(s.value));
                break;
            case READ:
                EXPECT_EQ(r.read(s.arg), s.value) << c.name << ", step " << n;
                break;
            case IRQ_IS:
                EXPECT_EQ(r.irq, s.value) << c.name << ", step " << n;
                break;
            }
        }
    }
}

// INC on a register: the CPU stores the byte it read, a cycle early, then
// the new one.
TEST(TpiCore, ReadModifyWriteStoresTwice)
{
    Rig r;
    r.store(TPI_DDRB, 0xff);
    r.store(TPI_PRB, 0x40);
    // The pins differ from the register ($41 against $40), which shows that the first of the two
    // stores repeats the byte read and not the byte held in the register.
    r.pins[1] = 0x41;
    ASSERT_EQ(r.read(TPI_PRB), 0x41);
    r.stores.clear();
    r.clk = 2000;
    // Raised by hand here, as the CPU would during such an instruction. The core must lower it
    // again and put the clock back to 2000 after the early store at 1999.
    r.rmw = 1;
    r.store(TPI_PRB, 0x42);
    EXPECT_EQ(r.stores, (std::vector<Store>{{'B', 0x41, 1999}, {'B', 0x42, 2000}}));
    EXPECT_EQ(r.rmw, 0);
    EXPECT_EQ(r.clk, 2000u);
    r.stores.clear();
    // A second store without raising the flag shows that one instruction's double store does not
    // carry over to the next.
    r.store(TPI_PRB, 0x43);
    EXPECT_EQ(r.stores, (std::vector<Store>{{'B', 0x43, 2000}})) << "a plain store is one store";
}

// Uses EXPECT and not ASSERT, because the fatal macros need a function returning void. The file
// name is fixed, so a second call in the same directory replaces the earlier snapshot; read the
// first one before writing again.
std::string write_snapshot(Rig &r, const test::TempDir &dir)
{
    const std::string path = dir.file("tpi.ysf");
    Snapshot *out = snapshot_create(path.c_str(), 1, 0, "C128");
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(tpi_snapshot_write_module(r.tpi, out), 0);
    EXPECT_EQ(snapshot_close(out), 0);
    return path;
}

// Returns the module reader's own result, 0 or -1 in these tests. An unopened file gives -2, so it
// cannot be taken for a refused module.
int read_snapshot(Rig &r, const std::string &path)
{
    uint8_t major = 0;
    uint8_t minor = 0;
    Snapshot *in = snapshot_open(path.c_str(), &major, &minor, "C128");
    EXPECT_NE(in, nullptr);
    if (!in) {
        return -2;
    }
    const int result = tpi_snapshot_read_module(r.tpi, in);
    snapshot_close(in);
    return result;
}

TEST(TpiCore, SnapshotRoundTripRestoresRegistersStackAndLines)
{
    test::TempDir dir;
    Rig a;
    // The outputs the restore must reproduce: port A is $0F | $5A = $5F and port B is $F0 | $33 =
    // $F3.
    a.store(TPI_DDRA, 0xf0);
    a.store(TPI_PRA, 0x5a);
    a.store(TPI_DDRB, 0x0f);
    a.store(TPI_PRB, 0x33);
    a.store(TPI_CR, 0xb3); // interrupt and priority mode, CA high, CB low
    a.store(TPI_DDRC, 0x0a);
    // The lower latch comes first, so $08 takes over the active place and $02 moves to the stack.
    // That puts something in the stack for the snapshot to keep.
    set_latch_bit(a.tpi, 0x02);
    set_latch_bit(a.tpi, 0x08);
    ASSERT_EQ(a.tpi->c_tpi[TPI_AIR], 0x08);
    const std::string path = write_snapshot(a, dir);

    Rig b;
    // Overwrites the 0 left by the constructor's reset, so that any call of set_int during the
    // restore would show.
    b.irq = -1;
    ASSERT_EQ(read_snapshot(b, path), 0);
    EXPECT_EQ(memcmp(a.tpi->c_tpi, b.tpi->c_tpi, TPI_REGISTERS), 0);
    EXPECT_EQ(b.tpi->irq_stack, a.tpi->irq_stack);
    EXPECT_EQ(b.tpi->ca_state, 1);
    EXPECT_EQ(b.tpi->cb_state, 0);
    EXPECT_EQ(b.ca, (std::vector<int>{1}));
    EXPECT_EQ(b.cb, (std::vector<int>{0}));
    // interrupt mode: port C is no port, so only A and B are restored
    EXPECT_EQ(b.undumps, (std::vector<Store>{{'A', 0x5f, 0}, {'B', 0xf3, 0}}));
    EXPECT_EQ(b.tpi->oldpa, 0x5f);
    EXPECT_EQ(b.restored_irq, 3);
    EXPECT_EQ(b.irq, -1) << "a restore is no interrupt edge";
    EXPECT_TRUE(b.stores.empty());
    // the restored chip goes on as the saved one
    EXPECT_EQ(b.read(TPI_AIR), 0x08);
    // Ends the service of $08. That $02 comes up next proves the stack was restored in working
    // order and not merely copied.
    b.store(TPI_AIR, 0);
    EXPECT_EQ(b.read(TPI_AIR), 0x02);

    // Control register 0 makes port C a plain port, which sends $00 | $42 = $42. It is looked for
    // at the back, as port C is restored after A and B.
    Rig c;
    c.store(TPI_DDRC, 0xff);
    c.store(TPI_PRC, 0x42);
    const std::string plain = write_snapshot(c, dir);
    Rig d;
    ASSERT_EQ(read_snapshot(d, plain), 0);
    EXPECT_EQ(d.undumps.back(), (Store{'C', 0x42, 0})) << "port C restored outside interrupt mode";
}

// A module named "TPI" with the version and the bytes given.
std::string hostile_module(const test::TempDir &dir, uint8_t major, const std::vector<uint8_t> &bytes)
{
    const std::string path = dir.file("hostile.ysf");
    // The bytes are written raw, without the chip's own writer, so the module can hold values or
    // lengths that writer would not produce.
    Snapshot *out = snapshot_create(path.c_str(), 1, 0, "C128");
    SnapshotModule *m = snapshot_module_create(out, "TPI", major, 0);
    for (uint8_t b : bytes) {
        snapshot_module_write_byte(m, b);
    }
    snapshot_module_close(m);
    snapshot_close(out);
    return path;
}

TEST(TpiCore, DamagedSnapshotIsRefusedWithNothingChanged)
{
    test::TempDir dir;
    // The layout: the registers in their own order, then the interrupt stack at index 8 and the
    // output lines at index 9. The $80 there stands for CA high, which the accepted case checks.
    const std::vector<uint8_t> good = {0x11, 0x22, 0x33, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x80};
    struct Case {
        const char *name;
        uint8_t major;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<uint8_t> short_module(good.begin(), good.end() - 1);
    std::vector<uint8_t> bad_air = good;
    // The latches occupy bits 0 to 4, so $20 names none of them. The stack byte $81 below is
    // refused for its bit 7 in the same way.
    bad_air[TPI_AIR] = 0x20;
    std::vector<uint8_t> bad_stack = good;
    bad_stack[8] = 0x81;
    std::vector<uint8_t> bad_lines = good;
    bad_lines[9] = 0x01;
    const Case cases[] = {
        {"a good module", 1, good, 0},
        {"another major version", 2, good, -1},
        {"version 0", 0, good, -1},
        {"a byte short", 1, short_module, -1},
        {"an active interrupt beyond the latches", 1, bad_air, -1},
        {"a stacked latch that does not exist", 1, bad_stack, -1},
        {"line bits that were never written", 1, bad_lines, -1},
    };
    for (const Case &c : cases) {
        const std::string path = hostile_module(dir, c.major, c.bytes);
        // A new chip for each case, with port A sending $F0 | $07 = $F7, a state that none of the
        // modules would produce.
        Rig r;
        r.store(TPI_DDRA, 0x0f);
        r.store(TPI_PRA, 0x07);
        uint8_t before[TPI_REGISTERS];
        memcpy(before, r.tpi->c_tpi, sizeof before);
        r.ca.clear();
        EXPECT_EQ(read_snapshot(r, path), c.result) << c.name;
        if (c.result < 0) {
            // A refusal must be complete: registers, port outputs, lines and interrupt all stay as
            // they were. The reader therefore has to check every byte before it applies the first,
            // or a module that is bad only at its end would leave half a restore.
            EXPECT_EQ(memcmp(before, r.tpi->c_tpi, sizeof before), 0) << c.name;
            EXPECT_TRUE(r.undumps.empty()) << c.name;
            EXPECT_TRUE(r.ca.empty()) << c.name;
            EXPECT_EQ(r.restored_irq, -1) << c.name;
            EXPECT_EQ(r.tpi->oldpa, 0xf7) << c.name;
        } else {
            EXPECT_EQ(r.tpi->c_tpi[TPI_PRA], 0x11) << c.name;
            EXPECT_EQ(r.tpi->ca_state, 1) << c.name;
        }
    }
    Rig r;
    const std::string other = hostile_module(dir, 1, good);
    // The chip's name is also the name of the module it looks for. The file is a good one, so the
    // name alone causes this refusal.
    r.tpi->myname[0] = 'X'; // a chip of another name finds no module
    EXPECT_EQ(read_snapshot(r, other), -1);
}

} // namespace
