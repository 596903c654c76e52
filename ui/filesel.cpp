/*
 * The file selector.
 *
 * --- tables
 * --- filter ring and remembered names
 * --- new images
 * --- preview glyphs
 * --- test seam
 * --- dialogs: the preview list, the panels, the chooser
 * --- entry points
 */
#include "ui/filesel.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include <sys/stat.h>

#include "core/charset.h"
#include "core/lib.h"
#include "core/resources.h"
#include "core/signals.h"
#include "core/translate.h"
#include "core/util.h"
#include "core/vsync.h"
#include "machine/c128mem.h"
#include "serial/diskimage.h"
#include "serial/imagecontents.h"
#include "serial/vdrive.h"
#include "ui/dlglayout.h"
#include "ui/langres.h"
#include "ui/mainwin.h"
#include "ui/ui.h"

// --- tables

namespace {

struct FilterRow {
    int text_id;
    const char *pattern;
};

struct StyleRow {
    int contents_kind; // -1: no preview
    int panel;         // 0 none, 1 tape, 2 disk
    const char *folder_setting;
    const char *name_setting;
};

struct NewImageType {
    const char *name;
    int type;
};

enum { PANEL_NONE = 0, PANEL_TAPE = 1, PANEL_DISK = 2 };
enum { TEXT_OVERWRITE = 357, TEXT_ENTER_FILENAME = 349, TEXT_CANNOT_CREATE = 365, TEXT_ATTACH = 341 };
enum {
    TEXT_ATTACH_READ_ONLY = 2501,
    TEXT_CREATE_IMAGE = 2502,
    TEXT_NEW_IMAGE = 2503,
    TEXT_DISK_NAME = 2504,
    TEXT_DISK_ID = 2505,
    TEXT_IMAGE_TYPE = 2506,
    TEXT_CONTENTS = 2508,
};

} // namespace

static const FilterRow filters[FILESEL_FILTER_COUNT] = {
    {989, "*.*"},
    {997, "*.ypl"},
    {1005, "*.ysf"},
    {1013, "*.d64;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.x64"},
    {1021, "*.t64;*.p00;*.tap;*.prg"},
    {1029, "*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.x6z"},
    {1037, "*.crt"},
    {1045, "*.bin"},
    {1053, "*.yfl"},
    {1061, "*.yrs"},
    {1069, "*.yra"},
    {1077, "*.ykm"},
};

static const StyleRow styles[FILESEL_STYLE_COUNT] = {
    {-1, PANEL_NONE, "InitialDefaultDir", nullptr},
    {IMAGE_CONTENTS_TAPE, PANEL_TAPE, "InitialTapeDir", nullptr},
    {IMAGE_CONTENTS_DISK, PANEL_DISK, "InitialDiskDir", nullptr},
    {IMAGE_CONTENTS_AUTO, PANEL_DISK, "InitialAutostartDir", nullptr},
    {-1, PANEL_NONE, "InitialCartDir", nullptr},
    {-1, PANEL_NONE, "InitialSnapshotDir", nullptr},
    {-1, PANEL_NONE, "EventSnapshotDir", "EventStartSnapshot"},
    {-1, PANEL_NONE, "EventSnapshotDir", "EventEndSnapshot"},
};

static const NewImageType new_image_types[FILESEL_NEW_IMAGE_TYPES] = {
    {"d64", DISK_IMAGE_TYPE_D64}, {"d71", DISK_IMAGE_TYPE_D71}, {"d80", DISK_IMAGE_TYPE_D80},
    {"d81", DISK_IMAGE_TYPE_D81}, {"d82", DISK_IMAGE_TYPE_D82}, {"g64", DISK_IMAGE_TYPE_G64},
    {"x64", DISK_IMAGE_TYPE_X64},
};

static int valid_style(int style) { return style >= 0 && style < FILESEL_STYLE_COUNT; }

int filesel_filter_text_id(int bit) { return bit >= 0 && bit < FILESEL_FILTER_COUNT ? filters[bit].text_id : 0; }

const char *filesel_filter_pattern(int bit)
{
    return bit >= 0 && bit < FILESEL_FILTER_COUNT ? filters[bit].pattern : nullptr;
}

const char *filesel_style_folder_setting(int style) { return valid_style(style) ? styles[style].folder_setting : nullptr; }

const char *filesel_style_name_setting(int style) { return valid_style(style) ? styles[style].name_setting : nullptr; }

std::string filesel_build_filter(unsigned int mask)
{
    std::string list;
    for (int bit = 0; bit < FILESEL_FILTER_COUNT; bit++) {
        if (mask & (1u << bit)) {
            list += translate_text(filters[bit].text_id);
            list += '\0';
            list += filters[bit].pattern;
            list += '\0';
        }
    }
    list += '\0';
    return list;
}

