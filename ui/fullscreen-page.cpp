/*
 * The full-screen settings page.
 *
 * --- choice lists
 * --- page state
 * --- page
 */
#include "ui/fullscreen-page.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "ui/dlgview.h"
#include "ui/langres.h"

// --- choice lists

// Inserts value in ascending order unless present; the new count.
static int insert_choice(FullscreenChoiceItem *items, int count, int max, int value, const char *text)
{
    // Finds the first slot whose value is not below the new one. The entries stay sorted and free
    // of duplicates, so if the value is present it sits exactly at this slot.
    int at = 0;
    while (at < count && items[at].value < value) {
        at++;
    }
    // A full list turns the value away even if it would sort before the entries already there. The
    // check must come before the memmove, which would otherwise push the last entry past the end
    // of items.
    if ((at < count && items[at].value == value) || count >= max) {
        return count;
    }
    // The tail moves up by one entry. The ranges overlap, which memmove allows and memcpy does
    // not.
    memmove(&items[at + 1], &items[at], static_cast<size_t>(count - at) * sizeof items[0]);
    items[at].value = value;
    snprintf(items[at].text, sizeof items[at].text, "%s", text);
    return count + 1;
}

int fullscreen_depth_choices(const DisplayModeEntry *modes, int count, int device, FullscreenChoiceItem *items,
                             int max)
{
    // A missing array ends the loop at once, so null modes or items yield 0 entries.
    int n = 0;
    for (int i = 0; modes && items && i < count; i++) {
        if (modes[i].device == device) {
            char text[24];
            snprintf(text, sizeof text, "%d", modes[i].depth);
            n = insert_choice(items, n, max, modes[i].depth, text);
        }
    }
    return n;
}

int fullscreen_resolution_choices(const DisplayModeEntry *modes, int count, int device, int depth,
                                  FullscreenChoiceItem *items, int max)
{
    int n = 0;
    for (int i = 0; modes && items && i < count; i++) {
        const DisplayModeEntry &m = modes[i];
        // These ranges make the packed value below fit an int. The largest, 32767 * 65536 + 65535,
        // is exactly 2147483647. A height above 0xffff would carry into the width's bits.
        if (m.device == device && m.depth == depth && m.width >= 0 && m.width <= 0x7fff && m.height >= 0
            && m.height <= 0xffff) {
            char text[24];
            snprintf(text, sizeof text, "%dx%d", m.width, m.height);
            // 1920x1080 becomes 1920 * 65536 + 1080 = 125830200, so the list sorts by width first
            // and then by height. fullscreen_page_choose splits the value again with a shift and a
            // mask.
            n = insert_choice(items, n, max, m.width * 65536 + m.height, text);
        }
    }
    return n;
}

int fullscreen_rate_choices(const DisplayModeEntry *modes, int count, int device, int depth, int width, int height,
                            FullscreenChoiceItem *items, int max)
{
    // The other lists may simply find nothing, but here an entry is written before the loop, so
    // the array and its room are checked first.
    if (!items || max <= 0) {
        return 0;
    }
    // Value 0 stays first because the loop adds rates above 0 only. A monitor whose rate is not
    // known therefore leaves just "Default".
    int n = insert_choice(items, 0, max, 0, "Default");
    for (int i = 0; modes && i < count; i++) {
        const DisplayModeEntry &m = modes[i];
        if (m.device == device && m.depth == depth && m.width == width && m.height == height && m.rate > 0) {
            char text[24];
            snprintf(text, sizeof text, "%d", m.rate);
            n = insert_choice(items, n, max, m.rate, text);
        }
    }
    return n;
}

// --- page state

static int read_setting(const char *name, int fallback)
{
    // A setting that is not registered counts the same as one that cannot be read, and the caller
    // gets its fallback in both cases.
    int value = fallback;
    if (resources_get_type(name) < 0 || resources_get_int(name, &value) < 0) {
        return fallback;
    }
    return value;
}

void fullscreen_page_read(FullscreenPageState *state)
{
    state->device = read_setting("FullscreenDevice", 0);
    state->width = read_setting("FullscreenWidth", 0);
    state->height = read_setting("FullscreenHeight", 0);
    state->depth = read_setting("FullscreenBitdepth", 0);
    state->rate = read_setting("FullscreenRefreshRate", 0);
    state->vblank_sync = read_setting("VBLANKSync", 0);
    // The fallback of -1 marks the setting as absent. The page then disables the check box,
    // ignores changes to it and leaves it out when applying.
    state->primary_rendering = read_setting("DXPrimarySurfaceRendering", -1);
}

