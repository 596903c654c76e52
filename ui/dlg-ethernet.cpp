/*
 * The Ethernet settings dialog. The mode list and the interface list carry
 * no settings of their own: the mode is two settings, the interface the
 * name of the adapter chosen.
 */
#include "ui/dlg-ethernet.h"

#include <string>
#include <vector>

#include "core/lib.h"
#include "core/resources.h"
#include "core/translate.h"
#include "expansion/tfe.h"
#include "ui/dlg-expansion.h"
#include "ui/langres.h"
#include "ui/mainwin.h"

// the longest interface name written
enum { INTERFACE_MAX = 255 };

static const char *const ethernet_settings[] = {
    "ETHERNET_ACTIVE", "ETHERNET_AS_RR", "ETHERNET_INTERFACE", "ETHERNET_DISABLED", nullptr,
};

static const DlgChoice modes[] = {
    {0, IDS_ETHERNET_DISABLED, nullptr}, {1, 0, "TFE"}, {2, 0, "RR Net"}, {0, 0, nullptr},
};

static const DlgethAdapters host_adapters = {tfe_enumadapter_open, tfe_enumadapter_next, tfe_enumadapter_close};
static const DlgethAdapters *adapters = &host_adapters;

void dlgeth_set_adapter_source(const DlgethAdapters *source) { adapters = source ? source : &host_adapters; }

static int get_int(const char *name)
{
    int value = 0;
    return resources_get_int(name, &value) == 0 ? value : 0;
}

static void show_adapter(DlgPage *page, const char *name, const char *description)
{
    dlgexp_set_label(page, DLGETH_ADAPTER_NAME, name ? name : "");
    dlgexp_set_label(page, DLGETH_ADAPTER_DESCRIPTION, description ? description : "");
}

static void ethernet_init(DlgPage *page)
{
    int mode = get_int("ETHERNET_AS_RR") ? 2 : get_int("ETHERNET_ACTIVE") ? 1 : 0;
    dlgpage_state(page, DLGETH_MODE)->index = mode;

    const char *current = nullptr;
    if (resources_get_string("ETHERNET_INTERFACE", &current) < 0) {
        current = nullptr;
    }
    std::vector<std::string> names;
    int selected = -1;
    if (adapters->open()) {
        char *name = nullptr, *description = nullptr;
        while (adapters->next(&name, &description)) {
            show_adapter(page, name, description);
            if (current && name && std::string(name) == current) {
                selected = static_cast<int>(names.size());
            }
            names.push_back(name ? name : "");
            mem_free(name);
            mem_free(description);
            name = description = nullptr;
        }
        adapters->close();
    }
    dlgpage_fill(page, DLGETH_INTERFACE, names, {}, selected);
}

// The update step: what can be chosen, and the chosen adapter's name and
// description.
static void ethernet_enable(DlgPage *page)
{
    if (get_int("ETHERNET_DISABLED")) {
        // no packet capture
        dlgpage_enable(page, DLGETH_MODE, 0);
        dlgpage_enable(page, DLGETH_INTERFACE, 0);
        show_adapter(page, "", "");
        return;
    }
    dlgpage_enable(page, DLGETH_MODE, 1);
    int on = dlgpage_index(page, DLGETH_MODE) != 0;
    dlgpage_enable(page, DLGETH_INTERFACE, on);
    if (!on) {
        show_adapter(page, "", "");
        return;
    }
    if (!adapters->open()) {
        return;
    }
    int skip = dlgpage_index(page, DLGETH_INTERFACE);
    char *name = nullptr, *description = nullptr;
    for (int i = 0; adapters->next(&name, &description); i++) {
        if (i >= skip) {
            show_adapter(page, name, description);
            mem_free(name);
            mem_free(description);
            break;
        }
        mem_free(name);
        mem_free(description);
        name = description = nullptr;
    }
    adapters->close();
}

static int ethernet_write(DlgPage *page)
{
    int mode = dlgpage_index(page, DLGETH_MODE);
    resources_set_int("ETHERNET_ACTIVE", mode > 0 ? 1 : 0);
    resources_set_int("ETHERNET_AS_RR", mode == 2 ? 1 : 0);
    std::string name = dlgpage_entry_text(page, DLGETH_INTERFACE);
    if (name.size() > INTERFACE_MAX) {
        name.resize(INTERFACE_MAX);
    }
    resources_set_string("ETHERNET_INTERFACE", name.c_str());
    return 0;
}

static const DlgControl ethernet_controls[] = {
    {.id = DLGETH_MODE, .kind = DLG_LIST, .text_id = LANGRES_STR(1639), .choices = modes, .default_choice = 0},
    {.id = DLGETH_INTERFACE, .kind = DLG_LIST, .text_id = LANGRES_STR(1640), .default_choice = -1},
    {.id = DLGETH_ADAPTER_NAME, .kind = DLG_LABEL},
    {.id = DLGETH_ADAPTER_DESCRIPTION, .kind = DLG_LABEL},
    {.id = 0, .kind = DLG_END},
};

static const DlgPageDesc ethernet_page = {
    .title_id = LANGRES_STR(1638),
    .controls = ethernet_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = ethernet_init,
    .enable = ethernet_enable,
    .write = ethernet_write,
};

static const DlgPageDesc *const ethernet_pages[] = {&ethernet_page, nullptr};

const DlgSheetDesc dlgeth_sheet = {.title_id = LANGRES_STR(1638), .pages = ethernet_pages};

int dlg_ethernet_settings(GtkWidget *window)
{
    if (!dlgexp_missing_setting(&ethernet_page, ethernet_settings)) {
        // asking for the adapters tells whether packet capture is there
        if (adapters->open()) {
            adapters->close();
        }
        if (get_int("ETHERNET_DISABLED")) {
            mainwin_message_box(translate_text(IDS_TFE_NOT_AVAILABLE), translate_text(IDS_TFE_SUPPORT),
                                MAINWIN_BOX_INFO);
            return 0;
        }
    }
    return dlgexp_run(&dlgeth_sheet, window, ethernet_settings);
}
