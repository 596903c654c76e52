// The ACIA (273), RS-232 user port (274) and DIGIMAX (325) settings dialogs
// on a fake registry: their lists as the tables give them, the value shown
// for a setting no entry has, the enabling and what OK writes; and every
// expansion dialog whose settings are not registered shows its page
// disabled with the reason and writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testmachine.h"
#include "tests/ui/dlgexpansion.h"
#include "ui/dlg-acia.h"
#include "ui/dlg-digimax.h"
#include "ui/dlg-expansion.h"
#include "ui/dlg-ethernet.h"
#include "ui/dlg-georam.h"
#include "ui/dlg-ide64.h"
#include "ui/dlg-mmc64.h"
#include "ui/dlg-ramcart.h"
#include "ui/dlg-reu.h"
#include "ui/dlg-rs232user.h"

namespace {

using dlgexp_test::writes;

class PortDialogs : public dlgexp_test::ExpansionDialog {};

const std::vector<std::string> devices = {"RS232 device 1", "RS232 device 2", "RS232 device 3", "RS232 device 4"};

TEST_F(PortDialogs, AciaShowsItsListsAndTheC128HasNoLocation)
{
    register_fakes();
    struct Case {
        const char *what;
        int enabled, device, irq, mode; // before
        int check, choose_device, choose_irq, choose_mode;
        int answer;
        int shown_device, shown_irq, shown_mode;
        std::vector<std::string> written;
    } cases[] = {
        {"untouched", 1, 2, 1, 2, -1, -1, -1, -1, DLGVIEW_OK, 2, 1, 2,
         {"Acia1Enable=1", "Acia1Dev=2", "Acia1Irq=1", "Acia1Mode=2"}},
        {"changed", 0, 0, 2, 0, 1, 3, 0, 1, DLGVIEW_OK, 0, 2, 0,
         {"Acia1Enable=1", "Acia1Dev=3", "Acia1Irq=0", "Acia1Mode=1"}},
        {"a device beyond the list selects none and is kept", 0, 9, 0, 0, -1, -1, -1, -1, DLGVIEW_OK, -1, 0, 0,
         {"Acia1Enable=0", "Acia1Irq=0", "Acia1Mode=0"}},
        {"cancelled", 0, 0, 0, 0, 1, 1, 1, 1, DLGVIEW_CANCEL, 0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("Acia1Enable", c.enabled);
        set("Acia1Dev", c.device);
        set("Acia1Irq", c.irq);
        set("Acia1Mode", c.mode);
        open(273, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_state(page, DLGACIA_ENABLE)->index, c.enabled);
            EXPECT_EQ(dlgpage_index(page, DLGACIA_DEVICE), c.shown_device);
            EXPECT_EQ(dlgpage_index(page, DLGACIA_INTERRUPT), c.shown_irq);
            EXPECT_EQ(dlgpage_index(page, DLGACIA_MODE), c.shown_mode);
            if (c.check >= 0) {
                dlgpage_set_check(page, DLGACIA_ENABLE, c.check);
                dlgpage_choose(page, DLGACIA_DEVICE, c.choose_device);
                dlgpage_choose(page, DLGACIA_INTERRUPT, c.choose_irq);
                dlgpage_choose(page, DLGACIA_MODE, c.choose_mode);
            }
            return c.answer;
        });
        EXPECT_EQ(writes, c.written);
    }
    set("Acia1Enable", 0);
    open(273, [&](DlgPage *page) {
        EXPECT_EQ(dlgpage_state(page, DLGACIA_DEVICE)->entries, devices);
        EXPECT_EQ(dlgpage_state(page, DLGACIA_INTERRUPT)->entries, (std::vector<std::string>{"None", "IRQ", "NMI"}));
        EXPECT_EQ(dlgpage_state(page, DLGACIA_MODE)->entries,
                  (std::vector<std::string>{"Normal", "Swiftlink", "Turbo232"}));
        EXPECT_EQ(dlgpage_state(page, DLGACIA_LOCATION)->entries, (std::vector<std::string>{"$DE00"}))
            << "the C128's one location is shown";
        EXPECT_EQ(dlgpage_value(page, DLGACIA_LOCATION, -1), 0xde00);
        EXPECT_EQ(dlgpage_enabled(page, DLGACIA_ENABLE), 1);
        for (int id : {DLGACIA_DEVICE, DLGACIA_LOCATION, DLGACIA_INTERRUPT, DLGACIA_MODE}) {
            EXPECT_EQ(dlgpage_enabled(page, id), 0) << id;
        }
        dlgpage_set_check(page, DLGACIA_ENABLE, 1);
        for (int id : {DLGACIA_DEVICE, DLGACIA_INTERRUPT, DLGACIA_MODE}) {
            EXPECT_EQ(dlgpage_enabled(page, id), 1) << id;
        }
        EXPECT_EQ(dlgpage_enabled(page, DLGACIA_LOCATION), 0) << "the location stays disabled";
        return DLGVIEW_CANCEL;
    });
}