// Letters of a glob pattern in either case ("*.d64" also finds "GAME.D64").
static int glob_matches(const char *pattern, const char *name)
{
    for (;;) {
        if (*pattern == '\0') {
            return *name == '\0';
        }
        if (*pattern == '*') {
            while (*pattern == '*') {
                pattern++;
            }
            if (*pattern == '\0') {
                return 1;
            }
            for (const char *n = name; *n; n++) {
                if (glob_matches(pattern, n)) {
                    return 1;
                }
            }
            return 0;
        }
        if (*name == '\0') {
            return 0;
        }
        if (*pattern != '?' && g_ascii_tolower(*pattern) != g_ascii_tolower(*name)) {
            return 0;
        }
        pattern++;
        name++;
    }
}

int filesel_pattern_matches(const char *patterns, const char *name)
{
    if (!patterns || !name) {
        return 0;
    }
    std::string list = patterns;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string one = list.substr(start, end - start);
        // "*.*" stands for every file, with or without a dot
        if (one == "*.*" || (!one.empty() && glob_matches(one.c_str(), name))) {
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

// --- filter ring and remembered names

static unsigned int filter_ring[FILESEL_FILTER_RING];
static int ring_position;
static std::string remembered[FILESEL_STYLE_COUNT];
static int remembered_set[FILESEL_STYLE_COUNT];

int filesel_default_filter_index(unsigned int mask)
{
    for (int back = 1; back <= FILESEL_FILTER_RING; back++) {
        unsigned int bit = filter_ring[(ring_position - back + FILESEL_FILTER_RING) % FILESEL_FILTER_RING];
        if (bit == 0 || !(mask & bit)) {
            continue;
        }
        int index = 0;
        for (unsigned int b = 1; b != 0 && b <= bit; b <<= 1) {
            if (mask & b) {
                index++;
            }
        }
        return index;
    }
    return 1;
}

void filesel_remember_filter(unsigned int mask, int index)
{
    int count = 0;
    for (int bit = 0; bit < 32; bit++) {
        if (!(mask & (1u << bit))) {
            continue;
        }
        if (++count == index) {
            filter_ring[ring_position] = 1u << bit;
            ring_position = (ring_position + 1) % FILESEL_FILTER_RING;
            return;
        }
    }
}

std::string filesel_remembered_name(int style)
{
    return valid_style(style) && remembered_set[style] ? remembered[style] : std::string();
}

std::string filesel_initial_name(int style, int mode)
{
    std::string name = mode == FILESEL_MODE_OPEN_UNUSED ? "FilenameNotUsed" : "";
    if (!valid_style(style)) {
        return name;
    }
    const char *value = nullptr;
    if (styles[style].name_setting) {
        if (resources_get_string(styles[style].name_setting, &value) == 0 && value) {
            name = value;
        }
    } else if (remembered_set[style]) {
        name = remembered[style];
    }
    return name;
}

void filesel_accept(int style, const std::string &path)
{
    if (!valid_style(style) || path.empty()) {
        return;
    }
    char *folder = nullptr;
    char *name = nullptr;
    path_split(path.c_str(), &folder, &name);
    if (styles[style].name_setting) {
        resources_set_string(styles[style].name_setting, name ? name : "");
    }
    remembered[style] = name ? name : "";
    remembered_set[style] = 1;
    // a file in the root keeps "/" as its folder
    resources_set_string(styles[style].folder_setting, folder ? (folder[0] ? folder : "/") : "");
    mem_free(folder);
    mem_free(name);
}

void filesel_free(void)
{
    for (int i = 0; i < FILESEL_STYLE_COUNT; i++) {
        remembered[i].clear();
        remembered[i].shrink_to_fit();
        remembered_set[i] = 0;
    }
    memset(filter_ring, 0, sizeof filter_ring);
    ring_position = 0;
}

// --- new images

const char *filesel_new_image_name(int index)
{
    return index >= 0 && index < FILESEL_NEW_IMAGE_TYPES ? new_image_types[index].name : nullptr;
}

int filesel_new_image_type(int index)
{
    return index >= 0 && index < FILESEL_NEW_IMAGE_TYPES ? new_image_types[index].type : -1;
}

// The extension of the last part of a path, without its dot; "" when none.
static std::string extension_of(const std::string &name, int *has_dot)
{
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    *has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return *has_dot ? name.substr(dot + 1) : std::string();
}

int filesel_create_image(const std::string &folder, const std::string &typed, int type_index,
                         const char *disk_name, const char *disk_id, std::string *created, int *shown)
{
    int tape = type_index < 0;
    if (shown) {
        *shown = 0;
    }
    if (typed.empty()) {
        ui_show_error("%s", translate_text(TEXT_ENTER_FILENAME));
        return -1;
    }
    if (!tape && type_index >= FILESEL_NEW_IMAGE_TYPES) {
        return -1;
    }
    std::string name = typed;
    int has_dot;
    std::string extension = extension_of(name, &has_dot);
    if (tape) {
        if (!has_dot) {
            name += ".tap";
        }
    } else {
        int fits = !has_dot;
        for (const NewImageType &t : new_image_types) {
            if (has_dot && g_ascii_strcasecmp(extension.c_str(), t.name) == 0) {
                fits = 1;
            }
        }
        if (!has_dot) {
            name += ".";
            name += new_image_types[type_index].name;
        }
        if (shown) {
            *shown = fits;
        }
    }
    std::string path = name[0] == '/' || folder.empty() ? name : folder + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (mainwin_message_box(translate_text(TEXT_OVERWRITE), translate_text(IDS_NUBO_QUESTION), MAINWIN_BOX_YESNO)
            != MAINWIN_ANSWER_YES) {
            return -1;
        }
    }
    int result;
    if (tape) {
        result = image_create(path.c_str(), 1531);
    } else {
        // the header as the DOS stores it: typed letters in PETSCII
        char *header = str_format("%.16s,%.2s", disk_name ? disk_name : "", disk_id ? disk_id : "");
        charset_convert_string(header, CHARSET_ASCII_TO_PETSCII);
        result = vdrive_internal_create_format_disk_image(path.c_str(), header, new_image_types[type_index].type);
        mem_free(header);
    }
    if (result < 0) {
        ui_show_error("%s", translate_text(TEXT_CANNOT_CREATE));
        return -1;
    }
    if (created) {
        *created = path;
    }
    return 0;
}

// --- preview glyphs

const unsigned char *filesel_preview_glyphs(void)
{
    // the half of the character ROM the VIC-IIe shows; its first 2 KB are
    // the upper case and graphics set a directory listing is drawn in
    const uint8_t *half = c128mem_vicii_chargen ? c128mem_vicii_chargen : c128mem_chargen;
    for (int i = 0; i < 0x800; i++) {
        if (half[i] != 0) {
            return half;
        }
    }
    return nullptr;
}

int filesel_petscii_screen_code(unsigned char c)
{
    if (c < 0x20) {
        return c + 0x80; // control codes show reversed
    }
    if (c < 0x40) {
        return c;
    }
    if (c < 0x60) {
        return c - 0x40;
    }
    if (c < 0x80) {
        return c - 0x20;
    }
    if (c < 0xa0) {
        return (c - 0x40) | 0x80; // reversed like $40-$5F
    }
    if (c < 0xc0) {
        return c - 0x40;
    }
    if (c < 0xff) {
        return c - 0x80;
    }
    return 0x5e;
}

// --- test seam

static FileselAnswerFn test_answer;

void filesel_set_test_answer(FileselAnswerFn answer) { test_answer = answer; }

// --- dialogs: the preview list

enum { GLYPH = 8, ROW_HEIGHT = 12, LINE_LIMIT = 255 };

// Light blue on blue, as the machine's screen shows a listing.
static const double preview_background[3] = {0x35 / 255.0, 0x28 / 255.0, 0x79 / 255.0};
static const double preview_foreground[3] = {0x6c / 255.0, 0x5e / 255.0, 0xb5 / 255.0};

static gboolean on_line_draw(GtkWidget *area, cairo_t *cr, gpointer data)
{
    (void)data;
    const char *line = static_cast<const char *>(g_object_get_data(G_OBJECT(area), "nubo-line"));
    const unsigned char *glyphs = filesel_preview_glyphs();
    GtkWidget *row = gtk_widget_get_parent(area);
    int selected = row && GTK_IS_LIST_BOX_ROW(row) && gtk_list_box_row_is_selected(GTK_LIST_BOX_ROW(row));
    const double *paper = selected ? preview_foreground : preview_background;
    const double *ink = selected ? preview_background : preview_foreground;
    cairo_set_source_rgb(cr, paper[0], paper[1], paper[2]);
    cairo_paint(cr);
    if (!line || !glyphs) {
        return TRUE;
    }
    cairo_set_source_rgb(cr, ink[0], ink[1], ink[2]);
    int top = (ROW_HEIGHT - GLYPH) / 2;
    for (int column = 0; line[column]; column++) {
        int code = filesel_petscii_screen_code(static_cast<unsigned char>(line[column]));
        const unsigned char *glyph = glyphs + code * GLYPH;
        for (int y = 0; y < GLYPH; y++) {
            unsigned int bits = glyph[y];
            for (int x = 0; x < GLYPH; x++) {
                if (bits & (0x80u >> x)) {
                    cairo_rectangle(cr, 2 + column * GLYPH + x, top + y, 1, 1);
                }
            }
        }
    }
    cairo_fill(cr);
    return TRUE;
}

// One listing line (PETSCII) as a row of the preview list.
static GtkWidget *line_widget(const std::string &line)
{
    if (filesel_preview_glyphs()) {
        GtkWidget *area = gtk_drawing_area_new();
        gtk_widget_set_size_request(area, 4 + GLYPH * static_cast<int>(line.size()), ROW_HEIGHT);
        g_object_set_data_full(G_OBJECT(area), "nubo-line", g_strdup(line.c_str()), g_free);
        g_signal_connect(area, "draw", G_CALLBACK(on_line_draw), nullptr);
        return area;
    }
    // no character ROM: the text in a monospace font, PETSCII letters as ASCII
    std::string text;
    for (unsigned char c : line) {
        if (c >= 0x41 && c <= 0x5a) {
            text += static_cast<char>(c);
        } else if (c >= 0xc1 && c <= 0xda) {
            text += static_cast<char>(c - 0x80);
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            text += '.';
        }
    }
    GtkWidget *label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    PangoAttrList *attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_family_new("Monospace"));
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(ROW_HEIGHT * PANGO_SCALE * 3 / 4));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    return label;
}

