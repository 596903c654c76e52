/*
 * A bus unit for the serial tests: it records every handler call as text
 * and serves a file from a fixed buffer, with EOI on its last byte.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "serial/serial.h"

namespace test {

// Serves as a serial unit whose handlers do nothing but log and return preset results. attach puts
// them in the device table; from then on bus traffic adds lines to calls, and a test compares
// joined() with the text it expects. The state is static because the handlers are passed as plain
// function pointers, so it outlives a test, and reset has to run before the next one.
struct FakeDevice {
    static inline std::vector<std::string> calls;
    static inline std::string file = "ABC"; // what channel reads serve
    static inline size_t position;
    static inline int open_result;
    static inline int put_result;

    static void note(const char *format, unsigned int a, unsigned int b = 0)
    {
        char text[64];
        snprintf(text, sizeof text, format, a, b);
        calls.push_back(text);
    }

    static int get(Vdrive *context, uint8_t *data, unsigned int secondary)
    {
        (void)context;
        note("get %u", secondary);
        // With "ABC", the C comes back with EOI; a further read gets 0x0d with EOI and TIMEOUT, as
        // does the first read of an empty file.
        if (position >= file.size()) {
            *data = 0x0d;
            return SERIAL_ST_EOI | SERIAL_ST_TIMEOUT;
        }
        *data = static_cast<uint8_t>(file[position++]);
        return position == file.size() ? SERIAL_ST_EOI : SERIAL_ST_OK;
    }

    static int put(Vdrive *context, uint8_t data, unsigned int secondary)
    {
        (void)context;
        note("put %02x %u", data, secondary);
        return put_result;
    }

    static int open(Vdrive *context, const uint8_t *name, unsigned int length, unsigned int secondary)
    {
        (void)context;
        // The length and channel are logged as well, so opening GAME on channel 2 gives "open GAME
        // 4 2".
        std::string text = name ? std::string(reinterpret_cast<const char *>(name), length) : "<none>";
        calls.push_back("open " + text + " " + std::to_string(length) + " " + std::to_string(secondary));
        // Channels share one position, so opening one restarts the file for them all.
        position = 0;
        return open_result;
    }

    static int close(Vdrive *context, unsigned int secondary)
    {
        (void)context;
        note("close %u", secondary);
        return 0;
    }

    static void flush(Vdrive *context, unsigned int secondary)
    {
        (void)context;
        note("flush %u", secondary);
    }

    static void listen(Vdrive *context, unsigned int secondary)
    {
        (void)context;
        note("listen %u", secondary);
    }

    static void reset(void)
    {
        calls.clear();
        file = "ABC";
        position = 0;
        open_result = 0;
        put_result = 0;
    }

    static int attach(int unit, const char *name = "Fake")
    {
        return serial_device_attach(unit, name, get, put, open, close, flush, listen);
    }

    static std::string joined(void)
    {
        std::string text;
        for (const std::string &call : calls) {
            if (!text.empty()) {
                text += "; ";
            }
            text += call;
        }
        return text;
    }
};

} // namespace test
