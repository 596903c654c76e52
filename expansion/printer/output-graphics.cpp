/*
 * The "graphics" printer output: the dot rows a dot-matrix driver sends as
 * lines of '*' and blanks become pages of a picture, written through the
 * graphics-output driver "BMP" to files named by the slot's text device and
 * a page number ("nuboprnt.out01.bmp", "nuboprnt.out02.bmp", ...). Page
 * numbers go on across closes of the output and, for the first page of a
 * name in a run, after the highest page of that name already on disk, so a
 * later print job or run never writes over the pages of an earlier one.
 */
#include <cstring>

#include "core/ioutil.h"
#include "core/lib.h"
#include "core/util.h"
#include "core/resources.h"
#include "expansion/printer/printer-internal.h"
#include "video/gfxoutput.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

struct PrinterPage {
    GfxoutputDriver *driver;
    Screenshot screenshot;
    uint8_t *line;        // width characters, blank when empty
    unsigned int width;
    char *base_name;      // the file name without its page number
    unsigned int *pages;  // the page counter of that name
    bool page_open;
    unsigned int column;
    unsigned int row;
};

// Pages written under each base name in this run: four names at most
// matter at a time (three text devices and the fallback).
constexpr int PAGE_COUNTERS = 8;
struct PageCounter {
    char *base_name;
    unsigned int pages;
};
PageCounter counters[PAGE_COUNTERS];
int next_counter;

PrinterPage pages[PRINTER_SLOTS];
unsigned int current_slot; // the slot whose row the driver is converting

const char *const device_settings[PRINTER_SLOTS] = {"Printer4TextDevice", "Printer5TextDevice",
                                                     "PrinterUserportTextDevice"};

constexpr unsigned int MAX_PAGE = 999999999;

// The highest page number of the pages "<base>NN.bmp" in the base's folder,
// 0 when there are none.
unsigned int highest_page_on_disk(const char *base_name)
{
    char *directory = nullptr;
    char *prefix = nullptr;
    path_split(base_name, &directory, &prefix);
    const char *folder = directory == nullptr ? "." : directory[0] == '\0' ? "/" : directory;
    size_t prefix_length = prefix ? strlen(prefix) : 0;
    unsigned int highest = 0;
    FsDir *listing = prefix ? fs_opendir(folder) : nullptr;
    for (const char *name; listing && (name = fs_readdir(listing)) != nullptr;) {
        if (strncmp(name, prefix, prefix_length) != 0) {
            continue;
        }
        const char *p = name + prefix_length;
        unsigned int number = 0;
        size_t digits = 0;
        for (; *p >= '0' && *p <= '9'; p++, digits++) {
            if (number <= MAX_PAGE / 10) {
                number = number * 10 + static_cast<unsigned int>(*p - '0');
            }
        }
        if (digits >= 2 && strcmp(p, ".bmp") == 0 && number > highest) {
            highest = number < MAX_PAGE ? number : MAX_PAGE;
        }
    }
    fs_closedir(listing);
    mem_free(directory);
    mem_free(prefix);
    return highest;
}

unsigned int *counter_of(const char *base_name)
{
    for (PageCounter &c : counters) {
        if (c.base_name && strcmp(c.base_name, base_name) == 0) {
            return &c.pages;
        }
    }
    PageCounter &c = counters[next_counter];
    next_counter = (next_counter + 1) % PAGE_COUNTERS;
    str_set(&c.base_name, base_name);
    c.pages = highest_page_on_disk(base_name);
    return &c.pages;
}

void convert_line(Screenshot *screenshot, uint8_t *destination, unsigned int line, int mode)
{
    (void)line;
    (void)screenshot;
    if (current_slot >= PRINTER_SLOTS) {
        return;
    }
    PrinterPage *page = &pages[current_slot];
    const Palette *palette = page->screenshot.palette;
    for (unsigned int x = 0; x < page->width; x++) {
        unsigned int index = page->line[x] == PRINTER_DOT ? 0 : 1;
        if (mode == SCREENSHOT_MODE_PALETTE) {
            destination[x] = static_cast<uint8_t>(index);
        } else if (mode == SCREENSHOT_MODE_RGB32) {
            const PaletteEntry &e = palette->entries[index];
            destination[4 * x] = e.red;
            destination[4 * x + 1] = e.green;
            destination[4 * x + 2] = e.blue;
            destination[4 * x + 3] = 0;
        }
    }
}

void clear_line(PrinterPage *page)
{
    if (page->line) {
        memset(page->line, PRINTER_NO_DOT, page->width);
    }
    page->column = 0;
}

void write_row(unsigned int slot)
{
    PrinterPage *page = &pages[slot];
    current_slot = slot;
    if (page->driver && page->driver->write_line) {
        page->driver->write_line(&page->screenshot);
    }
    clear_line(page);
    page->row++;
}