namespace {
// The selector that is open: its panel's widgets and what it was asked for.
struct OpenSelector {
    GtkWidget *dialog;
    int style;
    unsigned int mask;
    int *autostart_index;
    const char *check_setting;
    GtkWidget *list;
    GtkWidget *file_entry;
    GtkWidget *disk_name;
    GtkWidget *disk_id;
    GtkWidget *type_list;
};
} // namespace

static void clear_list(GtkWidget *list)
{
    GList *children = gtk_container_get_children(GTK_CONTAINER(list));
    for (GList *c = children; c; c = c->next) {
        gtk_widget_destroy(GTK_WIDGET(c->data));
    }
    g_list_free(children);
}

static void fill_list(GtkWidget *list, const char *text)
{
    std::string line;
    for (const char *p = text;; p++) {
        if (*p == '\n' || *p == '\0') {
            if (*p == '\n' || !line.empty()) {
                GtkWidget *w = line_widget(line);
                gtk_widget_show(w);
                gtk_container_add(GTK_CONTAINER(list), w);
            }
            line.clear();
            if (*p == '\0') {
                break;
            }
            continue;
        }
        if (*p != '\r' && line.size() < LINE_LIMIT) {
            line += *p;
        }
    }
    gtk_widget_show_all(list);
}

static void on_update_preview(GtkFileChooser *chooser, gpointer data)
{
    OpenSelector *open = static_cast<OpenSelector *>(data);
    clear_list(open->list);
    gchar *name = gtk_file_chooser_get_preview_filename(chooser);
    struct stat st;
    if (name && stat(name, &st) == 0 && S_ISREG(st.st_mode)) {
        char *text = image_contents_read_string(styles[open->style].contents_kind, name, 8, 0);
        if (text) {
            fill_list(open->list, text);
            mem_free(text);
        }
    }
    g_free(name);
    gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
}