void fullscreen_page_choose(FullscreenPageState *state, int list, int value, const DisplayModeEntry *modes,
                            int count)
{
    switch (list) {
    case FULLSCREEN_LIST_DEVICE:
        state->device = value;
        break;
    case FULLSCREEN_LIST_DEPTH:
        state->depth = value;
        break;
    case FULLSCREEN_LIST_RESOLUTION:
        // Undoes the packing of the resolution list: 125830200 >> 16 is 1920 and the low 16 bits
        // are 1080.
        state->width = (value >> 16) & 0xffff;
        state->height = value & 0xffff;
        break;
    case FULLSCREEN_LIST_RATE:
        state->rate = value;
        break;
    default:
        // An unknown list changes nothing and also skips the validation below.
        return;
    }
    // One choice can make the others impossible. After a move to another monitor, for example, the
    // old size may not exist there, so depth, size and rate are adjusted in that order.
    fullscreen_validate_choice(modes, count, &state->device, &state->width, &state->height, &state->depth,
                               &state->rate);
}

int fullscreen_page_apply(const FullscreenPageState *state)
{
    // The results are ORed so that a refusal does not stop the later setters. One negative result
    // sets the sign bit, which the final test finds.
    int result = 0;
    result |= resources_set_int("FullscreenDevice", state->device);
    result |= resources_set_int("FullscreenBitdepth", state->depth);
    result |= resources_set_int("FullscreenWidth", state->width);
    result |= resources_set_int("FullscreenHeight", state->height);
    result |= resources_set_int("FullscreenRefreshRate", state->rate);
    result |= resources_set_int("VBLANKSync", state->vblank_sync);
    if (state->primary_rendering >= 0 && resources_get_type("DXPrimarySurfaceRendering") >= 0) {
        result |= resources_set_int("DXPrimarySurfaceRendering", state->primary_rendering);
    }
    // A running rate may belong to the previously chosen monitor, so it is dropped even if a
    // setter refused.
    fullscreen_forget_refresh_rate();
    return result < 0 ? -1 : 0;
}

// --- page

static FullscreenPageState page_state;
// Taken once in page_init. The validation and the depth, resolution and rate lists work on this
// copy until the page is initialised again.
static DisplayModeEntry page_modes[16];
static int page_mode_count;

// Indexed by control id minus FULLSCREEN_PAGE_DEVICE, so the order is that of the ids 272 to 275.
// There the resolution comes before the depth, unlike in FullscreenPageList.
static const FullscreenPageList list_of_control[] = {FULLSCREEN_LIST_DEVICE, FULLSCREEN_LIST_RESOLUTION,
                                                     FULLSCREEN_LIST_DEPTH, FULLSCREEN_LIST_RATE};

static void fill_list(DlgPage *page, int id, const FullscreenChoiceItem *items, int count, int selected)
{
    std::vector<std::string> entries;
    std::vector<int> values;
    // Stays -1, meaning no selected entry, when the state's value is not in the list, as with an
    // empty mode list.
    int active = -1;
    for (int i = 0; i < count; i++) {
        entries.push_back(items[i].text);
        values.push_back(items[i].value);
        if (items[i].value == selected) {
            active = i;
        }
    }
    dlgpage_fill(page, id, entries, values, active);
}

// The lists follow the state, made consistent with the modes first.
static void fill_page(DlgPage *page)
{
    // This is a reference, so the validation corrects page_state itself. Applying the page writes
    // the corrected values even if the user touched no list.
    FullscreenPageState &s = page_state;
    fullscreen_validate_choice(page_modes, page_mode_count, &s.device, &s.width, &s.height, &s.depth, &s.rate);
    FullscreenChoiceItem items[16];
    int n = 0;
    GdkDisplay *display = gdk_display_get_default();
    int monitors = display ? gdk_display_get_n_monitors(display) : 0;
    // The value of an entry is the monitor's index, the same number fullscreen_list_modes stores
    // as the device. This is what lets a choice here select modes.
    for (int i = 0; i < monitors && n < 16; i++) {
        GdkMonitor *monitor = gdk_display_get_monitor(display, i);
        const char *model = monitor ? gdk_monitor_get_model(monitor) : nullptr;
        char text[24];
        // A monitor without a model name is numbered from 1 for the user, so index 0 reads
        // "Monitor 1". Longer names are cut to 23 characters.
        if (model && *model) {
            snprintf(text, sizeof text, "%s", model);
        } else {
            snprintf(text, sizeof text, "Monitor %d", i + 1);
        }
        n = insert_choice(items, n, 16, i, text);
    }
    fill_list(page, FULLSCREEN_PAGE_DEVICE, items, n, s.device);
    // Each list is narrowed by the choices above it: depth by device, size by depth, rate by size.
    // The items array can be reused because fill_list copies the texts into strings.
    n = fullscreen_depth_choices(page_modes, page_mode_count, s.device, items, 16);
    fill_list(page, FULLSCREEN_PAGE_DEPTH, items, n, s.depth);
    n = fullscreen_resolution_choices(page_modes, page_mode_count, s.device, s.depth, items, 16);
    // The selection must be packed exactly as fullscreen_resolution_choices packs its values, or
    // no entry would match.
    fill_list(page, FULLSCREEN_PAGE_RESOLUTION, items, n, s.width * 65536 + s.height);
    n = fullscreen_rate_choices(page_modes, page_mode_count, s.device, s.depth, s.width, s.height, items, 16);
    fill_list(page, FULLSCREEN_PAGE_RATE, items, n, s.rate);
    dlgpage_state(page, FULLSCREEN_PAGE_VBLANK)->index = s.vblank_sync != 0;
    // An absent setting (-1) shows as unticked.
    dlgpage_state(page, FULLSCREEN_PAGE_PRIMARY)->index = s.primary_rendering > 0;
}

