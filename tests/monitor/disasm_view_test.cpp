// The disassembly view model: lines, marks, scrolling and the line menu.
#include "monitor/mon-checkpoint.h"
#include "monitor/mon-disasm-view.h"
#include "monitor/mon-labels.h"
#include "tests/monitor/montest.h"

using montest::computer;
using montest::MonitorTest;

namespace {

// Fixture with a five-instruction program in memory. Each test creates its own view, after any
// labels it needs are in place, and TearDown frees it.
class MonDisasmView : public MonitorTest {
protected:
    MonitorDisasmView *view = nullptr;

    void SetUp() override
    {
        MonitorTest::SetUp();
        // $1000: LDA $1234; STA $2000; NOP; NOP; JMP $1000
        poke(0x1000, {0xad, 0x34, 0x12, 0x8d, 0x00, 0x20, 0xea, 0xea, 0x4c, 0x00, 0x10});
        // The counter stands on the second instruction, so one whole instruction lies above the
        // top line for the tests that scroll up.
        computer.regs.pc = 0x1003;
    }

    void TearDown() override
    {
        mon_disasm_view_free(view);
        mon_checkpoint_delete(-1);
        MonitorTest::TearDown();
    }

    // Copies the texts and flags out and frees the list before returning, so the result owns
    // everything it holds. Flags are appended, so pass an empty vector if the indexes are to match
    // the lines.
    std::vector<std::string> lines(int count, std::vector<int> *flags = nullptr)
    {
        MonitorDisasmLine *list = mon_disasm_view_build_lines(view, count, count);
        std::vector<std::string> texts;
        for (MonitorDisasmLine *l = list; l; l = l->next) {
            texts.push_back(l->text);
            if (flags) {
                flags->push_back(l->flags);
            }
        }
        mon_disasm_lines_free(list);
        return texts;
    }
};

TEST_F(MonDisasmView, ANewViewShowsTheProgramCounterAtTheTop)
{
    view = mon_disasm_view_new();
    std::vector<int> flags;
    std::vector<std::string> text = lines(3, &flags);
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], "1003: 8D 00 20   STA $2000          ");
    EXPECT_EQ(text[1], "1006: EA         NOP          ");
    EXPECT_EQ(flags, (std::vector<int>{MON_DISASM_LINE_PC, 0, 0}));
    // The last address is where the last line starts ($1007), not the byte after it.
    EXPECT_EQ(view->last_address, 0x1007);
    EXPECT_TRUE(lines(0).empty());
}

TEST_F(MonDisasmView, BreakpointMarksAndTheLineMenu)
{
    view = mon_disasm_view_new();
    int items = 0;
    int defaults = 0;
    mon_disasm_view_menu_state(view, 0, 1, &items, &defaults);
    // Asking for the menu also selects the address of the clicked line. The set, disable and unset
    // calls below take only the view and work on that selection, so the menu query has to come
    // first.
    EXPECT_EQ(view->selected_address, mon_new_addr(1, 0x1006));
    EXPECT_EQ(items, MON_DISASM_MENU_SET);
    EXPECT_EQ(defaults, MON_DISASM_MENU_SET);
    mon_disasm_view_set_breakpoint(view);
    std::vector<int> flags;
    lines(2, &flags);
    EXPECT_EQ(flags[1], MON_DISASM_LINE_BREAKPOINT | MON_DISASM_LINE_BREAKPOINT_ENABLED);
    mon_disasm_view_menu_state(view, 0, 1, &items, &defaults);
    EXPECT_EQ(items, MON_DISASM_MENU_UNSET | MON_DISASM_MENU_DISABLE);
    EXPECT_EQ(defaults, MON_DISASM_MENU_UNSET);
    mon_disasm_view_disable_breakpoint(view);
    mon_disasm_view_menu_state(view, 0, 1, &items, &defaults);
    // A disabled breakpoint is still there: it can be removed or enabled, but the default action
    // is to set it again.
    EXPECT_EQ(items, MON_DISASM_MENU_SET | MON_DISASM_MENU_UNSET | MON_DISASM_MENU_ENABLE);
    EXPECT_EQ(defaults, MON_DISASM_MENU_SET);
    mon_disasm_view_unset_breakpoint(view);
    EXPECT_EQ(mon_breakpoint_state_at(mon_new_addr(1, 0x1006)), 0);
    EXPECT_EQ(mon_mask[MON_MEMSPACE_COMPUTER], 0);
}

TEST_F(MonDisasmView, ALabelTakesALineOfItsOwn)
{
    mon_label_add(mon_new_addr(1, 0x1006), ".loop");
    view = mon_disasm_view_new();
    std::vector<std::string> text = lines(4);
    EXPECT_EQ(text, (std::vector<std::string>{"1003: 8D 00 20   STA $2000          ", ".loop:",
                                              "1006: EA         NOP          ", "1007: EA         NOP          "}));
    view->visible_lines = 4;
    EXPECT_EQ(mon_disasm_view_scroll(view, MON_SCROLL_DOWN), 0x1006);
    EXPECT_EQ(lines(1)[0], ".loop:");
    // The top moves from the label to the instruction under it while the address stays $1006, so
    // the address alone does not tell which line is on top.
    EXPECT_EQ(mon_disasm_view_scroll(view, MON_SCROLL_DOWN), 0x1006) << "the label line counts";
    EXPECT_EQ(lines(1)[0], "1006: EA         NOP          ");
}

TEST_F(MonDisasmView, ScrollingUpFindsTheStartOfALongerInstruction)
{
    view = mon_disasm_view_new();
    view->visible_lines = 3;
    EXPECT_EQ(mon_disasm_view_scroll(view, MON_SCROLL_UP), 0x1000);
    mon_disasm_view_set_start(view, 0x1008);
    // A page is one line less than the three visible: from $1008 two one-byte NOPs up gives $1006,
    // and the same two lines lead back down.
    EXPECT_EQ(mon_disasm_view_scroll(view, MON_SCROLL_PAGE_UP), 0x1006);
    EXPECT_EQ(mon_disasm_view_scroll(view, MON_SCROLL_PAGE_DOWN), 0x1008);
    EXPECT_EQ(mon_disasm_view_scroll(view, 9), 0x1008);
}

TEST_F(MonDisasmView, ScrollingUpStopsAtTheTopOfMemory)
{
    view = mon_disasm_view_new();
    view->visible_lines = 10;
    mon_disasm_view_set_start(view, 0x0002);
    // $0000-$0001 hold BRK BRK: one line a byte up to the top
    uint16_t first = mon_disasm_view_scroll(view, MON_SCROLL_PAGE_UP);
    // The page asks for more lines than the two bytes above $0002 can give; the start stops at
    // zero and does not wrap to $FFFF.
    EXPECT_EQ(first, 0x0000);
    EXPECT_EQ(mon_disasm_view_scroll(view, MON_SCROLL_UP), 0x0000);
}

} // namespace
