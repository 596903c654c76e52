/*
 * The Help menu: the about box (102), the documentation (211), the
 * contributors, the licence and the warranty (242-244) and the command-line
 * options (245).
 */
#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// 1 when the command was one of the help commands.
int dlg_help_command(GtkWidget *window, int command);

// The about box's lines, top to bottom.
std::vector<std::string> dlghelp_about_lines(void);
// The documentation the help opens: the first of these that exists, or ""
// (the index in DOC beside the program, the README installed with it, the
// README of the source tree when run from the build tree).
std::string dlghelp_documentation_path(void);

// --- test seam: opens a URI instead of the desktop (null: the desktop);
// 0 opened, -1 failed, DLGHELP_NO_HANDLER when the desktop has no program
// for the file's type (a text file is then shown in the program's text box)
enum { DLGHELP_NO_HANDLER = -2 };
using DlghelpOpenFn = int (*)(GtkWidget *window, const char *uri);
void dlghelp_set_test_opener(DlghelpOpenFn opener);
