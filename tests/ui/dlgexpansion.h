/*
 * The fixture of the expansion dialogs' model tests: a fake registry of
 * every setting these dialogs read and write (plain stores that take any
 * value and log each write in order), the user played by the dialogs' test
 * driver, and the file selector's answer.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "tests/ui/uitest.h"
#include "ui/dlgview.h"
#include "ui/filesel.h"

namespace dlgexp_test {

// A setting's name and the default it is registered with.
struct FakeInt {
    const char *name;
    int factory;
};

// The position in this table identifies a setting: the same index selects its slot in int_values
// and travels to store_int as the callback parameter.
inline const FakeInt fake_ints[] = {
    {"REU", 0}, {"REUsize", 512}, {"GEORAM", 0}, {"GEORAMsize", 512}, {"RAMCART", 0}, {"RAMCART_RO", 0},
    {"RAMCARTsize", 128}, {"MMC64", 0}, {"MMC64_RO", 0}, {"MMC64_flashjumper", 0}, {"MMC64_revision", 0},
    {"MMC64_bios_write", 0}, {"IDE64AutodetectSize", 1}, {"IDE64Cylinders", 256}, {"IDE64Heads", 4},
    {"IDE64Sectors", 16}, {"Acia1Enable", 0}, {"Acia1Dev", 0}, {"Acia1Irq", 2}, {"Acia1Mode", 0},
    {"RsUserEnable", 0}, {"RsUserDev", 0}, {"RsUserBaud", 300}, {"DIGIMAX", 0}, {"DIGIMAXbase", 0xde00},
    {"ETHERNET_ACTIVE", 0}, {"ETHERNET_AS_RR", 0}, {"ETHERNET_DISABLED", 0},
};

inline const char *const fake_strings[] = {
    "REUfilename", "GEORAMfilename", "RAMCARTfilename", "MMC64BIOSfilename", "MMC64imagefilename", "IDE64Image",
    "ETHERNET_INTERFACE",
};

// Counted from the tables, so a new entry also enlarges the value arrays and the declaration
// arrays in register_fakes.
constexpr size_t INT_COUNT = sizeof(fake_ints) / sizeof(fake_ints[0]);
constexpr size_t STRING_COUNT = sizeof(fake_strings) / sizeof(fake_strings[0]);

inline int int_values[INT_COUNT];
// Heap strings owned here: str_set replaces them and TearDown frees them.
inline char *string_values[STRING_COUNT];
// "name=value" of every write, in order
inline std::vector<std::string> writes;

// The parameter is a table index packed into a pointer and must never be dereferenced. Any value
// is accepted and 0 reports success, so range checks seen in a test come from the dialog and not
// from the store.
inline int store_int(int value, void *param)
{
    size_t i = reinterpret_cast<uintptr_t>(param);
    int_values[i] = value;
    writes.push_back(std::string(fake_ints[i].name) + "=" + std::to_string(value));
    return 0;
}

inline int store_string(const char *value, void *param)
{
    size_t i = reinterpret_cast<uintptr_t>(param);
    // A null value is stored and logged as an empty string, since std::string cannot be built from
    // null.
    str_set(&string_values[i], value ? value : "");
    writes.push_back(std::string(fake_strings[i]) + "=" + (value ? value : ""));
    return 0;
}

// Runs for the dialog the driver sees; its answer ends the dialog.
inline std::function<int(DlgPage *)> user;
inline int driver_calls;

// Stands in for the person at the dialog and passes on page 0 of the sheet. With no user set it
// answers Cancel, so an unexpected dialog still ends.
inline int play(DlgSheet *sheet, GtkWidget *dialog)
{
    (void)dialog;
    driver_calls++;
    return user ? user(dlgsheet_page(sheet, 0)) : DLGVIEW_CANCEL;
}

inline std::string chosen_file;
inline std::vector<FileselQuestion> questions;
inline std::vector<std::string> question_titles;

// Keeps the question for later checks and answers with chosen_file. The title is also copied into
// a std::string, which stays readable whatever becomes of the question's own pointer.
inline std::string answer_question(const FileselQuestion &question, int *autostart_index)
{
    (void)autostart_index;
    questions.push_back(question);
    question_titles.push_back(question.title ? question.title : "");
    return chosen_file;
}

class ExpansionDialog : public uitest::UiSettings {
protected:
    void SetUp() override
    {
        uitest::UiSettings::SetUp();
        driver_calls = 0;
        // The state is shared by all tests of the program, so what an earlier test left is dropped
        // before the driver is installed.
        user = nullptr;
        chosen_file.clear();
        questions.clear();
        question_titles.clear();
        dlgview_set_test_driver(play);
        filesel_set_test_answer(answer_question);
    }

    void TearDown() override
    {
        dlgview_set_test_driver(nullptr);
        filesel_set_test_answer(nullptr);
        // The function may hold references to local variables of the finished test body, so it
        // must not survive the test.
        user = nullptr;
        uitest::UiSettings::TearDown();
        // The registered declarations point at these slots, so the strings are freed after the
        // base TearDown. Setting each slot to null matters because the array lives on, and the
        // next str_set would otherwise meet a freed pointer.
        for (char *&s : string_values) {
            mem_free(s);
            s = nullptr;
        }
    }

    // Registers the fake settings but those named in missing.
    void register_fakes(const std::set<std::string> &missing = {})
    {
        // Static, so the tables outlive this call; the extra element holds the terminator.
        static ResourceIntDecl ints[INT_COUNT + 1];
        static ResourceStringDecl strings[STRING_COUNT + 1];
        // Here n is the next free slot and i the index in the fake table, and they part once a
        // name is skipped. Without "DIGIMAXbase" (index 24), "ETHERNET_ACTIVE" moves into slot 24
        // but keeps parameter 25, so its value still lands in int_values[25].
        size_t n = 0;
        for (size_t i = 0; i < INT_COUNT; i++) {
            if (!missing.count(fake_ints[i].name)) {
                ints[n++] = {fake_ints[i].name, fake_ints[i].factory, RES_EVENT_NONE, 0, &int_values[i], store_int,
                             reinterpret_cast<void *>(static_cast<uintptr_t>(i))};
            }
        }
        // The null name ends the list and also hides entries left behind by an earlier, longer
        // registration.
        ints[n] = {nullptr, 0, 0, 0, nullptr, nullptr, nullptr};
        n = 0;
        for (size_t i = 0; i < STRING_COUNT; i++) {
            if (!missing.count(fake_strings[i])) {
                strings[n++] = {fake_strings[i], "", RES_EVENT_NONE, nullptr, &string_values[i], store_string,
                                reinterpret_cast<void *>(static_cast<uintptr_t>(i))};
            }
        }
        strings[n] = {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(resources_register_int(ints), 0);
        ASSERT_EQ(resources_register_string(strings), 0);
        ASSERT_EQ(resources_set_defaults(), 0);
    }

    // A failed ASSERT leaves this helper only; the calling test is marked as failed but runs on.
    static void set(const char *name, int value) { ASSERT_EQ(resources_set_int(name, value), 0) << name; }
    static void set(const char *name, const char *value)
    {
        ASSERT_EQ(resources_set_string(name, value), 0) << name;
    }
    static int get(const char *name)
    {
        // An unlikely start value, so a read that never filled it stands out in the failure
        // message.
        int value = -12345;
        EXPECT_EQ(resources_get_int(name, &value), 0) << name;
        return value;
    }
    static std::string get_string(const char *name)
    {
        const char *value = nullptr;
        EXPECT_EQ(resources_get_string(name, &value), 0) << name;
        return value ? value : "(null)";
    }

    // Opens the dialog through its menu command with the user given; the
    // writes of that dialog alone are logged.
    void open(int command, const std::function<int(DlgPage *)> &as_user)
    {
        user = as_user;
        // Cleared after the test has prepared its settings and just before the command, so
        // preparation never counts as a write of the dialog.
        writes.clear();
        int calls = driver_calls;
        mainwin_command(command, 0, nullptr);
        // Exactly one more call is expected: none means the dialog did not open, and two mean that
        // a second one followed.
        EXPECT_EQ(driver_calls, calls + 1) << "command " << command << " opens its dialog";
    }
};

} // namespace dlgexp_test
