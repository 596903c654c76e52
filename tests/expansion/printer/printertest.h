/*
 * The printers on the whole machine in a test: the machine initialised
 * over the test ROM set and the project's printer files, and an output
 * "capture" that keeps what a driver sends to each slot.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/resources.h"
#include "expansion/printer.h"
#include "tests/support/testmachine.h"
#include "video/gfxoutput.h"
#include "tests/support/testsupport.h"

namespace test {

struct PrinterCapture {
    static inline std::string text[PRINTER_SLOTS];
    static inline int opens[PRINTER_SLOTS];
    static inline int closes[PRINTER_SLOTS];
    static inline size_t limit = 0; // bytes kept per slot; 0 keeps all
    static inline size_t bytes[PRINTER_SLOTS];
    static inline size_t rows[PRINTER_SLOTS];
    static inline size_t inked_rows[PRINTER_SLOTS]; // rows that hold a '*'
    static inline bool row_inked[PRINTER_SLOTS];
    static inline PrinterOutputParams params[PRINTER_SLOTS];

    static int open(unsigned int slot, PrinterOutputParams *p)
    {
        opens[slot]++;
        if (p) {
            params[slot] = *p;
        }
        return 0;
    }
    static int close(unsigned int slot)
    {
        closes[slot]++;
        return 0;
    }
    static int putc(unsigned int slot, uint8_t byte)
    {
        bytes[slot]++;
        if (byte == '*') {
            row_inked[slot] = true;
        }
        if (byte == 10) {
            rows[slot]++;
            inked_rows[slot] += row_inked[slot];
            row_inked[slot] = false;
        }
        if (limit == 0 || text[slot].size() < limit) {
            text[slot] += static_cast<char>(byte);
        }
        return 0;
    }
    static int getc(unsigned int, uint8_t *) { return -1; }
    static int flush(unsigned int) { return 0; }

    static void clear(void)
    {
        for (int i = 0; i < PRINTER_SLOTS; i++) {
            text[i].clear();
            opens[i] = closes[i] = 0;
            bytes[i] = rows[i] = inked_rows[i] = 0;
            row_inked[i] = false;
            params[i] = PrinterOutputParams{};
        }
        limit = 0;
    }

    static void install(void)
    {
        static const PrinterOutput output = {
            .name = "capture", .open = open, .close = close, .putc = putc, .getc = getc, .flush = flush};
        printer_output_register(&output);
        clear();
    }
};

class PrinterMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        WholeMachine::register_all();
        gfxoutput_init(); // the program registers the picture writers before the machine
        {
            DebugCapture capture;
            WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
            init_log = capture.joined();
        }
        PrinterCapture::install();
        ASSERT_EQ(resources_set_string("PrinterTextDevice1", dir.file("nuboprnt.out").c_str()), 0);
    }
    void TearDown() override
    {
        printer_shutdown();
        WholeMachine::shut_down();
        gfxoutput_shutdown();
    }

    std::string init_log;
    TempDir dir;
};

} // namespace test
