/*
 * The "text" printer output: the bytes a driver sends go to one of three
 * text devices, each a host file or a printer device opened by its path.
 * Slots naming the same device share its file, which stays open while any
 * of them has it open. A device's file is emptied the first time it is
 * opened in a run of the program; later opens append to it.
 *
 * A dot-matrix driver (one that describes a page with a palette) sends its
 * dot rows as lines of '*' and blanks. Those are written as they were
 * printed, without the blanks after a row's last dot; blank rows are written
 * only when a dot follows on the same page, and the end of each page is one
 * form-feed byte in place of its trailing blank rows. Any other driver's
 * bytes go to the file as they come.
 */
#include <cstdio>
#include <cstring>

#include "core/cmdline.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/translate-texts.h"
#include "expansion/printer/printer-internal.h"

namespace {

constexpr int TEXT_DEVICES = 3;

struct TextDevice {
    char *name;
    FILE *file;
    int users;      // slots that have the file open
    bool truncated; // emptied once in this run under this name
};

TextDevice devices[TEXT_DEVICES];
int slot_device[PRINTER_SLOTS];
int slot_open_device[PRINTER_SLOTS] = {-1, -1, -1}; // the device a slot opened, -1 for none

// The dot rows of one slot, with what is held back of them.
struct DotRows {
    bool on;                  // the slot's driver sends dot rows
    unsigned int page_height; // rows of a page
    unsigned int row;         // rows ended on this page
    unsigned int blanks;      // blanks since the row's last dot
    unsigned int blank_rows;  // blank rows since the page's last dot
    bool inked;               // the row has a dot
};

DotRows dot_rows[PRINTER_SLOTS];

constexpr uint8_t LINE_END = 10;
constexpr uint8_t FORM_FEED = 12;

void *int_param(int value) { return reinterpret_cast<void *>(static_cast<intptr_t>(value)); }
int param_int(void *param) { return static_cast<int>(reinterpret_cast<intptr_t>(param)); }

int set_device_name(const char *name, void *param)
{
    int device = param_int(param);
    if (device < 0 || device >= TEXT_DEVICES) {
        return -1;
    }
    if (devices[device].name == nullptr || name == nullptr || strcmp(devices[device].name, name) != 0) {
        // a new name is a new file: emptied at its first open
        devices[device].truncated = false;
    }
    str_set(&devices[device].name, name);
    return 0;
}

int set_slot_device(int value, void *param)
{
    int slot = param_int(param);
    if (value < 0 || value >= TEXT_DEVICES || slot < 0 || slot >= PRINTER_SLOTS) {
        return -1;
    }
    slot_device[slot] = value;
    return 0;
}

TextDevice *slot_file(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS || slot_open_device[slot] < 0) {
        return nullptr;
    }
    TextDevice *device = &devices[slot_open_device[slot]];
    return device->file ? device : nullptr;
}

int put_repeated(FILE *file, uint8_t byte, unsigned int count)
{
    for (; count > 0; count--) {
        if (fputc(byte, file) == EOF) {
            return -1;
        }
    }
    return 0;
}

int put_dot_row_byte(FILE *file, DotRows *r, uint8_t byte)
{
    if (byte == PRINTER_NO_DOT) {
        r->blanks++;
        return 0;
    }
    if (byte == LINE_END) {
        int result = 0;
        if (r->inked) {
            result = fputc(LINE_END, file) == EOF ? -1 : 0;
        } else {
            r->blank_rows++;
        }
        r->blanks = 0;
        r->inked = false;
        if (++r->row >= r->page_height) {
            // the page's trailing blank rows become its form feed
            r->row = 0;
            r->blank_rows = 0;
            if (fputc(FORM_FEED, file) == EOF) {
                result = -1;
            }
        }
        return result;
    }
    int result = 0;
    if (!r->inked) {
        result = put_repeated(file, LINE_END, r->blank_rows);
        r->blank_rows = 0;
        r->inked = true;
    }
    if (put_repeated(file, PRINTER_NO_DOT, r->blanks) < 0 || fputc(byte, file) == EOF) {
        result = -1;
    }
    r->blanks = 0;
    return result;
}

// The blank rows held back when the job ends: a page begun is left as far
// as it was fed.
void end_dot_rows(unsigned int slot, FILE *file)
{
    DotRows *r = &dot_rows[slot];
    if (r->on && file) {
        put_repeated(file, LINE_END, r->blank_rows);
    }
    *r = DotRows{};
}

void begin_dot_rows(unsigned int slot, const PrinterOutputParams *params)
{
    DotRows *r = &dot_rows[slot];
    *r = DotRows{};
    r->on = params != nullptr && params->palette != nullptr && params->height > 0;
    r->page_height = r->on ? params->height : 0;
}

int text_close(unsigned int slot);

