/*
 * The CS8900a Ethernet cartridge: the TFE ("The Final Ethernet", the chip's
 * sixteen I/O bytes repeated across the I/O1 page) or the RR-Net (the chip
 * on a clock port, its register pairs swapped and ports 0-1 not wired).
 *
 * Emulated: the 4 KB PacketPage with the registers a driver uses, the eight
 * I/O ports (receive/transmit data, TxCMD, TxLength, ISQ, the PacketPage
 * pointer and two data ports), the receive filter (individual address,
 * broadcast, multicast and the 64-bit hash of the CRC-32 of the destination),
 * one received frame in the receive buffer and the transmit buffer. Frames
 * come from and go to a host adapter (arch/tfearch.h). Not emulated:
 * interrupts, DMA, the EEPROM, collisions; a frame is fetched from the host
 * only when the program reads RxEvent.
 *
 * Reference: Cirrus Logic CS8900A Product Data Sheet (DS271).
 */
#pragma once

#include <cstdint>

// PacketPage addresses
enum {
    TFE_PP_PRODUCT_ID = 0x0000,
    TFE_PP_RXCFG = 0x0102,
    TFE_PP_RXCTL = 0x0104,
    TFE_PP_TXCFG = 0x0106,
    TFE_PP_TXCMD_ACCEPTED = 0x0108,
    TFE_PP_LINECTL = 0x0112,
    TFE_PP_SELFCTL = 0x0114,
    TFE_PP_ISQ = 0x0120,
    TFE_PP_RXEVENT = 0x0124,
    TFE_PP_BUSST = 0x0138,
    TFE_PP_TXCMD = 0x0144,
    TFE_PP_TXLENGTH = 0x0146,
    TFE_PP_HASH = 0x0150,
    TFE_PP_MAC = 0x0158,
    TFE_PP_RXSTATUS = 0x0400,
    TFE_PP_RXLENGTH = 0x0402,
    TFE_PP_RXFRAME = 0x0404,
    TFE_PP_TXFRAME = 0x0A00,
    TFE_PP_SIZE = 0x1000,
};

// I/O ports (in the TFE wiring; the RR-Net swaps the halves)
enum {
    TFE_PORT_RXTXDATA = 0x00,
    TFE_PORT_RXTXDATA2 = 0x02,
    TFE_PORT_TXCMD = 0x04,
    TFE_PORT_TXLENGTH = 0x06,
    TFE_PORT_ISQ = 0x08,
    TFE_PORT_PPPTR = 0x0a,
    TFE_PORT_PPDATA = 0x0c,
    TFE_PORT_PPDATA2 = 0x0e,
};

// RxEvent / RxStatus bits
enum {
    TFE_RX_IAHASH = 0x0040,
    TFE_RX_OK = 0x0100,
    TFE_RX_HASHED = 0x0200,
    TFE_RX_INDIVIDUAL = 0x0400,
    TFE_RX_BROADCAST = 0x0800,
    TFE_RX_RUNT = 0x2000,
    TFE_RX_EXTRADATA = 0x4000,
};

// The chip's limits: the longest frame received (with its CRC), the longest
// sent without and with the CRC inhibited.
enum { TFE_FRAME_MAX = 1518, TFE_TX_MAX = 1514, TFE_TX_MAX_NOCRC = 1518 };

// Non-zero while "ETHERNET_ACTIVE" is on; non-zero in RR-Net mode.
extern int tfe_enabled;
extern int tfe_as_rr_net;

// --- life cycle
int tfe_resources_init(void);
int tfe_cmdline_options_init(void);
void tfe_init(void);
void tfe_shutdown(void);
// Chip reset (SelfCTL RESET, activation, a change of wiring).
void tfe_reset(void);

// --- register access: port 0-15, as wired
uint8_t tfe_read(uint16_t reg);
void tfe_store(uint16_t reg, uint8_t value);
// The 16-bit PacketPage word as stored, without side effects; 0 while off.
uint16_t tfe_packetpage_peek(uint16_t address);

// --- the host's adapters, for the settings dialog: 1 ok, 0 failed or at
// the end; name and description are heap copies the caller frees.
int tfe_enumadapter_open(void);
int tfe_enumadapter_next(char **name, char **description);
int tfe_enumadapter_close(void);