void close_page(PrinterPage *page)
{
    if (page->driver && page->driver->close) {
        page->driver->close(&page->screenshot);
    }
    page->page_open = false;
}

int open_page(PrinterPage *page)
{
    // a page that appeared on disk since is stepped over, never replaced
    char *name = nullptr;
    do {
        mem_free(name);
        if (*page->pages >= MAX_PAGE) {
            return -1;
        }
        (*page->pages)++;
        name = str_format("%s%02u.bmp", page->base_name, *page->pages);
    } while (fs_access(name, 0) == 0);
    int result = page->driver->open(&page->screenshot, name);
    mem_free(name);
    page->row = 0;
    page->column = 0;
    page->page_open = result == 0;
    return result;
}

int graphics_open(unsigned int slot, PrinterOutputParams *params)
{
    if (slot >= PRINTER_SLOTS || params == nullptr) {
        return -1;
    }
    // a page still open from an earlier job is finished first
    PrinterPage *page = &pages[slot];
    if (page->page_open) {
        while (page->row < page->screenshot.height) {
            write_row(slot);
        }
        close_page(page);
    }
    // the dots are entry 0 and the paper entry 1: a driver without a palette
    // cannot make a picture
    if (params->palette == nullptr || params->palette->count < 2 || params->width == 0 || params->height == 0) {
        return -1;
    }
    GfxoutputDriver *driver = gfxoutput_find_driver("BMP");
    if (driver == nullptr || driver->open == nullptr) {
        return -1;
    }
    int device = 0;
    resources_get_int(device_settings[slot], &device);
    const char *base = nullptr;
    resources_get_string_fmt("PrinterTextDevice%d", &base, device + 1);
    if (base == nullptr || base[0] == '\0') {
        base = "prngfx";
    }
    page->driver = driver;
    str_set(&page->base_name, base);
    page->pages = counter_of(base);
    memset(&page->screenshot, 0, sizeof page->screenshot);
    page->screenshot.width = params->width;
    page->screenshot.height = params->height;
    page->screenshot.max_width = params->width;
    page->screenshot.max_height = params->height;
    page->screenshot.dpi_x = params->dpi_x;
    page->screenshot.dpi_y = params->dpi_y;
    page->screenshot.palette = params->palette;
    page->screenshot.convert_line = convert_line;
    mem_free(page->line);
    page->width = params->width;
    page->line = static_cast<uint8_t *>(mem_alloc(page->width));
    clear_line(page);
    page->row = 0;
    page->page_open = false;
    return 0;
}

int graphics_putc(unsigned int slot, uint8_t byte)
{
    if (slot >= PRINTER_SLOTS || pages[slot].line == nullptr) {
        return -1;
    }
    PrinterPage *page = &pages[slot];
    if (byte != 10) {
        page->line[page->column] = byte;
        if (page->column < page->width - 1) {
            page->column++;
        }
        return 0;
    }
    if (!page->page_open && open_page(page) < 0) {
        clear_line(page);
        return 0;
    }
    write_row(slot);
    if (page->row >= page->screenshot.height) {
        close_page(page);
    }
    return 0;
}

int graphics_getc(unsigned int slot, uint8_t *byte)
{
    (void)slot;
    (void)byte;
    return 0;
}

int graphics_flush(unsigned int slot)
{
    (void)slot;
    return 0;
}

int graphics_close(unsigned int slot)
{
    if (slot >= PRINTER_SLOTS) {
        return -1;
    }
    PrinterPage *page = &pages[slot];
    if (page->page_open) {
        // the row begun, then blank paper to the end of the page
        write_row(slot);
        while (page->row < page->screenshot.height) {
            write_row(slot);
        }
        close_page(page);
    }
    mem_free(page->base_name);
    page->base_name = nullptr;
    mem_free(page->line);
    page->line = nullptr;
    return 0;
}

const PrinterOutput graphics_output = {
    .name = "graphics",
    .open = graphics_open,
    .close = graphics_close,
    .putc = graphics_putc,
    .getc = graphics_getc,
    .flush = graphics_flush,
};

} // namespace

void output_graphics_register(void) { printer_output_register(&graphics_output); }

int output_graphics_init(void)
{
    for (PrinterPage &page : pages) {
        mem_free(page.line);
        mem_free(page.base_name);
        memset(&page, 0, sizeof page);
    }
    return 0;
}

void output_graphics_shutdown(void)
{
    for (unsigned int slot = 0; slot < PRINTER_SLOTS; slot++) {
        graphics_close(slot);
    }
    for (PageCounter &c : counters) {
        mem_free(c.base_name);
        c.base_name = nullptr;
        c.pages = 0;
    }
    next_counter = 0;
}