int text_open(unsigned int slot, PrinterOutputParams *params)
{
    if (slot >= PRINTER_SLOTS) {
        return -1;
    }
    int number = slot_device[slot];
    if (number < 0 || number >= TEXT_DEVICES) {
        return -1;
    }
    TextDevice *device = &devices[number];
    if (device->name == nullptr || device->name[0] == '\0') {
        return -1;
    }
    if (slot_open_device[slot] >= 0) {
        if (slot_open_device[slot] == number && device->file) {
            end_dot_rows(slot, device->file);
            begin_dot_rows(slot, params);
            return 0;
        }
        text_close(slot); // the slot moved to another device
    }
    if (device->file == nullptr) {
        // a plain path, opened directly: a file, or a device such as /dev/lp0
        device->file = fopen(device->name, device->truncated ? "a+" : "w+");
        if (device->file == nullptr) {
            return -1;
        }
        device->truncated = true;
        device->users = 0;
    }
    device->users++;
    slot_open_device[slot] = number;
    begin_dot_rows(slot, params);
    return 0;
}

int text_close(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS || slot_open_device[slot] < 0) {
        return 0;
    }
    TextDevice *device = &devices[slot_open_device[slot]];
    slot_open_device[slot] = -1;
    end_dot_rows(slot, device->file);
    if (device->file && --device->users <= 0) {
        fclose(device->file);
        device->file = nullptr;
        device->users = 0;
    }
    return 0;
}

int text_putc(unsigned int slot, uint8_t byte)
{
    TextDevice *device = slot_file(slot);
    if (device == nullptr) {
        return -1;
    }
    if (dot_rows[slot].on) {
        return put_dot_row_byte(device->file, &dot_rows[slot], byte);
    }
    return fputc(byte, device->file) == EOF ? -1 : 0;
}

int text_getc(unsigned int slot, uint8_t *byte)
{
    TextDevice *device = slot_file(slot);
    if (device == nullptr || byte == nullptr) {
        return -1;
    }
    int c = fgetc(device->file);
    if (c == EOF) {
        return -1;
    }
    *byte = static_cast<uint8_t>(c);
    return 0;
}

int text_flush(unsigned int slot)
{
    TextDevice *device = slot_file(slot);
    if (device == nullptr) {
        return -1;
    }
    return fflush(device->file) == 0 ? 0 : -1;
}

const PrinterOutput text_output = {
    .name = "text",
    .open = text_open,
    .close = text_close,
    .putc = text_putc,
    .getc = text_getc,
    .flush = text_flush,
};

const ResourceStringDecl name_settings[] = {
    {"PrinterTextDevice1", "nuboprnt.out", RES_EVENT_NONE, nullptr, &devices[0].name, set_device_name, int_param(0)},
    {"PrinterTextDevice2", "/dev/lp0", RES_EVENT_NONE, nullptr, &devices[1].name, set_device_name, int_param(1)},
    {"PrinterTextDevice3", "/dev/lp1", RES_EVENT_NONE, nullptr, &devices[2].name, set_device_name, int_param(2)},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
};

const ResourceIntDecl device_settings[] = {
    {"Printer4TextDevice", 0, RES_EVENT_NONE, 0, &slot_device[0], set_slot_device, int_param(0)},
    {"Printer5TextDevice", 0, RES_EVENT_NONE, 0, &slot_device[1], set_slot_device, int_param(1)},
    {"PrinterUserportTextDevice", 0, RES_EVENT_NONE, 0, &slot_device[2], set_slot_device, int_param(2)},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

const CmdlineOption text_options[] = {
    {"-prtxtdev1", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice1", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_TEXT_DEVICE_NAME},
    {"-prtxtdev2", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice2", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_TEXT_DEVICE_NAME},
    {"-prtxtdev3", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PrinterTextDevice3", 0, TEXT_NAME_PARAM,
     TEXT_PRINTER_TEXT_DEVICE_NAME},
    {"-pr4txtdev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer4TextDevice", 0, TEXT_PRINTER_DEVICE_PARAM,
     TEXT_PRINTER_TEXT_DEVICE_4},
    {"-pr5txtdev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "Printer5TextDevice", 0, TEXT_PRINTER_DEVICE_PARAM,
     TEXT_PRINTER_TEXT_DEVICE_5},
    {"-prusertxtdev", CMDLINE_SET_RESOURCE, 1, nullptr, nullptr, "PrinterUserportTextDevice", 0,
     TEXT_PRINTER_DEVICE_PARAM, TEXT_PRINTER_TEXT_DEVICE_USERPORT},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0, 0},
};

} // namespace

int output_text_resources_init(void)
{
    printer_output_register(&text_output);
    if (resources_register_string(name_settings) < 0 || resources_register_int(device_settings) < 0) {
        return -1;
    }
    return 0;
}

void output_text_resources_shutdown(void)
{
    for (TextDevice &device : devices) {
        mem_free(device.name);
        device.name = nullptr;
    }
}

int output_text_cmdline_options_init(void) { return cmdline_register_options(text_options); }

void output_text_shutdown(void)
{
    for (TextDevice &device : devices) {
        if (device.file) {
            fclose(device.file);
        }
        device.file = nullptr;
        device.users = 0;
        device.truncated = false;
    }
    for (int &open : slot_open_device) {
        open = -1;
    }
    for (DotRows &r : dot_rows) {
        r = DotRows{};
    }
}