static void on_folder_changed(GtkFileChooser *chooser, gpointer data)
{
    (void)chooser;
    clear_list(static_cast<OpenSelector *>(data)->list);
}

static void on_row_activated(GtkListBox *list, GtkListBoxRow *row, gpointer data)
{
    (void)list;
    OpenSelector *open = static_cast<OpenSelector *>(data);
    if (!open->autostart_index) {
        return;
    }
    *open->autostart_index = gtk_list_box_row_get_index(row);
    GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(open->dialog), GTK_RESPONSE_ACCEPT);
    if (ok) {
        gtk_button_clicked(GTK_BUTTON(ok));
    }
}

static void on_selected_rows_changed(GtkListBox *list, gpointer data)
{
    (void)data;
    gtk_widget_queue_draw(GTK_WIDGET(list));
}

static GtkWidget *preview_widget(OpenSelector *open)
{
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget *caption = gtk_label_new(translate_text(TEXT_CONTENTS));
    gtk_label_set_xalign(GTK_LABEL(caption), 0.0f);
    gtk_box_pack_start(GTK_BOX(box), caption, FALSE, FALSE, 0);
    GtkWidget *scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroll, 4 + GLYPH * 32 + 24, 260);
    open->list = gtk_list_box_new();
    gtk_widget_set_name(open->list, "nubo-preview-list");
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(open->list), FALSE);
    g_signal_connect(open->list, "row-activated", G_CALLBACK(on_row_activated), open);
    g_signal_connect(open->list, "selected-rows-changed", G_CALLBACK(on_selected_rows_changed), nullptr);
    gtk_container_add(GTK_CONTAINER(scroll), open->list);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
    gtk_widget_show_all(box);
    return box;
}

