/*
 * CatWeasel MK3 PCI driver: register writes go to the card as (register,
 * value) pairs; only POT X/Y, OSC3 and ENV3 are read back from the chip,
 * the other registers from the last values stored.
 *
 * --- device controls
 * --- open and close
 * --- register access
 */
#include "sound/sid/catweasel.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "sound/sid/sidport.h"

// Drives up to four SID chips through the control calls of a replaceable back end. Opening gathers
// the devices that answer into a packed handle table, silences them and sends the clock mode;
// stores then update a mirror and go on to the chip, and reads use the chip or the mirror
// depending on the register. Handles are only valid with the back end that opened them, so both
// are kept together and old handles are closed before the back end changes.
constexpr int CATWEASEL_CHIPS = 4;

// Indexed by chip number; -1 marks a closed slot.
static int catweasel_handles[CATWEASEL_CHIPS] = {-1, -1, -1, -1};
static uint8_t catweasel_mirror[CATWEASEL_CHIPS][32];
// Kept even while nothing is open, so a clock set early still reaches the cards when they are
// opened.
static uint8_t catweasel_ntsc;
static int catweasel_exit_registered;
// The back end the handles belong to.
static const SidPortBackend *catweasel_backend;

// --- device controls

static int any_open(void)
{
    for (int handle : catweasel_handles) {
        if (handle >= 0) {
            return 1;
        }
    }
    return 0;
}

static void send(int chip, uint32_t code, const uint8_t *bytes, int size, uint8_t *answer, int answer_size)
{
    // Needs an open handle, which callers check first; a handle of 0 or more also implies that the
    // back end is set. The outcome of the control is not reported.
    catweasel_backend->catweasel_control(catweasel_handles[chip], code, bytes, size, answer, answer_size);
}

// Registers 0-24 of every open chip become 0, in one control per chip.
static void catweasel_mute(void)
{
    uint8_t pairs[50];
    for (int reg = 0; reg < 25; reg++) {
        pairs[2 * reg] = static_cast<uint8_t>(reg);
        pairs[2 * reg + 1] = 0;
    }
    for (int chip = 0; chip < CATWEASEL_CHIPS; chip++) {
        if (catweasel_handles[chip] >= 0) {
            send(chip, CATWEASEL_IOCTL_PEEK_POKE, pairs, sizeof pairs, nullptr, 0);
        }
    }
    // Clears all four mirrors, including those of closed chips, so later reads of registers 0-24
    // give 0.
    memset(catweasel_mirror, 0, sizeof catweasel_mirror);
}

static void send_clock(void)
{
    for (int chip = 0; chip < CATWEASEL_CHIPS; chip++) {
        if (catweasel_handles[chip] >= 0) {
            send(chip, CATWEASEL_IOCTL_SET_CLOCK, &catweasel_ntsc, 1, nullptr, 0);
        }
    }
}

static void close_handles(void)
{
    for (int &handle : catweasel_handles) {
        if (handle >= 0) {
            catweasel_backend->catweasel_close(handle);
        }
        // Marking the slot closed makes a repeated call harmless and lets the exit handler see
        // that nothing is left to do.
        handle = -1;
    }
}

// --- open and close

static void close_at_exit(void)
{
    if (any_open()) {
        catweasel_close();
    }
}

int catweasel_open(void)
{
    if (catweasel_backend != nullptr) {
        // Must run while the old back end is still stored, since its close function owns these
        // handles. A reopen that then fails leaves no chip open.
        close_handles();
    }
    const SidPortBackend *backend = sidport_backend();
    if (backend->catweasel_open == nullptr || backend->catweasel_close == nullptr ||
        backend->catweasel_control == nullptr) {
        return -1;
    }
    catweasel_backend = backend;
    int found = 0;
    for (int i = 1; i <= CATWEASEL_CHIPS; i++) {
        int handle = backend->catweasel_open(i);
        if (handle >= 0) {
            // Chip numbers are packed, not device numbers: if only devices 2 and 4 open, they
            // become chips 0 and 1 and are logged as #1 and #2.
            catweasel_handles[found++] = handle;
            log_message(LOG_CHANNEL_DEFAULT, "Found CatWeasel MK3 PCI #%i", found);
        }
    }
    if (found == 0) {
        return -1;
    }
    log_message(LOG_CHANNEL_DEFAULT, "Found and opened a CatWeasel MK3 PCI SID");
    catweasel_mute();
    send_clock();
    if (!catweasel_exit_registered) {
        // Stays 0 if the registration failed, so the next successful open tries again; once it
        // worked, reopening does not stack further handlers.
        catweasel_exit_registered = atexit(close_at_exit) == 0;
    }
    return 0;
}

int catweasel_close(void)
{
    if (catweasel_backend != nullptr) {
        // Muting needs the handles, so it has to come before they are closed.
        catweasel_mute();
        close_handles();
    }
    log_message(LOG_CHANNEL_DEFAULT, "Closed CatWeasel MK3 PCI SID");
    return 0;
}

void catweasel_set_clock(int cycles_per_second)
{
    // Exactly 1000000 still gives 0. The PAL clock of 985248 gives 0, the NTSC clock of 1022730
    // gives 1.
    catweasel_ntsc = cycles_per_second > 1000000 ? 1 : 0;
    if (catweasel_backend != nullptr) {
        send_clock();
    }
}

// --- register access

int catweasel_read(uint16_t reg, int chip)
{
    if (chip >= 0 && chip < CATWEASEL_CHIPS) {
        // Registers 25-28 need an open chip; with a closed one the call ends in the error below
        // and returns 0.
        if (reg >= 25 && reg <= 28 && catweasel_handles[chip] >= 0) {
            uint8_t command[2] = {0x20, static_cast<uint8_t>(reg)};
            // Preset so that a control that delivers no byte reads as 0.
            uint8_t answer = 0;
            send(chip, CATWEASEL_IOCTL_PEEK_POKE, command, 2, &answer, 1);
            return answer;
        }
        if (reg <= 24) {
            return catweasel_mirror[chip][reg];
        }
    }
    log_error(LOG_CHANNEL_NONE, "CatWeasel MK3 PCI does not support SID #%i", chip);
    return 0;
}

void catweasel_store(uint16_t reg, uint8_t value, int chip)
{
    if (chip < 0 || chip >= CATWEASEL_CHIPS) {
        log_error(LOG_CHANNEL_NONE, "CatWeasel MK3 PCI does not support SID #%i", chip);
        return;
    }
    if (reg > 24) {
        log_error(LOG_CHANNEL_NONE, "CatWeasel MK3 PCI store at address %04x", reg);
        return;
    }
    // Updated before the handle is tested, so a chip that is not open still reads back what was
    // stored.
    catweasel_mirror[chip][reg] = value;
    if (catweasel_handles[chip] >= 0) {
        uint8_t pair[2] = {static_cast<uint8_t>(reg), value};
        send(chip, CATWEASEL_IOCTL_PEEK_POKE, pair, 2, nullptr, 0);
    }
}
