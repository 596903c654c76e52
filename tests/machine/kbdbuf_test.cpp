// The keyboard buffer: "-keybuf" with its escapes, feeding the KERNAL's
// queue through the memory map only while it is empty and only from the
// earliest clock on, in queue-sized pieces, and refusing what would overflow.

#include "machine/kbdbuf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/machine.h"
#include "core/resources.h"
#include "machine/c128mem.h"
#include "machine/maincpu.h"
#include "machine/mmu.h"

namespace {

// QUEUE and LENGTH are handed to kbdbuf_init and also read back here, so the tests look at the
// same memory the buffer types into.
constexpr uint16_t QUEUE = 0x034a;
constexpr uint16_t LENGTH = 0x00d0;
// Counted in CPU clocks, as maincpu_clk is, and passed to kbdbuf_init as the earliest clock at
// which keys may be typed.
constexpr uint32_t ONE_SECOND = 985248;

// Takes the count byte first and then that many bytes, so keys left over behind the count from an
// earlier piece don't show up.
std::string machine_queue(void)
{
    std::string s;
    int n = c128mem_read(LENGTH);
    for (int i = 0; i < n; i++) {
        s += static_cast<char>(c128mem_read(static_cast<uint16_t>(QUEUE + i)));
    }
    return s;
}

// The KERNAL taking all keys.
void empty_queue(void) { c128mem_store(LENGTH, 0); }

class KbdBuf : public ::testing::Test {
protected:
    void SetUp() override
    {
        maincpu_int_status_create();
        maincpu_int_status_init();
        machine_main_alarms_init();
        c128mem_initialize_memory();
        c128mem_powerup();
        mmu_store(0xd500, 0x3e);
        empty_queue();
        // Far below ONE_SECOND, so nothing is typed until a test moves the clock itself.
        maincpu_clk = 6;
    }

    void TearDown() override
    {
        // The buffer's state outlives a test. FeedingIsRefusedWhileDisabled feeds before any init
        // and relies on this call having disabled it.
        kbdbuf_shutdown();
        machine_main_alarms_shutdown();
        c128mem_initialize_memory();
    }
};

TEST_F(KbdBuf, KeybufOptionIsTypedOneSecondAfterInit)
{
    ASSERT_EQ(resources_init("C128"), 0);
    ASSERT_EQ(cmdline_init(), 0);
    ASSERT_EQ(kbdbuf_cmdline_options_register(), 0);
    char arg0[] = "nubo", arg1[] = "-keybuf", arg2[] = "RUN\\0D";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
    ASSERT_EQ(cmdline_parse(&argc, argv), 0);
    // The option's text has to survive without the command line and the resources, since
    // kbdbuf_init only picks it up afterwards.
    cmdline_shutdown();
    resources_shutdown();

    ASSERT_EQ(kbdbuf_init(QUEUE, LENGTH, 10, ONE_SECOND), 0);
    // Four keys: R, U, N and the single byte $0D that the escape stands for.
    EXPECT_EQ(kbdbuf_pending(), 4);
    // The limit is inclusive: one clock earlier types nothing, the exact clock types everything.
    maincpu_clk = ONE_SECOND - 1;
    kbdbuf_flush();
    EXPECT_EQ(c128mem_read(LENGTH), 0);
    maincpu_clk = ONE_SECOND;
    kbdbuf_flush();
    EXPECT_EQ(machine_queue(), "RUN\r");
    EXPECT_EQ(kbdbuf_pending(), 0);
}

TEST_F(KbdBuf, LongTextGoesInQueueSizedPiecesWhenTheQueueIsEmpty)
{
    kbdbuf_init(QUEUE, LENGTH, 10, ONE_SECOND);
    maincpu_clk = ONE_SECOND;
    // The 25 letters leave as 10, 10 and 5. Feeding already types the first piece when the clock
    // allows it, so 15 are pending without a flush.
    ASSERT_EQ(kbdbuf_feed("ABCDEFGHIJKLMNOPQRSTUVWXY"), 0);
    EXPECT_EQ(machine_queue(), "ABCDEFGHIJ");
    kbdbuf_flush(); // the program has not taken them yet
    EXPECT_EQ(machine_queue(), "ABCDEFGHIJ");
    EXPECT_EQ(kbdbuf_pending(), 15);
    empty_queue();
    kbdbuf_flush();
    EXPECT_EQ(machine_queue(), "KLMNOPQRST");
    empty_queue();
    kbdbuf_flush();
    EXPECT_EQ(machine_queue(), "UVWXY");
    // Nothing is pending any more, but the machine still holds five keys. Empty means both the
    // ring and the machine's queue.
    EXPECT_EQ(kbdbuf_is_empty(), 0);
    empty_queue();
    EXPECT_EQ(kbdbuf_is_empty(), 1);
}

TEST_F(KbdBuf, EscapesDecodeTwoHexDigitsOnly)
{
    struct Case {
        const char *text;
        std::string typed;
    };
    // A backslash without two hex digits behind it stays an ordinary character. In the last case
    // the first backslash is followed by another one and is kept, then the second with 41 gives A.
    const Case cases[] = {
        // escapes pass unchanged; typed lower-case letters are PETSCII $41-$5A
        {"\\41\\62c", "AbC"},
        {"\\4g", "\\4G"},
        {"ab\\4", "AB\\4"},
        {"ab\\", "AB\\"},
        {"\\fFx", "\xff" "X"},
        {"x\\00y", "X"}, // a NUL ends the text
        {"RUN\\0d", "RUN\r"},
        {"run\\0d", "RUN\r"},
        {"az{}AZ@[", "AZ{}AZ@["},
        {"\\\\41", "\\A"},
    };
    kbdbuf_init(QUEUE, LENGTH, 10, ONE_SECOND);
    maincpu_clk = ONE_SECOND;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Keys left from the previous case would block typing. Every result is shorter than 10
        // keys, so one piece shows it whole.
        empty_queue();
        kbdbuf_feed_cmdline(c.text);
        EXPECT_EQ(machine_queue(), c.typed);
    }
}