// --- dialogs: the panels

static std::string mnemonic(const char *text)
{
    char *converted = dlglayout_mnemonic(text);
    std::string out = converted;
    mem_free(converted);
    return out;
}

static void on_read_only_toggled(GtkToggleButton *button, gpointer data)
{
    OpenSelector *open = static_cast<OpenSelector *>(data);
    if (open->check_setting) {
        resources_set_int(open->check_setting, gtk_toggle_button_get_active(button) ? 1 : 0);
    }
}

namespace {
struct NewFileSelection {
    GtkWidget *chooser;
    std::string path;
    guint source;
    int tries;
};
} // namespace

static void drop_new_file_selection(gpointer data)
{
    NewFileSelection *pending = static_cast<NewFileSelection *>(data);
    if (pending->source) {
        g_source_remove(pending->source);
    }
    delete pending;
}

static gboolean select_new_file(gpointer data)
{
    NewFileSelection *pending = static_cast<NewFileSelection *>(data);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(pending->chooser);
    gchar *current = gtk_file_chooser_get_filename(chooser);
    int there = current && pending->path == current;
    g_free(current);
    if (there || ++pending->tries > 50) {
        pending->source = 0;
        return G_SOURCE_REMOVE;
    }
    gtk_file_chooser_select_filename(chooser, pending->path.c_str());
    return G_SOURCE_CONTINUE;
}

// The new file in the list: the first filter when its name fits the disk
// filter (and the last filter is not the one shown), else the last one.
static void show_new_file(GtkFileChooser *chooser, const std::string &path, int shown)
{
    GSList *list = gtk_file_chooser_list_filters(chooser);
    if (list) {
        GtkFileFilter *current = gtk_file_chooser_get_filter(chooser);
        GtkFileFilter *first = GTK_FILE_FILTER(list->data);
        GtkFileFilter *last = GTK_FILE_FILTER(g_slist_last(list)->data);
        gtk_file_chooser_set_filter(chooser, shown && current != last ? first : last);
        g_slist_free(list);
    }
    gtk_file_chooser_select_filename(chooser, path.c_str());
    // the list learns of the new file a moment later: select it once it is there
    NewFileSelection *pending = new NewFileSelection{GTK_WIDGET(chooser), path, 0, 0};
    pending->source = g_timeout_add(100, select_new_file, pending);
    g_signal_connect_swapped(chooser, "destroy", G_CALLBACK(drop_new_file_selection), pending);
}

static void on_create_clicked(GtkButton *button, gpointer data)
{
    (void)button;
    OpenSelector *open = static_cast<OpenSelector *>(data);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(open->dialog);
    gchar *folder = gtk_file_chooser_get_current_folder(chooser);
    std::string where = folder ? folder : "";
    g_free(folder);
    std::string typed = gtk_entry_get_text(GTK_ENTRY(open->file_entry));
    std::string created;
    int shown = 0;
    int result;
    if (styles[open->style].panel == PANEL_DISK) {
        int type = gtk_combo_box_get_active(GTK_COMBO_BOX(open->type_list));
        result = filesel_create_image(where, typed, type < 0 ? 0 : type, gtk_entry_get_text(GTK_ENTRY(open->disk_name)),
                                      gtk_entry_get_text(GTK_ENTRY(open->disk_id)), &created, &shown);
    } else {
        result = filesel_create_image(where, typed, -1, nullptr, nullptr, &created, &shown);
    }
    if (result == 0) {
        show_new_file(chooser, created, shown);
    }
}

static GtkWidget *labelled(GtkWidget *grid, int text, GtkWidget *control, int column, int row)
{
    GtkWidget *label = gtk_label_new(translate_text(text));
    gtk_label_set_xalign(GTK_LABEL(label), 1.0f);
    gtk_grid_attach(GTK_GRID(grid), label, column, row, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), control, column + 1, row, 1, 1);
    return control;
}

