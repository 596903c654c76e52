/*
 * The "text" printer output: the bytes a driver sends go to one of three
 * text devices, each a host file or a printer device opened by its path.
 * Slots naming the same device share its file, which stays open while any
 * of them has it open. A device's file is emptied the first time it is
 * opened in a run of the program; later opens append to it.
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

int text_close(unsigned int slot);

int text_open(unsigned int slot, PrinterOutputParams *params)
{
    (void)params;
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
    return 0;
}

int text_close(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS || slot_open_device[slot] < 0) {
        return 0;
    }
    TextDevice *device = &devices[slot_open_device[slot]];
    slot_open_device[slot] = -1;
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
    if (device == nullptr || fputc(byte, device->file) == EOF) {
        return -1;
    }
    return 0;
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
}
