/*
 * What an RS-232 peer sends, into the ACIA cartridge of the whole machine,
 * through a real TCP connection on 127.0.0.1 (the target listens, the ACIA's
 * device connects). The first four bytes set the cartridge up: byte 0 the
 * mode (bits 0-1, modulo 3) and the interrupt setting (bits 2-3, modulo 3),
 * byte 1 the control register (its rate kept at 9600 baud or faster, so an
 * input runs in a moment), byte 2 the command register (DTR always on),
 * byte 3 the Turbo232 extended register; byte 4 the program's habits (bit 0
 * echo each byte, bit 1 leave the receiver alone for a while). The rest, up to 4 KiB, is the stream the
 * peer sends; then it closes the connection. Each input ends with DTR off.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/resources.h"
#include "expansion/acia.h"
#include "expansion/rs232drv.h"
#include "fuzz/fuzz-machine.h"
#include "fuzz/fuzz-peer.h"
#include "fuzz/fuzz.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"

enum { STREAM_MAX = 4096, HEADER = 5 };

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

// The status shows only the bits the chip has.
static void check_status(uint8_t status)
{
    if (status & 0x63) {
        abort();
    }
}

static void serve(int peer, const uint8_t *stream, size_t size, uint8_t habits)
{
    size_t sent = 0;
    int closed = 0;
    int idle = 0; // rounds since the last byte came
    for (int round = 0; round < 3 * STREAM_MAX + 512; round++) {
        if (!closed) {
            fuzz::peer_send(peer, stream, size, &sent);
        }
        if (!closed && sent == size) {
            shutdown(peer, SHUT_WR); // the peer hangs up: the device reports it
            closed = 1;
        }
        maincpu_run_passes(static_cast<uint32_t>(acia_ticks()) / 2 + 2);
        if (round % 32 == 0) {
            fuzz::peer_drain(peer); // the socket holds far more than one stream echoed
        }
        if ((habits & 2) && round % 64 < 8) {
            continue; // the receiver left alone: nothing is lost, nothing piles up
        }
        uint8_t status = acia_read(ACIA_STATUS);
        check_status(status);
        idle++;
        if (status & ACIA_ST_RX_FULL) {
            idle = 0;
            uint8_t byte = acia_read(ACIA_DATA);
            if ((habits & 1) && (status & ACIA_ST_TX_EMPTY)) {
                acia_store(ACIA_DATA, byte);
            }
        }
        if (rs232drv_pending_output(0) > RS232_TX_BUFFER) {
            abort();
        }
        // the stream is through: loopback hands a sent byte over at once,
        // so a few byte times with nothing new see the hang-up as well
        if (closed && idle > 16) {
            break;
        }
    }
}

// The CPU idles in RAM with interrupts on; its IRQ and NMI handlers only
// return, so the cartridge's line stays until the target reads the status.
static void idle_program(void)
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < HEADER) {
        return 0;
    }
    size_t length = size - HEADER;
    if (length > STREAM_MAX) {
        length = STREAM_MAX;
    }
    idle_program();
    resources_set_string("RsDevice1", fuzz::peer_listen().c_str());
    resources_set_int("Acia1Dev", 0);
    resources_set_int("Acia1Enable", 1);
    int mode = (data[0] & 3) % 3;
    resources_set_int("Acia1Mode", mode);
    resources_set_int("Acia1Irq", ((data[0] >> 2) & 3) % 3);
    // 9600 baud and up; on a Turbo232 control 0 with the extended register
    uint8_t control = static_cast<uint8_t>(data[1] & 0x1f);
    if (((control & 0x0f) != 0 || mode != ACIA_MODE_TURBO232) && (control & 0x0f) < 0x0e) {
        control = static_cast<uint8_t>(control | 0x0e);
    }
    acia_store(ACIA_CONTROL, 0);
    acia_store(ACIA_EXTENDED, data[3]);
    acia_store(ACIA_CONTROL, control);
    acia_store(ACIA_COMMAND, static_cast<uint8_t>(data[2] | 1));
    int peer = fuzz::peer_accept();
    if (peer < 0) {
        abort(); // the device must connect to a peer that listens
    }
    serve(peer, data + HEADER, length, data[4]);
    acia_store(ACIA_COMMAND, 0);
    close(peer);
    resources_set_int("Acia1Enable", 0);
    fuzz::machine_restore(0);
    return 0;
}