static GtkWidget *panel_widget(OpenSelector *open)
{
    int disk = styles[open->style].panel == PANEL_DISK;
    GtkWidget *grid = gtk_grid_new();
    gtk_widget_set_name(grid, "nubo-image-panel");
    gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    int row = 0;
    if (disk) {
        GtkWidget *read_only = gtk_check_button_new_with_label(translate_text(TEXT_ATTACH_READ_ONLY));
        gtk_widget_set_name(read_only, "nubo-read-only");
        int value = 0;
        if (open->check_setting && resources_get_int(open->check_setting, &value) == 0) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(read_only), value != 0);
        } else {
            gtk_widget_set_sensitive(read_only, FALSE);
        }
        g_signal_connect(read_only, "toggled", G_CALLBACK(on_read_only_toggled), open);
        gtk_grid_attach(GTK_GRID(grid), read_only, 0, row++, 4, 1);
    }
    open->file_entry = labelled(grid, TEXT_NEW_IMAGE, gtk_entry_new(), 0, row);
    gtk_widget_set_name(open->file_entry, "nubo-new-image-name");
    gtk_entry_set_width_chars(GTK_ENTRY(open->file_entry), 16);
    if (disk) {
        open->type_list = gtk_combo_box_text_new();
        gtk_widget_set_name(open->type_list, "nubo-new-image-type");
        for (const NewImageType &t : new_image_types) {
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(open->type_list), t.name);
        }
        gtk_combo_box_set_active(GTK_COMBO_BOX(open->type_list), 0);
        labelled(grid, TEXT_IMAGE_TYPE, open->type_list, 2, row);
        row++;
        open->disk_name = labelled(grid, TEXT_DISK_NAME, gtk_entry_new(), 0, row);
        gtk_entry_set_max_length(GTK_ENTRY(open->disk_name), 16);
        gtk_entry_set_text(GTK_ENTRY(open->disk_name), "nubo");
        open->disk_id = labelled(grid, TEXT_DISK_ID, gtk_entry_new(), 2, row);
        gtk_entry_set_max_length(GTK_ENTRY(open->disk_id), 2);
        gtk_entry_set_width_chars(GTK_ENTRY(open->disk_id), 3);
        gtk_entry_set_text(GTK_ENTRY(open->disk_id), "1a");
    }
    GtkWidget *create = gtk_button_new_with_label(translate_text(TEXT_CREATE_IMAGE));
    gtk_widget_set_name(create, "nubo-create-image");
    g_signal_connect(create, "clicked", G_CALLBACK(on_create_clicked), open);
    gtk_grid_attach(GTK_GRID(grid), create, 4, row, 1, 1);
    gtk_widget_show_all(grid);
    return grid;
}

// --- dialogs: the chooser

// Return in a save dialog's name field saves the typed name, also before
// the chooser has looked at it and made its Save button sensitive (the
// field's own activation then finds no default to press).
static void on_name_activate(GtkEntry *entry, gpointer data)
{
    GtkDialog *dialog = GTK_DIALOG(data);
    GtkWidget *accept = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_ACCEPT);
    if (!accept || gtk_widget_is_sensitive(accept) || !gtk_entry_get_text(entry)[0]) {
        return; // the chooser's own Return takes it
    }
    g_signal_stop_emission_by_name(entry, "activate");
    gtk_dialog_set_response_sensitive(dialog, GTK_RESPONSE_ACCEPT, TRUE);
    gtk_button_clicked(GTK_BUTTON(accept));
}

// The chooser's name field: its own entry type, not the search or new-folder entries.
static void hook_name_field(GtkWidget *widget, gpointer dialog)
{
    if (GTK_IS_ENTRY(widget) && strcmp(G_OBJECT_TYPE_NAME(widget), "GtkFileChooserEntry") == 0
        && !g_object_get_data(G_OBJECT(widget), "nubo-name-hooked")) {
        g_object_set_data(G_OBJECT(widget), "nubo-name-hooked", GINT_TO_POINTER(1));
        g_signal_connect(widget, "activate", G_CALLBACK(on_name_activate), dialog);
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), hook_name_field, dialog);
    }
}

// One filter of ";"-separated patterns; GTK's glob is case-sensitive, so
// the names go through the case-folding match.
static gboolean filter_matches(const GtkFileFilterInfo *info, gpointer data)
{
    const char *name = info->display_name ? info->display_name : info->filename;
    if (!name) {
        return FALSE;
    }
    const char *slash = strrchr(name, '/');
    return filesel_pattern_matches(static_cast<const char *>(data), slash ? slash + 1 : name) ? TRUE : FALSE;
}

