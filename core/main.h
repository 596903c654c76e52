/*
 * The program's spine: start-up in a fixed order, the hand-over to the main
 * CPU loop and the exit handler that shuts every module down in a fixed order.
 */
#pragma once

#include "core/lib.h"

extern int console_mode;    // run without the main window
extern int sid_player_mode; // set only by the pre-scan of "-nsid"

// 0 after the main CPU loop returned (it does not in practice), -1 when
// start-up failed (the platform entry then ends with status 1). Until the
// machine runs, warnings and errors also reach stderr. argc and argv are
// changed in place by the option parse.
int main_program(int argc, char **argv);
// Registered with atexit before any module exists; runs the shutdown order.
void main_exit_handler(void);
int main_cmdline_options_init(void);
int debug_resources_init(void);
// A new copy of text with every "$" escape (hex digits, value modulo 256)
// replaced by its byte; an escape without digits gives 0 and ends the name.
char *main_decode_hex_escapes(const char *text);
// "image:program" with an existing image before the last ':': 1 with *file
// the image's name and *program the program's PETSCII name, its escapes
// decoded (both heap copies); 0 (nothing allocated) for any other name.
int main_split_autostart_name(const char *name, char **file, char **program);
