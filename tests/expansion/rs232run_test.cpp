// Terminal programs of our own (rs232/rs232prog.s) in the whole machine talk
// to an echo server on 127.0.0.1 that the test starts on a free port: through
// the ACIA cartridge (plain, Swiftlink, Turbo232; up to 38400 baud, on IRQ
// or NMI as set) and bit by bit through the user port (300, 1200 and 2400
// baud); and a server that closes in the middle of the transfer.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/resources.h"
#include "core/translate.h"
#include "expansion/acia.h"
#include "expansion/rs232drv.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"
#include "tests/expansion/rs232peer.h"
#include "tests/support/testmachine.h"
#include "tests/support/testsupport.h"

// Most tests here copy a 6502 program into the machine's RAM, pass it parameters in the bytes from
// 0x0f00 on and run the CPU until the program sets its done flag or enough bytes have come back.
// The program sends what is in SENDBUF and gathers the echo in RECVBUF; the test compares that
// with the text and, where the peer is an Rs232Peer, with what the peer got. Settings and
// parameters have to be in place before start(). Other tests check the command line options and
// what unplugging the ACIA leaves behind.
extern char **environ;

namespace {

// socat as an independent echo peer: a TCP listener on 127.0.0.1, or a
// pseudo terminal (a serial port) at a path; it sends back what it gets.
class SocatEcho {
public:
    explicit SocatEcho(const std::vector<std::string> &address)
    {
        std::vector<std::string> args = {"socat"};
        args.insert(args.end(), address.begin(), address.end());
        args.push_back("PIPE");
        std::vector<char *> argv;
        // The pointers go into the strings of args, so args must be complete before this loop and
        // live until the spawn returns.
        for (std::string &a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        // The result is an error number, not -1, and pid_ cannot be relied on after a failure; 0
        // marks that there is no child.
        if (posix_spawnp(&pid_, "socat", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = 0;
        }
    }
    ~SocatEcho()
    {
        // The test for a positive pid matters: kill() with 0 would signal the test's own process
        // group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting reaps the child and makes sure it has let go of its listening port before a
            // later case uses the same one.
            waitpid(pid_, nullptr, 0);
        }
    }
    SocatEcho(const SocatEcho &) = delete;
    SocatEcho &operator=(const SocatEcho &) = delete;
    // Tells only that the process was spawned; it may not listen yet, hence wait_listening().
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

// Until a connection to the port succeeds (socat forks one child a
// connection, so the probe costs nothing), for at most five seconds.
bool wait_listening(int port)
{
    for (int i = 0; i < 500; i++) {
        // A fresh socket for each try, since one whose connect() failed cannot portably be used
        // again.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        int rc = connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof sa);
        close(fd);
        if (rc == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The block shared with the program: the P_ bytes go in, the counters and STATUS come out. P_BIT
// and P_BIT15 take two bytes each, low byte first. SENDBUF has 0x0f80 - 0x0f10 = 112 bytes before
// it would run into RECVBUF, which itself ends after 128 bytes where the program begins at 0x1000.
constexpr uint16_t P_CTRL = 0x0f00, P_CMD = 0x0f01, P_EXT = 0x0f02, P_COUNT = 0x0f03, P_BIT = 0x0f04,
                   P_BIT15 = 0x0f06, RCOUNT = 0x0f08, NMIS = 0x0f09, IRQS = 0x0f0a, STATUS = 0x0f0b,
                   FLAG_DONE = 0x0f0c, SENDBUF = 0x0f10, RECVBUF = 0x0f80;
constexpr uint16_t ACIA_ENTRY = 0x1000, USER_ENTRY = 0x1003;

// Each test gets a machine of its own, but the cases looped over inside one test share it, so a
// setting made by one case lasts into the next unless it is put back.
class Rs232Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WholeMachine::register_all();
        test::WholeMachine::init(NUBO_TEST_ROMS_DIR ":$$");
    }
    void TearDown() override { test::WholeMachine::shut_down(); }

    // Goes straight to the RAM array, whatever the MMU has mapped at the address, and returns a
    // reference so that tests can write through it.
    uint8_t &ram(uint16_t address) { return c128mem_ram[address]; }

    // The program and its bytes in RAM, the CPU at the entry point with I/O
    // and RAM mapped.
    void start(uint16_t entry, const std::string &bytes)
    {
        std::string program = test::read_file(NUBO_RS232PROG);
        ASSERT_FALSE(program.empty());
        memcpy(&c128mem_ram[0x1000], program.data(), program.size());
        memcpy(&c128mem_ram[SENDBUF], bytes.data(), bytes.size());
        ram(P_COUNT) = static_cast<uint8_t>(bytes.size());
        // A 0xaa left by an earlier case would end run_until_done() after its first batch.
        ram(FLAG_DONE) = 0;
        mmu_store(0xd500, 0x3e);
        // Clears all registers first, so nothing carries over from the case before.
        maincpu_regs = CpuRegs6502{};
        maincpu_regs.pc = entry;
        maincpu_regs.sp = 0xff;
        // The interrupt disable flag is set: no IRQ is taken until the program allows it.
        maincpu_regs.p = 0x04;
        maincpu_regs.z_source = 1;
    }

    // Runs until the program is done or the received count reaches want,
    // for at most the real time given.
    bool run_until_done(int want = -1, int seconds = 20)
    {
        // The limit is real time, not machine time, because the peer answers from another thread
        // or process while the emulated clock runs at its own pace.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            maincpu_run_passes(20000);
            // With want at -1 only the flag value 0xaa ends the run; a want of 0 or more also ends
            // it once RCOUNT has got there, for programs that will never finish.
            if (ram(FLAG_DONE) == 0xaa || (want >= 0 && ram(RCOUNT) >= want)) {
                return true;
            }
        }
        return false;
    }

    // Built from a pointer and a length, so zero bytes in the echo are kept.
    std::string received() { return std::string(reinterpret_cast<char *>(&ram(RECVBUF)), ram(RCOUNT)); }
};

int parse(std::vector<std::string> args)
{
    // Takes the place of the program name in argv[0]; args is a copy, so the caller's list is
    // unchanged.
    args.insert(args.begin(), "nubo");
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // Counts the arguments only, without the closing null pointer.
    int argc = static_cast<int>(args.size());
    return cmdline_parse(&argc, argv.data());
}

TEST_F(Rs232Run, OptionsSetTheirSettingsAndSayWhatTheyDo)
{
    struct Case {
        std::vector<std::string> args;
        const char *name;
        int value;
        const char *option; // the option whose texts are checked
        const char *param;
        const char *description;
    } cases[] = {
        {{"-myaciadev", "3"}, "Acia1Dev", 3, "-myaciadev", "<0-3>", "Specify RS232 device this ACIA should work on"},
        {{"-rsuser"}, "RsUserEnable", 1, "-rsuser", nullptr, "Enable RS232 userport emulation"},
        {{"-rsuser", "+rsuser"}, "RsUserEnable", 0, "+rsuser", nullptr, "Disable RS232 userport emulation"},
        {{"-rsuserbaud", "2400"}, "RsUserBaud", 2400, "-rsuserbaud", "<baud>",
         "Set the baud rate of the RS232 userport emulation."},
        {{"-rsuserdev", "2"}, "RsUserDev", 2, "-rsuserdev", "<0-3>", "Specify NUBO RS232 device for userport"},
    };
    for (const Case &c : cases) {
        // Back to the defaults for each case, so a value cannot pass just because the previous
        // case left it behind.
        ASSERT_EQ(resources_set_defaults(), 0);
        EXPECT_EQ(parse(c.args), 0) << c.args[0];
        int value = -1;
        EXPECT_EQ(resources_get_int(c.name, &value), 0);
        EXPECT_EQ(value, c.value) << c.args[0];
        const CmdlineOption *o = cmdline_find_option(c.option, nullptr);
        ASSERT_NE(o, nullptr) << c.option;
        EXPECT_EQ(o->need_arg, c.param ? 1 : 0) << c.option;
        EXPECT_STREQ(translate_text(o->description_id), c.description) << o->name;
        if (c.param) {
            EXPECT_STREQ(translate_text(o->param_text_id), c.param) << o->name;
        }
    }
    ASSERT_EQ(resources_set_defaults(), 0);
    EXPECT_LT(parse({"-rsuserbaud", "0"}), 0) << "a rate that leaves no cycle for a bit";
    struct Name {
        const char *option;
        const char *setting;
        const char *description;
    } names[] = {
        {"-rsdev1", "RsDevice1", "Specify name of first RS232 device"},
        {"-rsdev2", "RsDevice2", "Specify name of second RS232 device"},
        {"-rsdev3", "RsDevice3", "Specify name of third RS232 device"},
        {"-rsdev4", "RsDevice4", "Specify name of fourth RS232 device"},
    };
    for (const Name &n : names) {
        // The bar and the space have to arrive in the setting unchanged, as one argument.
        EXPECT_EQ(parse({n.option, "|cat -u"}), 0) << n.option;
        const char *value = nullptr;
        ASSERT_EQ(resources_get_string(n.setting, &value), 0);
        EXPECT_STREQ(value, "|cat -u");
        const CmdlineOption *o = cmdline_find_option(n.option, nullptr);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(translate_text(o->description_id), n.description);
        EXPECT_STREQ(translate_text(o->param_text_id), "<name>");
    }
}

// The length is given because a plain literal would end at the zero byte: ten characters, the
// return, 0x00 and 0xff make 13.
const std::string TEXT("ATDT 25232\r\x00\xff", 13);

TEST_F(Rs232Run, AciaEchoInEveryVariantOnItsInterruptLine)
{
    struct Case {
        const char *what;
        int mode;
        uint8_t control;
        uint8_t extended;
        int irq_setting; // "Acia1Irq": 1 IRQ, 2 NMI
    };
    // What a control byte means depends on the mode: 0x1f is 19200 baud on the plain 6551 but
    // 38400 on the other two. With the low four bits 0, the Turbo232 takes its rate from the
    // extended register, where 3 gives 28800.
    const Case cases[] = {
        {"6551 at 300", 0, 0x16, 0, 2},          {"6551 at 19200", 0, 0x1f, 0, 1},
        {"Swiftlink at 38400", 1, 0x1f, 0, 2},   {"Swiftlink at 9600", 1, 0x1c, 0, 1},
        {"Turbo232 at 38400", 2, 0x1f, 0, 1},    {"Turbo232 at 28800", 2, 0x10, 3, 2},
    };
    for (const Case &c : cases) {
        // A new peer for every case, so its received() starts empty.
        test::Rs232Peer peer(test::Rs232Peer::ECHO);
        ASSERT_EQ(resources_set_string("RsDevice2", peer.name().c_str()), 0);
        // Device numbers count from 0 while the setting names count from 1: Acia1Dev 1 is
        // RsDevice2.
        ASSERT_EQ(resources_set_int("Acia1Dev", 1), 0);
        ASSERT_EQ(resources_set_int("Acia1Enable", 1), 0);
        ASSERT_EQ(resources_set_int("Acia1Mode", c.mode), 0);
        ASSERT_EQ(resources_set_int("Acia1Irq", c.irq_setting), 0);
        ram(P_CTRL) = c.control;
        ram(P_EXT) = c.extended;
        ram(P_CMD) = 0x09; // DTR, receive interrupt on, transmit interrupt off
        start(ACIA_ENTRY, TEXT);
        ASSERT_TRUE(run_until_done()) << c.what << ": " << int(ram(RCOUNT)) << " bytes came back";
        EXPECT_EQ(received(), TEXT) << c.what;
        EXPECT_EQ(peer.received(), TEXT) << c.what;
        // In the 6551's status register bit 7 reports an interrupt and bit 3 a received byte.
        EXPECT_EQ(ram(STATUS) & 0x88, 0x88) << c.what << ": the handler saw the interrupt and the byte";
        // One interrupt for each received byte, so 13 on the line chosen and none on the other.
        EXPECT_EQ(ram(NMIS), c.irq_setting == 2 ? TEXT.size() : 0u) << c.what;
        EXPECT_EQ(ram(IRQS), c.irq_setting == 1 ? TEXT.size() : 0u) << c.what;
    }
}

TEST_F(Rs232Run, UserPortEchoBitByBit)
{
    // 0x00 and 0xff hold the line at one level through all data bits, so only the start and stop
    // bits give edges; 0x55 changes level at every bit.
    const std::string text("Hi!\r\x00\xff\x55", 7);
    for (int baud : {300, 1200, 2400}) {
        test::Rs232Peer peer(test::Rs232Peer::ECHO);
        ASSERT_EQ(resources_set_string("RsDevice1", peer.name().c_str()), 0);
        ASSERT_EQ(resources_set_int("RsUserDev", 0), 0);
        ASSERT_EQ(resources_set_int("RsUserBaud", baud), 0);
        ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
        // the bit time the interface counts: a tenth of the character time
        int bit = 985248 * 10 / baud / 10;
        int latch = bit - 1; // a continuous timer's period is its latch + 1
        // One and a half bits lead from the edge of the start bit to the middle of data bit 0. At
        // 1200 baud a bit is 821 cycles, 821 * 3 / 2 = 1231, and the latch is 1230, stored as 0xce
        // and 0x04.
        int latch15 = bit * 3 / 2 - 1;
        ram(P_BIT) = static_cast<uint8_t>(latch);
        ram(P_BIT + 1) = static_cast<uint8_t>(latch >> 8);
        ram(P_BIT15) = static_cast<uint8_t>(latch15);
        ram(P_BIT15 + 1) = static_cast<uint8_t>(latch15 >> 8);
        start(USER_ENTRY, text);
        // The message shows both ends, which tells whether bytes were lost on the way out or on
        // the way back.
        ASSERT_TRUE(run_until_done(-1, 30)) << baud << " baud: " << int(ram(RCOUNT)) << " bytes came back: " << testing::PrintToString(received())
            << ", the peer got " << testing::PrintToString(peer.received());
        EXPECT_EQ(peer.received(), text) << baud << " baud";
        EXPECT_EQ(received(), text) << baud << " baud";
        // Switched off while this round's peer still exists, so the next rate starts from an
        // interface that is off.
        ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    }
}

TEST_F(Rs232Run, SocatEchoesOverTcpAndThroughASerialPort)
{
    if (!test::program_on_path("socat")) {
        GTEST_SKIP() << "socat is not installed (scripts/install-deps.sh installs it)";
    }
    test::TempDir dir;
    // Chosen beforehand because socat needs the number in its address; the first and third cases
    // use the same port, one after the other.
    int port = test::Rs232Peer::free_port();
    std::string tty = dir.file("tty");
    struct Case {
        const char *what;
        bool acia;
        std::vector<std::string> socat;
        std::string device;
    };
    const Case cases[] = {
        {"ACIA (Swiftlink at 38400, NMI) over TCP", true,
         {"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork"}, "127.0.0.1:" + std::to_string(port)},
        {"ACIA (6551 at 9600, IRQ) on a serial port", true, {"PTY,raw,echo=0,link=" + tty}, tty},
        {"user port at 1200 over TCP", false,
         {"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork"}, "127.0.0.1:" + std::to_string(port)},
    };
    for (const Case &c : cases) {
        SocatEcho socat(c.socat);
        ASSERT_TRUE(socat.started()) << c.what;
        if (c.device == tty) {
            // A serial port cannot be probed by connecting, so the sign that socat is ready is the
            // link it creates; this waits up to 500 * 10 ms, five seconds.
            for (int i = 0; i < 500 && !test::path_exists(tty); i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ASSERT_TRUE(test::path_exists(tty)) << c.what;
        } else {
            ASSERT_TRUE(wait_listening(port)) << c.what;
        }
        ASSERT_EQ(resources_set_string("RsDevice3", c.device.c_str()), 0);
        if (c.acia) {
            // The device tells the two ACIA cases apart: over TCP it is a Swiftlink on NMI with
            // 0x1f for 38400 baud, on the serial port a plain 6551 on IRQ with 0x1e for 9600.
            bool swiftlink = c.device != tty;
            ASSERT_EQ(resources_set_int("Acia1Dev", 2), 0);
            ASSERT_EQ(resources_set_int("Acia1Enable", 1), 0);
            ASSERT_EQ(resources_set_int("Acia1Mode", swiftlink ? 1 : 0), 0);
            ASSERT_EQ(resources_set_int("Acia1Irq", swiftlink ? 2 : 1), 0);
            ram(P_CTRL) = swiftlink ? 0x1f : 0x1e;
            ram(P_EXT) = 0;
            ram(P_CMD) = 0x09;
        } else {
            ASSERT_EQ(resources_set_int("RsUserDev", 2), 0);
            ASSERT_EQ(resources_set_int("RsUserBaud", 1200), 0);
            ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
            ram(P_BIT) = 820 & 0xff; // 821 cycles a bit
            ram(P_BIT + 1) = 820 >> 8;
            // One and a half bits: 821 * 3 / 2 = 1231, less 1 for the latch.
            ram(P_BIT15) = 1230 & 0xff;
            ram(P_BIT15 + 1) = 1230 >> 8;
        }
        start(c.acia ? ACIA_ENTRY : USER_ENTRY, TEXT);
        ASSERT_TRUE(run_until_done()) << c.what << ": " << int(ram(RCOUNT)) << " bytes came back";
        EXPECT_EQ(received(), TEXT) << c.what;
        if (c.acia) {
            EXPECT_EQ(ram(c.device == tty ? IRQS : NMIS), TEXT.size()) << c.what;
        }
        // Both are switched off, whichever was used, so the ACIA and the user port never share
        // RsDevice3 across cases; socat is ended only after this.
        ASSERT_EQ(resources_set_int("Acia1Enable", 0), 0);
        ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    }
}

TEST_F(Rs232Run, UnpluggedAciaLetsGoOfItsConnectionAndItsInterrupt)
{
    test::Rs232Peer peer(test::Rs232Peer::ECHO);
    ASSERT_EQ(resources_set_string("RsDevice1", peer.name().c_str()), 0);
    ASSERT_EQ(resources_set_int("Acia1Dev", 0), 0);
    ASSERT_EQ(resources_set_int("Acia1Enable", 1), 0);
    ASSERT_EQ(resources_set_int("Acia1Irq", 1), 0);
    // the CPU waits in a loop with interrupts off: JMP $2000
    c128mem_ram[0x2000] = 0x4c;
    // The jump's target, low byte first.
    c128mem_ram[0x2001] = 0x00;
    c128mem_ram[0x2002] = 0x20;
    mmu_store(0xd500, 0x3e);
    maincpu_regs = CpuRegs6502{};
    maincpu_regs.pc = 0x2000;
    maincpu_regs.sp = 0xff;
    // With IRQs masked the CPU never serves the request, so nirq shows the ACIA's line itself and
    // only the ACIA can take it back.
    maincpu_regs.p = 0x04;
    acia_store(ACIA_CONTROL, 0x1f);
    acia_store(ACIA_COMMAND, 0x05); // DTR, transmit interrupt on
    // Runs in small steps, at most 100 of them, and stops as soon as the line is raised.
    for (int i = 0; i < 100 && main_interrupt_status->nirq == 0; i++) {
        maincpu_run_passes(100);
    }
    ASSERT_EQ(main_interrupt_status->nirq, 1u) << "the transmitter interrupts";
    ASSERT_EQ(resources_set_int("Acia1Enable", 0), 0);
    // Checked before the CPU runs again: the unplugging itself has to release the line.
    EXPECT_EQ(main_interrupt_status->nirq, 0u);
    EXPECT_EQ(acia_peek(ACIA_COMMAND), 0x00);
    // Gives any transmit event still scheduled the time to raise the line again.
    maincpu_run_passes(10000);
    EXPECT_EQ(main_interrupt_status->nirq, 0u) << "and stays quiet";
    // the connection was closed: the same descriptor is free again
    int fd = rs232drv_open(0);
    EXPECT_EQ(fd, 0);
    rs232drv_close(fd);
}

TEST_F(Rs232Run, ServerThatClosesInTheMiddleIsReportedAndTheMachineRunsOn)
{
    struct Case {
        const char *what;
        bool acia;
    };
    for (const Case &c : {Case{"ACIA", true}, Case{"user port", false}}) {
        // Echoes four of the 13 bytes, then closes.
        test::Rs232Peer peer(test::Rs232Peer::ECHO, 4);
        ASSERT_EQ(resources_set_string("RsDevice1", peer.name().c_str()), 0);
        if (c.acia) {
            ASSERT_EQ(resources_set_int("Acia1Dev", 0), 0);
            ASSERT_EQ(resources_set_int("Acia1Enable", 1), 0);
            ASSERT_EQ(resources_set_int("Acia1Mode", 0), 0);
            ram(P_CTRL) = 0x1f;
            ram(P_EXT) = 0;
            ram(P_CMD) = 0x09;
        } else {
            ASSERT_EQ(resources_set_int("RsUserDev", 0), 0);
            ASSERT_EQ(resources_set_int("RsUserBaud", 2400), 0);
            ASSERT_EQ(resources_set_int("RsUserEnable", 1), 0);
            ram(P_BIT) = 409 & 0xff; // 2400 baud: 410 cycles a bit
            ram(P_BIT + 1) = 409 >> 8;
            // 410 * 3 / 2 = 615, less 1 for the latch.
            ram(P_BIT15) = 614 & 0xff;
            ram(P_BIT15 + 1) = 614 >> 8;
        }
        // In place before the program starts, so the driver's message cannot be missed.
        test::DebugCapture capture;
        start(c.acia ? ACIA_ENTRY : USER_ENTRY, TEXT);
        // Waits for four bytes, as the done flag is not going to be set here.
        ASSERT_TRUE(run_until_done(4)) << c.what;
        // the program waits for the fifth echo, which never comes
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // The close is noticed only while the machine runs, so it is kept going until the message
        // appears or half a second has passed.
        while (std::chrono::steady_clock::now() < until && capture.joined().find("EOF") == std::string::npos) {
            maincpu_run_passes(20000);
        }
        // The clock is compared across one more run to show that the lost connection does not
        // stall the CPU.
        uint32_t clk = maincpu_clk;
        maincpu_run_passes(100000);
        EXPECT_NE(maincpu_clk, clk) << c.what << ": the machine runs on";
        EXPECT_NE(capture.joined().find("RS232: Error - "), std::string::npos) << c.what << ": " << capture.joined();
        EXPECT_NE(capture.joined().find("EOF"), std::string::npos) << c.what << ": " << capture.joined();
        EXPECT_EQ(received(), TEXT.substr(0, 4)) << c.what;
        // Still unset, because the program is waiting for the rest of its echo.
        EXPECT_NE(ram(FLAG_DONE), 0xaa) << c.what;
        // The next case uses RsDevice1 with the other interface, so neither may stay on.
        ASSERT_EQ(resources_set_int("Acia1Enable", 0), 0);
        ASSERT_EQ(resources_set_int("RsUserEnable", 0), 0);
    }
}

} // namespace