static GtkFileFilter *add_filter(GtkFileChooser *chooser, const char *text, const char *patterns)
{
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text);
    gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, filter_matches, g_strdup(patterns), g_free);
    gtk_file_chooser_add_filter(chooser, filter);
    return filter;
}

// The chooser sizes itself for a large screen; with the preview and the
// panel it would not fit on a small one.
static void fit_on_screen(GtkWidget *dialog)
{
    GdkDisplay *display = gtk_widget_get_display(dialog);
    GdkWindow *window = gtk_widget_get_window(dialog);
    GdkMonitor *monitor = window ? gdk_display_get_monitor_at_window(display, window) : nullptr;
    if (!monitor) {
        return;
    }
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width, height;
    gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
    int fitted_width = width > area.width * 9 / 10 ? area.width * 9 / 10 : width;
    int fitted_height = height > area.height * 9 / 10 ? area.height * 9 / 10 : height;
    if (fitted_width != width || fitted_height != height) {
        gtk_window_resize(GTK_WINDOW(dialog), fitted_width, fitted_height);
    }
}

namespace {
struct ChooserRequest {
    GtkWidget *owner;
    const char *title;
    int mode;
    unsigned int mask;          // the filter rows; 0: the one plain filter below
    const char *filter_text;
    const char *pattern;
    int filter_index;           // from 1, in: the one to show; out: the one the user ended on
    const char *start_folder;
    const std::string *initial_name;
    GtkWidget *extra;
    OpenSelector *panel;        // null: no preview and no panel
    FileselCheckFn check = nullptr; // may refuse an accepted name: the dialog stays
    void *check_data = nullptr;
    gint response = GTK_RESPONSE_NONE;
};
} // namespace

// The user's answer; an accepted name the check refuses leaves the dialog open.
static void on_checked_response(GtkDialog *dialog, gint response, gpointer data)
{
    ChooserRequest *request = static_cast<ChooserRequest *>(data);
    if (response == GTK_RESPONSE_ACCEPT && request->check) {
        gchar *name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        std::string chosen = name ? name : "";
        g_free(name);
        if (chosen.empty() || request->check(chosen, request->check_data) != 0) {
            return;
        }
    }
    request->response = response;
}

static std::string run_chooser(ChooserRequest &request)
{
    if (!mainwin_gui_active()) {
        return std::string();
    }
    vsync_suspend_speed_eval();
    int save = request.mode == FILESEL_MODE_SAVE;
    // the Cancel text carries GTK's own mnemonic mark already
    std::string cancel = translate_text(IDS_BUTTON_CANCEL);
    std::string accept = request.panel && styles[request.panel->style].panel != PANEL_NONE
                             ? mnemonic(translate_text(TEXT_ATTACH))
                             : std::string(save ? "_Save" : "_Open");
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        request.title ? request.title : "", request.owner ? GTK_WINDOW(request.owner) : nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, cancel.c_str(), GTK_RESPONSE_CANCEL,
        accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, save ? TRUE : FALSE);

    GtkFileFilter *shown = nullptr;
    int count = 0;
    if (request.mask) {
        for (int bit = 0; bit < FILESEL_FILTER_COUNT; bit++) {
            if (request.mask & (1u << bit)) {
                GtkFileFilter *f = add_filter(chooser, translate_text(filters[bit].text_id), filters[bit].pattern);
                if (++count == request.filter_index) {
                    shown = f;
                }
            }
        }
    } else if (request.filter_text && request.pattern) {
        shown = add_filter(chooser, request.filter_text, request.pattern);
    }
    if (shown) {
        gtk_file_chooser_set_filter(chooser, shown);
    }
    struct stat st;
    if (request.start_folder && request.start_folder[0] && stat(request.start_folder, &st) == 0
        && S_ISDIR(st.st_mode)) {
        gtk_file_chooser_set_current_folder(chooser, request.start_folder);
    }
    if (request.initial_name && !request.initial_name->empty()) {
        if (save) {
            gtk_file_chooser_set_current_name(chooser, request.initial_name->c_str());
        } else if (request.initial_name->find('/') == std::string::npos && request.start_folder
                   && request.start_folder[0]) {
            std::string full = std::string(request.start_folder) + "/" + *request.initial_name;
            if (stat(full.c_str(), &st) == 0) {
                gtk_file_chooser_select_filename(chooser, full.c_str());
            }
        }
    }
    if (request.panel) {
        request.panel->dialog = dialog;
        if (styles[request.panel->style].contents_kind >= 0) {
            gtk_file_chooser_set_preview_widget(chooser, preview_widget(request.panel));
            gtk_file_chooser_set_use_preview_label(chooser, FALSE);
            gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
            g_signal_connect(dialog, "update-preview", G_CALLBACK(on_update_preview), request.panel);
            g_signal_connect(dialog, "current-folder-changed", G_CALLBACK(on_folder_changed), request.panel);
        }
        if (styles[request.panel->style].panel != PANEL_NONE) {
            gtk_file_chooser_set_extra_widget(chooser, panel_widget(request.panel));
        }
    } else if (request.extra) {
        gtk_file_chooser_set_extra_widget(chooser, request.extra);
    }

    gint &response = request.response;
    response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(on_checked_response), &request);
    gtk_widget_show_all(dialog);
    if (save) {
        hook_name_field(dialog, dialog);
    }
    fit_on_screen(dialog);
    while (response == GTK_RESPONSE_NONE && !signals_exit_requested()) {
        gtk_main_iteration_do(TRUE);
    }
    std::string chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar *name = gtk_file_chooser_get_filename(chooser);
        if (name) {
            chosen = name;
            g_free(name);
        }
    }
    // the filter the user ended on
    GtkFileFilter *last = gtk_file_chooser_get_filter(chooser);
    GSList *list = gtk_file_chooser_list_filters(chooser);
    int index = 1;
    for (GSList *l = list; l; l = l->next, index++) {
        if (l->data == last) {
            request.filter_index = index;
        }
    }
    g_slist_free(list);
    if (request.extra && !request.panel) {
        // the caller's widget outlives the dialog
        g_object_ref(request.extra);
        gtk_file_chooser_set_extra_widget(chooser, nullptr);
    }
    gtk_widget_destroy(dialog);
    if (request.extra && !request.panel) {
        g_object_unref(request.extra);
    }
    return chosen;
}

