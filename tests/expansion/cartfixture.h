/*
 * The cartridge port on its own over the C64 memory tables: the port's
 * settings and options, the main CPU's alarms and interrupt status, the
 * VIC-IIe's bus value BUS, the computer's RAM filled with M_RAM and the C64
 * BASIC and KERNAL with M_BASIC and M_KERNAL, so a read shows what answers.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/resources.h"
#include "expansion/cart/cartridge.h"
#include "machine/c128mem.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "video/vicii.h"

namespace carttest {

constexpr uint8_t BUS = 0x5a;
constexpr uint8_t M_RAM = 0xb0;
constexpr uint8_t M_BASIC = 0xab;
constexpr uint8_t M_KERNAL = 0xcd;

class PortFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_close_all();
        ASSERT_EQ(resources_init("C128"), 0);
        ASSERT_EQ(cmdline_init(), 0);
        ASSERT_EQ(cartridge_port_reset_claims(), 0);
        ASSERT_EQ(cartridge_resources_init(), 0);
        ASSERT_EQ(cartridge_cmdline_options_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        ASSERT_EQ(resources_set_int("CartridgeReset", 0), 0);
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        cartridge_init();
        vicii_test_set_bus_value(BUS);
        c128mem_set_chargen_follows_caps(0);
        c128mem_initialize_memory();
        memset(c128mem_ram, M_RAM, sizeof c128mem_ram);
        memset(c64mem_basic, M_BASIC, sizeof c64mem_basic);
        memset(c64mem_kernal, M_KERNAL, sizeof c64mem_kernal);
        c64mem_kernal_changed();
    }

    void TearDown() override
    {
        cartridge_detach();
        cartridge_port_reset_claims();
        vicii_test_set_bus_value(0xff);
        machine_main_alarms_shutdown();
        memset(c64mem_basic, 0, sizeof c64mem_basic);
        memset(c64mem_kernal, 0, sizeof c64mem_kernal);
        c64mem_kernal_changed();
        c128mem_initialize_memory();
        cmdline_shutdown();
        cartridge_resources_shutdown();
        resources_shutdown();
        log_close_all();
    }

    // C64 mode with the port's lines as given (LORAM, HIRAM, CHAREN).
    static void c64_port(uint8_t port)
    {
        mmu_store(0xd505, 0x40);
        c128mem_store(0x0000, 0x2f);
        c128mem_store(0x0001, port);
    }
};

} // namespace carttest
