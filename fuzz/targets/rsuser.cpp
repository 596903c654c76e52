/*
 * What an RS-232 peer sends into the user-port RS-232 of the whole machine,
 * through a real TCP connection on 127.0.0.1 that the target accepts and
 * then closes: the bytes come in on CIA 2's lines (the receive bit on PB0,
 * a FLAG edge at each start bit, the byte in the serial register). Byte 0:
 * bits 0-2 the rate (300, 1200, 2400, 4800, 9600, 19200, 38400, 57600 baud),
 * bit 3 FLAG on the NMI; byte 1 the program's habits: bit 0 each byte sent
 * back through the shift register path, bit 1 sent back bit by bit on PA2
 * (at 2400 baud and below), bit 2 port B read every round, bit 3 RTS
 * toggled with each byte. The rest is the stream, cut so that it takes at
 * most about half a million cycles at its rate. DTR falling opens the line;
 * each input ends with the interface off.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/resources.h"
#include "expansion/rs232drv.h"
#include "expansion/rsuser.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz-peer.h"
#include "fuzz/fuzz.h"
#include "machine/c128mem.h"
#include "machine/cia2.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"

namespace {

constexpr size_t HEADER = 2;
constexpr size_t STREAM_MAX = 1024;
constexpr uint32_t CYCLE_BUDGET = 500000;
const int rates[8] = {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600};

// The CPU idles in RAM with interrupts on; its IRQ and NMI handlers only
// return, so CIA 2's NMI stays until the target reads the interrupt register.
void idle_program(void)
{
    static const uint8_t idle[] = {0x58, 0x4c, 0x00, 0x10}; // $1000: CLI; JMP $1000
    memcpy(&c128mem_ram[0x1000], idle, sizeof idle);
    c128mem_ram[0x1100] = 0x40; // RTI
    for (uint16_t vector : {0xfffa, 0xfffe}) {
        c128mem_ram[vector] = 0x00;
        c128mem_ram[vector + 1] = 0x11;
    }
    mmu_store(0xd500, 0x3e); // RAM everywhere, I/O at $D000
    maincpu_regs.pc = 0x1000;
}

struct Program {
    uint8_t habits;
    int rate;
    uint8_t pa;
    uint8_t pb;
    uint32_t tx_frame; // the bits still to go out on PA2, lowest first
    int tx_bits;
};

void took(Program &p, uint8_t byte)
{
    if (p.habits & 1) {
        rsuser_send_sdr_byte(byte);
    }
    if ((p.habits & 2) && p.rate <= 2400 && p.tx_bits == 0) {
        p.tx_frame = 0x200u | static_cast<uint32_t>(byte) << 1; // start 0, 8 data, stop 1
        p.tx_bits = 10;
    }
    if (p.habits & 8) {
        p.pb ^= 0x02;
        cia2_store(0xdd01, p.pb);
    }
}

void serve(Program &p, int peer, const uint8_t *stream, size_t size)
{
    RsUserLines lines;
    rsuser_lines(&lines);
    const uint32_t bit_time = static_cast<uint32_t>(lines.bit_time);
    const uint32_t round_time = p.rate <= 2400 ? bit_time : static_cast<uint32_t>(lines.char_time) / 2;
    const uint32_t idle_limit = 4 * static_cast<uint32_t>(lines.char_time) / round_time + 2;
    size_t sent = 0;
    bool closed = false;
    uint32_t idle = 0;
    const uint32_t rounds = CYCLE_BUDGET / round_time + 64;
    for (uint32_t round = 0; round < rounds; round++) {
        fuzz::peer_send(peer, stream, size, &sent);
        if (!closed && sent == size) {
            shutdown(peer, SHUT_WR); // the peer hangs up: the device reports it
            closed = true;
        }
        if (p.tx_bits > 0) {
            const uint8_t level = (p.tx_frame & 1) ? 0x04 : 0x00;
            cia2_store(0xdd00, static_cast<uint8_t>((p.pa & ~0x04) | level));
            p.tx_frame >>= 1;
            p.tx_bits--;
        }
        const uint32_t until = maincpu_clk + round_time;
        while (static_cast<int32_t>(until - maincpu_clk) > 0) {
            maincpu_run_passes(round_time / 3 + 1);
        }
        if (round % 32 == 0) {
            fuzz::peer_drain(peer); // the socket holds far more than one stream echoed
        }
        if (p.habits & 4) {
            (void)cia2_read(0xdd01);
        }
        idle++;
        if (cia2_read(0xdd0d) & 0x08) { // the serial register is full
            idle = 0;
            took(p, cia2_read(0xdd0c));
        }
        if (rs232drv_pending_output(0) > RS232_TX_BUFFER) {
            abort();
        }
        // the stream is through and a few character times passed without a byte
        if (closed && idle > idle_limit) {
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    (void)argc;
    (void)argv;
    fuzz::setup_process();
    fuzz::machine_start();
    fuzz::machine_restore(0); // the baseline, without the start's reset pending
    // one frame drawn in 50: the screen is not what the stream reaches
    if (resources_set_int("RefreshRate", 50) < 0) {
        abort();
    }
    fuzz::peer_listen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER) {
        return 0;
    }
    Program p = {};
    p.habits = data[1];
    p.rate = rates[data[0] & 7];
    idle_program();
    resources_set_string("RsDevice1", fuzz::peer_listen().c_str());
    resources_set_int("RsUserDev", 0);
    resources_set_int("RsUserBaud", p.rate);
    resources_set_int("RsUserEnable", 1);
    RsUserLines lines;
    rsuser_lines(&lines);
    size_t length = size - HEADER;
    const size_t fits = CYCLE_BUDGET / static_cast<uint32_t>(lines.char_time);
    length = length < fits ? length : fits;
    length = length < STREAM_MAX ? length : STREAM_MAX;

    cia2_store(0xdd0d, (data[0] & 8) ? 0x90 : 0x10); // FLAG on the NMI, or masked
    cia2_store(0xdd02, static_cast<uint8_t>(cia2_peek(0xdd02) | 0x04));
    p.pa = static_cast<uint8_t>(cia2_peek(0xdd00) | 0x04); // TXD idles high
    cia2_store(0xdd00, p.pa);
    p.pb = 0x06;
    cia2_store(0xdd01, p.pb); // high before they turn outputs: DTR does not fall yet
    cia2_store(0xdd03, 0x06); // RTS and DTR out
    p.pb = 0x02;
    cia2_store(0xdd01, p.pb); // DTR falls: the line opens
    int peer = fuzz::peer_accept();
    if (peer < 0) {
        abort(); // the device must connect to a peer that listens
    }
    serve(p, peer, data + HEADER, length);
    close(peer);
    resources_set_int("RsUserEnable", 0);
    fuzz::machine_restore(0);
    return 0;
}