// --- entry points

std::string filesel_plain_dialog(const FileselPlainRequest &request, FileselCheckFn check, void *check_data)
{
    std::string none;
    if (test_answer) {
        // the answer is asked again after each refusal, as the open dialog would be
        for (int round = 0; round < 100; round++) {
            FileselQuestion q = {request.title, 0, request.mode, -1, &none, nullptr};
            std::string chosen = test_answer(q, nullptr);
            if (chosen.empty() || !check || check(chosen, check_data) == 0) {
                return chosen;
            }
        }
        return std::string();
    }
    ChooserRequest chooser = {request.owner, request.title, request.mode, 0, request.filter_text, request.pattern,
                              1, nullptr, &none, request.extra, nullptr, check, check_data};
    return run_chooser(chooser);
}

std::string filesel_run(GtkWidget *owner, const char *title, unsigned int filter_mask, int mode, int style,
                        int *autostart_index, const char *check_setting)
{
    if (!valid_style(style)) {
        style = FILESEL_STYLE_DEFAULT;
    }
    const char *folder = nullptr;
    if (resources_get_string(styles[style].folder_setting, &folder) != 0) {
        folder = nullptr;
    }
    std::string start_folder = folder ? folder : "";
    std::string initial = filesel_initial_name(style, mode);
    int index = filesel_default_filter_index(filter_mask);
    std::string chosen;
    if (test_answer) {
        FileselQuestion q = {title, filter_mask, mode, style, &initial, folder ? start_folder.c_str() : nullptr};
        chosen = test_answer(q, autostart_index);
    } else {
        if (!mainwin_gui_active()) {
            return std::string();
        }
        OpenSelector open = {nullptr, style, filter_mask, autostart_index, check_setting,
                             nullptr, nullptr, nullptr, nullptr, nullptr};
        ChooserRequest request = {owner, title, mode, filter_mask, nullptr, nullptr, index,
                                  folder ? start_folder.c_str() : nullptr, &initial, nullptr, &open};
        chosen = run_chooser(request);
        index = request.filter_index;
    }
    filesel_remember_filter(filter_mask, index);
    if (!chosen.empty()) {
        filesel_accept(style, chosen);
    }
    return chosen;
}

std::string filesel_choose(GtkWidget *owner, const char *title, unsigned int filter_mask, int mode, int style)
{
    return filesel_run(owner, title, filter_mask, mode, style, nullptr, nullptr);
}

int filesel_choose_into_control(GtkWidget *dialog, const char *title, unsigned int filter_mask, int mode,
                                GtkWidget *entry)
{
    std::string path = filesel_run(dialog, title, filter_mask, mode, FILESEL_STYLE_DEFAULT, nullptr, nullptr);
    if (path.empty()) {
        return -1;
    }
    if (entry && GTK_IS_ENTRY(entry)) {
        gtk_entry_set_text(GTK_ENTRY(entry), path.c_str());
    }
    return 0;
}