TEST_F(PortDialogs, AciaOffersOnlyTheControlsItIsGiven)
{
    register_fakes();
    set("Acia1Enable", 0);
    set("Acia1Irq", 1);
    set("Acia1Mode", 1);
    dlgexp_test::user = [](DlgPage *page) {
        EXPECT_EQ(dlgpage_enabled(page, DLGACIA_ENABLE), 0) << "no enable box offered";
        EXPECT_EQ(dlgpage_enabled(page, DLGACIA_DEVICE), 1) << "enabled without a box";
        EXPECT_TRUE(dlgpage_state(page, DLGACIA_INTERRUPT)->entries.empty());
        EXPECT_TRUE(dlgpage_state(page, DLGACIA_MODE)->entries.empty());
        dlgpage_choose(page, DLGACIA_DEVICE, 1);
        return DLGVIEW_OK;
    };
    writes.clear();
    EXPECT_EQ(dlg_acia_settings(nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(writes, (std::vector<std::string>{"Acia1Dev=1"}));
}

TEST_F(PortDialogs, Rs232UserportShowsDevicesAndBaudRates)
{
    register_fakes();
    struct Case {
        const char *what;
        int enabled, device, baud;
        int check, choose_device, choose_baud;
        int answer;
        int shown_device, shown_baud;
        std::vector<std::string> written;
    } cases[] = {
        {"RsUserDev 7 selects the first device", 1, 7, 2400, -1, -1, -1, DLGVIEW_OK, 0, 2400,
         {"RsUserEnable=1", "RsUserDev=0", "RsUserBaud=2400"}},
        {"a rate not in the list shows as 300", 0, 3, 19200, -1, -1, -1, DLGVIEW_OK, 3, 300,
         {"RsUserEnable=0", "RsUserDev=3", "RsUserBaud=300"}},
        {"changed", 0, 0, 300, 1, 2, 5, DLGVIEW_OK, 0, 300, {"RsUserEnable=1", "RsUserDev=2", "RsUserBaud=9600"}},
        {"cancelled", 0, 0, 300, 1, 2, 5, DLGVIEW_CANCEL, 0, 300, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("RsUserEnable", c.enabled);
        set("RsUserDev", c.device);
        set("RsUserBaud", c.baud);
        open(274, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_state(page, DLGRSUSER_DEVICE)->entries, devices);
            EXPECT_EQ(dlgpage_state(page, DLGRSUSER_BAUD)->entries,
                      (std::vector<std::string>{"300", "600", "1200", "2400", "4800", "9600"}));
            EXPECT_EQ(dlgpage_index(page, DLGRSUSER_DEVICE), c.shown_device);
            EXPECT_EQ(dlgpage_value(page, DLGRSUSER_BAUD, -1), c.shown_baud);
            EXPECT_EQ(dlgpage_enabled(page, DLGRSUSER_DEVICE), c.enabled);
            EXPECT_EQ(dlgpage_enabled(page, DLGRSUSER_BAUD), c.enabled);
            if (c.check >= 0) {
                dlgpage_set_check(page, DLGRSUSER_ENABLE, c.check);
                EXPECT_EQ(dlgpage_enabled(page, DLGRSUSER_BAUD), c.check);
                dlgpage_choose(page, DLGRSUSER_DEVICE, c.choose_device);
                dlgpage_choose(page, DLGRSUSER_BAUD, c.choose_baud);
            }
            return c.answer;
        });
        EXPECT_EQ(writes, c.written);
    }
}

TEST_F(PortDialogs, DigimaxShowsTheUserportAndSixteenPages)
{
    register_fakes();
    struct Case {
        const char *what;
        int enabled, base;
        int choose;
        int answer;
        std::string shown;
        std::vector<std::string> written;
    } cases[] = {
        {"$DD00 is the user port", 1, 0xdd00, -1, DLGVIEW_OK, "Userport", {"DIGIMAX=1", "DIGIMAXbase=56576"}},
        {"$DE00", 1, 0xde00, -1, DLGVIEW_OK, "$DE00", {"DIGIMAX=1", "DIGIMAXbase=56832"}},
        {"an address not in the list shows the first", 0, 0xd700, -1, DLGVIEW_OK, "Userport",
         {"DIGIMAX=0", "DIGIMAXbase=56576"}},
        {"the last entry", 0, 0xde00, 16, DLGVIEW_OK, "$DE00", {"DIGIMAX=0", "DIGIMAXbase=57312"}},
        {"cancelled", 0, 0xde00, 16, DLGVIEW_CANCEL, "$DE00", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set("DIGIMAX", c.enabled);
        set("DIGIMAXbase", c.base);
        open(325, [&](DlgPage *page) {
            EXPECT_EQ(dlgpage_entry_text(page, DLGDIGIMAX_BASE), c.shown);
            EXPECT_EQ(dlgpage_enabled(page, DLGDIGIMAX_BASE), c.enabled);
            if (c.choose >= 0) {
                dlgpage_choose(page, DLGDIGIMAX_BASE, c.choose);
            }
            return c.answer;
        });
        EXPECT_EQ(writes, c.written);
    }
    open(325, [&](DlgPage *page) {
        const std::vector<std::string> &e = dlgpage_state(page, DLGDIGIMAX_BASE)->entries;
        EXPECT_EQ(e.size(), 17u);
        EXPECT_EQ(e[1], "$DE00");
        EXPECT_EQ(e[8], "$DEE0");
        EXPECT_EQ(e[9], "$DF00");
        EXPECT_EQ(e[16], "$DFE0");
        dlgpage_set_check(page, DLGDIGIMAX_ENABLE, 1);
        EXPECT_EQ(dlgpage_enabled(page, DLGDIGIMAX_BASE), 1);
        return DLGVIEW_CANCEL;
    });
}

// While an expansion is not built in, its dialog says so and writes nothing.
TEST_F(PortDialogs, MissingSettingsShowTheReasonAndWriteNothing)
{
    struct Case {
        int command;
        const char *missing;
        std::vector<int> controls;
    } cases[] = {
        {225, "REUsize", {DLGREU_ENABLE, DLGREU_SIZE, DLGREU_FILE, DLGREU_BROWSE}},
        {226, "GEORAM", {DLGGEORAM_ENABLE, DLGGEORAM_SIZE}},
        {227, "RAMCARTfilename", {DLGRAMCART_ENABLE, DLGRAMCART_READ_ONLY}},
        {228, "MMC64_revision", {DLGMMC64_ENABLE, DLGMMC64_REVISION, DLGMMC64_BIOS_FILE}},
        {272, "IDE64Heads", {DLGIDE64_IMAGE, DLGIDE64_AUTODETECT, DLGIDE64_CYLINDERS}},
        {273, "Acia1Mode", {DLGACIA_ENABLE, DLGACIA_DEVICE, DLGACIA_MODE}},
        {274, "RsUserBaud", {DLGRSUSER_ENABLE, DLGRSUSER_DEVICE, DLGRSUSER_BAUD}},
        {325, "DIGIMAXbase", {DLGDIGIMAX_ENABLE, DLGDIGIMAX_BASE}},
        {260, "ETHERNET_DISABLED", {DLGETH_MODE, DLGETH_INTERFACE}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        resources_shutdown();
        ASSERT_EQ(resources_init("C128"), 0);
        register_fakes({c.missing});
        std::string reason;
        open(c.command, [&](DlgPage *page) {
            reason = dlgpage_text(page, DLGEXP_REASON);
            for (int id : c.controls) {
                EXPECT_NE(dlgpage_row(page, id), nullptr) << id;
                EXPECT_EQ(dlgpage_enabled(page, id), 0) << id;
            }
            // the user tries anyway
            dlgpage_set_check(page, c.controls[0], 1);
            dlgpage_choose(page, c.controls[1], 0);
            return DLGVIEW_OK;
        });
        EXPECT_EQ(reason, std::string("Not available: the emulation behind these settings is not built in\n(the "
                                      "setting \"") + c.missing + "\" is missing). Nothing is changed here.");
        EXPECT_TRUE(writes.empty()) << writes.front();
    }
}

} // namespace

// The names the expansion dialogs read and write are the machine's own: each
// one the fake registry above stands in for exists with its type in the
// whole machine's registry, as do the RS-232 devices' names.
TEST(ExpansionDialogSettings, EveryNameIsTheMachinesSetting)
{
    ASSERT_NO_FATAL_FAILURE(test::WholeMachine::register_all());
    for (const dlgexp_test::FakeInt &i : dlgexp_test::fake_ints) {
        EXPECT_EQ(resources_get_type(i.name), RES_INTEGER) << i.name;
    }
    for (const char *name : dlgexp_test::fake_strings) {
        EXPECT_EQ(resources_get_type(name), RES_STRING) << name;
    }
    for (const char *name : {"RsDevice1", "RsDevice2", "RsDevice3", "RsDevice4"}) {
        EXPECT_EQ(resources_get_type(name), RES_STRING) << name;
    }
    test::WholeMachine::shut_down();
}
