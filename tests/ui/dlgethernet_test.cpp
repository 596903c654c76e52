// The Ethernet settings dialog (command 260) on a fake registry and a fake
// list of host adapters: the mode from "ETHERNET_AS_RR" and
// "ETHERNET_ACTIVE", the adapters listed with the current one chosen, the
// chosen adapter's name and description shown while a mode is on, and what
// OK writes; without packet capture it says so and writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lib.h"
#include "tests/ui/dlgexpansion.h"
#include "ui/dlg-ethernet.h"
#include "ui/mainwin.h"

namespace {

using dlgexp_test::writes;

// One entry of the fake host list. Tests replace the whole vector before opening the dialog, and
// the callbacks below read it through the cursor.
struct Adapter {
    std::string name, description;
};
std::vector<Adapter> adapters;
// Index of the next adapter to hand out. It is reset when an enumeration opens, so a repeated
// enumeration starts again at the first adapter.
size_t at;
// A failed open is counted too, so the two counters are compared only in tests where opening
// succeeds.
int opens, closes;
bool open_fails;

// The callbacks are, in order, open, next and close. They capture nothing, so they convert to
// plain function pointers; that is why their state lives in namespace variables.
const DlgethAdapters fake_adapters = {
    [] {
        opens++;
        at = 0;
        return open_fails ? 0 : 1;
    },
    [](char **name, char **description) {
        // At the end the output pointers stay untouched and 0 ends the list. Before that, each
        // call hands out fresh str_dup copies, so the vector's own strings are not shared with the
        // receiver.
        if (at >= adapters.size()) {
            return 0;
        }
        *name = str_dup(adapters[at].name.c_str());
        *description = str_dup(adapters[at].description.c_str());
        at++;
        return 1;
    },
    [] {
        closes++;
        return 1;
    },
};

std::vector<std::string> boxes;

// Joins caption and text into one string, so a single comparison covers both.
int box_answer(const char *text, const char *caption, int type)
{
    (void)type;
    boxes.push_back(std::string(caption) + ": " + text);
    return 0;
}

class EthernetDialog : public dlgexp_test::ExpansionDialog {
protected:
    void SetUp() override
    {
        dlgexp_test::ExpansionDialog::SetUp();
        register_fakes();
        adapters = {{"eth0", "Wired"}, {"wlan0", "Wireless"}, {"tap1", "Tunnel"}};
        open_fails = false;
        opens = closes = 0;
        boxes.clear();
        // The dialog now enumerates the fake table instead of the host. The setting is global, so
        // TearDown has to undo it or later tests would still see these adapters.
        dlgeth_set_adapter_source(&fake_adapters);
        mainwin_set_box_answer(box_answer);
    }
    void TearDown() override
    {
        dlgeth_set_adapter_source(nullptr);
        mainwin_set_box_answer(nullptr);
        dlgexp_test::ExpansionDialog::TearDown();
    }
};

TEST_F(EthernetDialog, ShowsTheModeAndTheAdaptersAndWritesThem)
{
    struct Case {
        const char *what;
        int active, as_rr;
        const char *interface;
        // Indexes into the lists, with -1 for leaving that list alone.
        int choose_mode, choose_interface;
        int answer;
        // Checked as the dialog opens, before the user's choices; -1 means that no entry is
        // selected.
        int shown_mode, shown_interface;
        std::string name, description; // the labels after the user's choices
        std::vector<std::string> written;
    } cases[] = {
        {"off", 0, 0, "wlan0", -1, -1, DLGVIEW_OK, 0, 1, "", "",
         {"ETHERNET_ACTIVE=0", "ETHERNET_AS_RR=0", "ETHERNET_INTERFACE=wlan0"}},
        {"TFE on wlan0", 1, 0, "wlan0", -1, -1, DLGVIEW_OK, 1, 1, "wlan0", "Wireless",
         {"ETHERNET_ACTIVE=1", "ETHERNET_AS_RR=0", "ETHERNET_INTERFACE=wlan0"}},
        {"RR-Net wins over active", 1, 1, "tap1", -1, -1, DLGVIEW_OK, 2, 2, "tap1", "Tunnel",
         {"ETHERNET_ACTIVE=1", "ETHERNET_AS_RR=1", "ETHERNET_INTERFACE=tap1"}},
        {"RR-Net chosen on eth0", 0, 0, "none", 2, 0, DLGVIEW_OK, 0, -1, "eth0", "Wired",
         {"ETHERNET_ACTIVE=1", "ETHERNET_AS_RR=1", "ETHERNET_INTERFACE=eth0"}},
        {"switched off", 1, 0, "eth0", 0, -1, DLGVIEW_OK, 1, 0, "", "",
         {"ETHERNET_ACTIVE=0", "ETHERNET_AS_RR=0", "ETHERNET_INTERFACE=eth0"}},
        {"cancelled", 1, 0, "eth0", 2, 2, DLGVIEW_CANCEL, 1, 0, "tap1", "Tunnel", {}},
    };
    // Take "RR-Net chosen on eth0": the saved name "none" matches no adapter, so the interface
    // index starts at -1. Choosing mode 2 and then adapter 0 shows "eth0" and "Wired", and OK
    // writes 1, 1 and eth0.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("ETHERNET_ACTIVE", c.active);
        set("ETHERNET_AS_RR", c.as_rr);
        set("ETHERNET_INTERFACE", c.interface);
        // Declared outside the lambda because the page is read while the dialog is open and the
        // labels are compared after it has closed.
        std::string name, description;
        open(260, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_index(page, DLGETH_MODE), c.shown_mode);
            EXPECT_EQ(dlgpage_index(page, DLGETH_INTERFACE), c.shown_interface);
            EXPECT_EQ(dlgpage_state(page, DLGETH_MODE)->entries,
                      (std::vector<std::string>{"Disabled", "TFE", "RR Net"}));
            EXPECT_EQ(dlgpage_state(page, DLGETH_INTERFACE)->entries,
                      (std::vector<std::string>{"eth0", "wlan0", "tap1"}));
            // Mode 0 is "Disabled", and it alone greys the adapter list. The mode list itself
            // stays enabled so that the user can get out of it.
            EXPECT_EQ(dlgpage_enabled(page, DLGETH_INTERFACE), c.shown_mode != 0);
            EXPECT_EQ(dlgpage_enabled(page, DLGETH_MODE), 1);
            if (c.choose_mode >= 0) {
                dlgpage_choose(page, DLGETH_MODE, c.choose_mode);
                EXPECT_EQ(dlgpage_enabled(page, DLGETH_INTERFACE), c.choose_mode != 0);
            }
            if (c.choose_interface >= 0) {
                dlgpage_choose(page, DLGETH_INTERFACE, c.choose_interface);
            }
            name = dlgpage_text(page, DLGETH_ADAPTER_NAME);
            description = dlgpage_text(page, DLGETH_ADAPTER_DESCRIPTION);
            return c.answer;
        });
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(description, c.description);
        // The comparison covers order as well as values. open() empties the log after the set()
        // calls, so these are the dialog's own writes, and none are expected for Cancel.
        EXPECT_EQ(writes, c.written);
    }
    EXPECT_EQ(opens, closes) << "every enumeration is closed";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(EthernetDialog, AnInterfaceNameIsWrittenUpTo255Characters)
{
    // The adapter and the setting have the same 300 characters, so the entry is still found at
    // index 0; the cut to 255 shows only in what OK writes.
    adapters = {{std::string(300, 'n'), "long"}};
    set("ETHERNET_INTERFACE", std::string(300, 'n').c_str());
    open(260, [](DlgPage *page) {
        EXPECT_EQ(dlgpage_index(page, DLGETH_INTERFACE), 0);
        return DLGVIEW_OK;
    });
    EXPECT_EQ(get_string("ETHERNET_INTERFACE"), std::string(255, 'n'));
}

