// The Ethernet cartridge beside a Retro Replay on the I/O1 page: in the
// RR-Net wiring $DE02-$DE0F belong to the Ethernet chip and $DE00-$DE01 and
// $DE10 on to the Retro Replay; in the TFE wiring both answer and collide.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "expansion/cart/cartridge-types.h"
#include "expansion/cart/cartridge.h"
#include "expansion/tfe.h"
#include "machine/c128io.h"
#include "tests/expansion/cartfixture.h"
#include "tests/expansion/fakepcap.h"
#include "tests/support/testsupport.h"

namespace {

class TfeBesideRetroReplay : public carttest::PortFixture {
protected:
    void SetUp() override
    {
        carttest::PortFixture::SetUp();
        ASSERT_EQ(tfe_resources_init(), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
        test::fake_pcap_install();
        tfe_init();
        std::string image(0x10000, '\0');
        for (size_t i = 0; i < image.size(); i++) {
            image[i] = static_cast<char>(i >> 8);
        }
        file_ = dir_.file("rr.bin");
        test::write_file(file_, image);
    }
    void TearDown() override
    {
        resources_set_int("ETHERNET_ACTIVE", 0);
        tfe_shutdown();
        test::fake_pcap_remove();
        carttest::PortFixture::TearDown();
    }

    test::TempDir dir_;
    std::string file_;
};

TEST_F(TfeBesideRetroReplay, RrNetTakesDe02ToDe0F)
{
    struct Case {
        int rr_net;
        uint16_t address;
        int value;           // -1: a collision (the bus value), -2: the Retro Replay's own answer
        const char *message; // in the log, or ""
    };
    const Case cases[] = {
        {1, 0xde0c, 0x09, ""},        // port 4: TxCMD's low byte, the register number
        {1, 0xde0d, 0x00, ""},
        {1, 0xde00, -2, ""},          // the Retro Replay's status
        {1, 0xde01, -2, ""},
        {1, 0xde10, -2, ""},          // its I/O RAM (REU mode)
        {0, 0xde0c, -1, "from ETHERNET CART and RETRO REPLAY."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rr_net) + " " + std::to_string(c.address));
        ASSERT_EQ(cartridge_attach_file(CARTRIDGE_RETRO_REPLAY, file_.c_str()), 0);
        c64_port(0x37);
        ASSERT_EQ(resources_set_int("ETHERNET_AS_RR", c.rr_net), 0);
        ASSERT_EQ(resources_set_int("ETHERNET_ACTIVE", 1), 0);
        io1_store(0xde01, 0x42); // REU-compatible: I/O1 shows RAM from $DE02
        for (int i = 0; i < CARTRIDGE_EXPORT_RAM_SIZE; i++) {
            export_ram[i] = static_cast<uint8_t>(i >> 8);
        }
        io_read_source = 0;
        const int own = cartridge_io1_read(c.address);
        const int own_source = io_read_source;
        io_read_source = 0;
        test::DebugCapture capture;
        int value = io1_read(c.address);
        if (c.value == -2) {
            EXPECT_EQ(own_source, IO_SOURCE_RETRO_REPLAY);
            EXPECT_EQ(value, own);
            EXPECT_EQ(capture.joined().find("collision"), std::string::npos) << capture.joined();
        } else if (c.value >= 0) {
            EXPECT_EQ(own_source, 0) << "the Retro Replay leaves these to the Ethernet chip";
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(capture.joined().find("collision"), std::string::npos) << capture.joined();
        } else {
            EXPECT_EQ(value, carttest::BUS);
            EXPECT_NE(capture.joined().find(c.message), std::string::npos) << capture.joined();
        }
        resources_set_int("ETHERNET_ACTIVE", 0);
        cartridge_detach();
    }
}

} // namespace