TEST_F(KbdBuf, TextThatWouldOverflowTheRingIsRefusedWhole)
{
    kbdbuf_init(QUEUE, LENGTH, 10, ONE_SECOND);
    maincpu_clk = ONE_SECOND;
    ASSERT_EQ(kbdbuf_feed("abc"), 0); // typed at once; the ring starts further on
    EXPECT_EQ(machine_queue(), "abc");
    std::string big(16380, 'x');
    ASSERT_EQ(kbdbuf_feed(big.c_str()), 0);
    EXPECT_EQ(kbdbuf_pending(), 16380);
    // 16380 + 5 is one more than the 16384 that fit, so not even the first four are taken; four
    // alone fill the ring exactly.
    EXPECT_EQ(kbdbuf_feed("12345"), -1);
    EXPECT_EQ(kbdbuf_pending(), 16380);
    EXPECT_EQ(kbdbuf_feed("1234"), 0);
    EXPECT_EQ(kbdbuf_pending(), 16384);
    EXPECT_EQ(kbdbuf_feed("5"), -1);
    // the ring's order survives wrapping past its end
    empty_queue();
    // 1638 pieces of 10 are exactly the 16380 x's, so the next flush must start at the 1.
    for (int i = 0; i < 1638; i++) {
        kbdbuf_flush();
        empty_queue();
    }
    kbdbuf_flush();
    EXPECT_EQ(machine_queue(), "1234");
}

TEST_F(KbdBuf, PendingBytesWaitASecondAfterAReset)
{
    kbdbuf_init(QUEUE, LENGTH, 10, ONE_SECOND);
    // A count of 3 makes the queue look busy, so LIST stays pending although the clock is late
    // enough.
    c128mem_store(LENGTH, 3);
    maincpu_clk = ONE_SECOND + 500;
    ASSERT_EQ(kbdbuf_feed("LIST"), 0);
    maincpu_clk = 6; // the reset's clock
    empty_queue();
    kbdbuf_flush();
    EXPECT_EQ(kbdbuf_pending(), 4);
    maincpu_clk = ONE_SECOND;
    kbdbuf_flush();
    EXPECT_EQ(machine_queue(), "LIST");
}

TEST_F(KbdBuf, FeedingIsRefusedWhileDisabled)
{
    EXPECT_EQ(kbdbuf_feed("A"), -1); // before init
    // An earliest clock of 0 leaves the buffer disabled, so it does not mean typing at once.
    kbdbuf_init(QUEUE, LENGTH, 10, 0);
    maincpu_clk = ONE_SECOND;
    EXPECT_EQ(kbdbuf_feed("A"), -1);
    EXPECT_EQ(kbdbuf_pending(), 0);
    kbdbuf_flush();
    EXPECT_EQ(c128mem_read(LENGTH), 0);
}

TEST_F(KbdBuf, OptionTextIsCappedAtTheRingSize)
{
    std::string huge(20000, 'z');
    // Option text that is too long is cut to 16384 keys, whereas kbdbuf_feed refuses such a text
    // whole.
    kbdbuf_parse_string(huge.c_str());
    kbdbuf_init(QUEUE, LENGTH, 10, ONE_SECOND);
    EXPECT_EQ(kbdbuf_pending(), 16384);
}

} // namespace