TEST_F(EthernetDialog, WithoutPacketCaptureItSaysSoAndWritesNothing)
{
    set("ETHERNET_DISABLED", 1);
    set("ETHERNET_ACTIVE", 1);
    // The two set() calls above were logged as well and would spoil the check for no writes.
    writes.clear();
    int calls = dlgexp_test::driver_calls;
    // Sent directly and not through open(), which expects exactly one call of the driver; here
    // there must be none.
    mainwin_command(260, 0, nullptr);
    EXPECT_EQ(dlgexp_test::driver_calls, calls) << "the dialog closes itself";
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 matches only at the start, so this is a prefix test and the rest of
    // the message is left free.
    EXPECT_EQ(boxes[0].rfind("TFE/RR-Net support: TFE/RR-Net support is not available on your system,\nthere is "
                             "some important part missing.",
                             0),
              0u)
        << boxes[0];
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(opens, closes);
}

TEST_F(EthernetDialog, AnAdapterListThatCannotBeHadListsNone)
{
    open_fails = true;
    set("ETHERNET_ACTIVE", 1);
    set("ETHERNET_INTERFACE", "eth0");
    open(260, [](DlgPage *page) {
        EXPECT_TRUE(dlgpage_state(page, DLGETH_INTERFACE)->entries.empty());
        EXPECT_EQ(dlgpage_text(page, DLGETH_ADAPTER_NAME), "");
        return DLGVIEW_OK;
    });
    // With no entry to select, OK writes an empty interface name over the "eth0" set before, while
    // the mode is kept.
    EXPECT_EQ(writes, (std::vector<std::string>{"ETHERNET_ACTIVE=1", "ETHERNET_AS_RR=0", "ETHERNET_INTERFACE="}));
}

} // namespace
