/*
 * The MOS 6525 TPI (tri-port interface): ports A, B and C with their data
 * direction registers, the control register with the CA and CB outputs,
 * and in interrupt mode (CR bit 0) the five interrupt latches I0-I4 on
 * port C with DDRC as their mask, the active interrupt register and the
 * stack of latches waiting behind the active one. In priority mode (CR bit
 * 1) I4 is the highest, I0 the lowest.
 *
 * The core knows nothing of what is wired to the pins: the owner fills the
 * callback slots, and the core calls them when a port is written, read or
 * restored, when CA or CB change and when its interrupt output changes.
 * The port inputs are not latched (no CA/CB input edges latch I3/I4).
 */
#pragma once

#include <cstdint>

struct Snapshot;

// Register numbers (address AND 7).
enum {
    TPI_PRA = 0,
    TPI_PRB = 1,
    TPI_PRC = 2,
    TPI_DDRA = 3,
    TPI_DDRB = 4,
    TPI_DDRC = 5,
    TPI_CR = 6,
    TPI_AIR = 7,
    TPI_REGISTERS = 8,
};

// Control register bits.
enum {
    TPI_CR_IRQ_MODE = 0x01, // port C bits 0-4 are the latches, DDRC the mask
    TPI_CR_PRIORITY = 0x02,
    TPI_CR_CA_LEVEL = 0x10,
    TPI_CR_CA_FIXED = 0x20, // CA follows bit 4; else a pulse after a port A read
    TPI_CR_CB_LEVEL = 0x40,
    TPI_CR_CB_FIXED = 0x80, // CB follows bit 6; else a pulse after a port B store
};

constexpr uint8_t TPI_LATCH_BITS = 0x1f;

struct TpiContext {
    uint8_t c_tpi[TPI_REGISTERS];
    uint8_t irq_stack;   // latches waiting behind the active one
    uint8_t last_read;   // for the read-modify-write double store
    int irq_line;        // owner data for the interrupt callbacks
    uint8_t oldpa;       // last values sent to the port stores: (NOT DDR) OR PR
    uint8_t oldpb;
    uint8_t oldpc;
    uint8_t ca_state;
    uint8_t cb_state;
    int log;
    char *myname;
    int irq_number;      // given to set_int while an interrupt is active
    uint32_t *clk_ptr;
    int *rmw_flag;
    void *prv;           // the owner's record, freed with the context
    void *context;       // the owner

    void (*store_pa)(TpiContext *tpi, uint8_t byte);
    void (*store_pb)(TpiContext *tpi, uint8_t byte);
    void (*store_pc)(TpiContext *tpi, uint8_t byte);
    uint8_t (*read_pa)(TpiContext *tpi);
    uint8_t (*read_pb)(TpiContext *tpi);
    uint8_t (*read_pc)(TpiContext *tpi);
    void (*undump_pa)(TpiContext *tpi, uint8_t byte);
    void (*undump_pb)(TpiContext *tpi, uint8_t byte);
    void (*undump_pc)(TpiContext *tpi, uint8_t byte);
    void (*reset)(TpiContext *tpi);
    void (*set_ca)(TpiContext *tpi, int level);
    void (*set_cb)(TpiContext *tpi, int level);
    void (*set_int)(int irq_line, int value);
    void (*restore_int)(int irq_line, int value);
};

// --- life cycle
// Every callback slot the empty function; the owner fills what it needs.
void tpi_fill_empty_callbacks(TpiContext *tpi);
void tpi_reset(TpiContext *tpi);
// Clears the stack and the last byte read; once after allocation.
void tpi_clear_irq_state(TpiContext *tpi);
// Frees the name, prv and the context; null does nothing.
void tpi_shutdown(TpiContext *tpi);

// --- registers (address AND 7)
void tpi_store(TpiContext *tpi, uint16_t address, uint8_t byte);
uint8_t tpi_read(TpiContext *tpi, uint16_t address);

// --- interrupt latches
void set_latch_bit(TpiContext *tpi, int bit);
uint8_t push_irq_state(TpiContext *tpi);
void pop_irq_state(TpiContext *tpi);

// --- snapshot: the module named after the chip, version 1.0
int tpi_snapshot_write_module(TpiContext *tpi, Snapshot *s);
// -1 for a missing, other-major or damaged module; nothing is applied then.
int tpi_snapshot_read_module(TpiContext *tpi, Snapshot *s);