static void page_init(DlgPage *page)
{
    fullscreen_page_read(&page_state);
    // The modes must be in place before fill_page, which validates the state just read against
    // them.
    page_mode_count = fullscreen_list_modes(page_modes, 16);
    fill_page(page);
}

static void page_enable(DlgPage *page)
{
    // without that setting there is nothing to switch
    dlgpage_enable(page, FULLSCREEN_PAGE_PRIMARY, page_state.primary_rendering >= 0);
}

static void page_changed(DlgPage *page, int id)
{
    // The two switches affect no list, so they update the state and return without refilling the
    // page.
    if (id == FULLSCREEN_PAGE_VBLANK) {
        page_state.vblank_sync = dlgpage_index(page, id) > 0;
        return;
    }
    if (id == FULLSCREEN_PAGE_PRIMARY) {
        // Keeps -1 as it is. A 0 or 1 here would make the setting look present to
        // fullscreen_page_apply.
        if (page_state.primary_rendering >= 0) {
            page_state.primary_rendering = dlgpage_index(page, id) > 0;
        }
        return;
    }
    // The id range keeps the index into list_of_control between 0 and 3. A negative index means
    // that no entry is selected, so there is no value to take.
    if (id < FULLSCREEN_PAGE_DEVICE || id > FULLSCREEN_PAGE_RATE || dlgpage_index(page, id) < 0) {
        return;
    }
    fullscreen_page_choose(&page_state, list_of_control[id - FULLSCREEN_PAGE_DEVICE], dlgpage_value(page, id, 0),
                           page_modes, page_mode_count);
    // The validation may have changed other fields than the chosen one, so the lists are rebuilt
    // from the state.
    fill_page(page);
}

static int page_write(DlgPage *page)
{
    (void)page;
    // The state already holds each accepted change, so the controls are not read again here.
    fullscreen_page_apply(&page_state);
    return 0;
}

static const DlgControl page_controls[] = {
    {.id = FULLSCREEN_PAGE_DEVICE, .kind = DLG_LIST, .text_id = IDS_FULLSCREEN_DRIVER},
    {.id = FULLSCREEN_PAGE_DEPTH, .kind = DLG_LIST, .text_id = IDS_FULLSCREEN_BITDEPTH},
    {.id = FULLSCREEN_PAGE_RESOLUTION, .kind = DLG_LIST, .text_id = IDS_FULLSCREEN_RESOLUTION},
    {.id = FULLSCREEN_PAGE_RATE, .kind = DLG_LIST, .text_id = IDS_FULLSCREEN_REFRESHRATE},
    {.id = FULLSCREEN_PAGE_VBLANK, .kind = DLG_CHECK, .text_id = IDS_FULLSCREEN_VBLANK_SYNC},
    {.id = FULLSCREEN_PAGE_PRIMARY, .kind = DLG_CHECK, .text_id = IDS_FULLSCREEN_PRIMARY_SURFACE},
    {.id = 0, .kind = DLG_END},
};

const DlgPageDesc fullscreen_page_desc = {
    .title_id = IDS_FULLSCREEN,
    .controls = page_controls,
    .write_moment = DLG_WRITE_ON_APPLY,
    .init = page_init,
    .enable = page_enable,
    .changed = page_changed,
    .write = page_write,
};

GtkWidget *fullscreen_settings_dialog_widget(void) { return dlgview_active_dialog(); }
