/*
 * Within the printer modules: the drivers' and outputs' own entry points,
 * called by the printer core in its fixed orders.
 */
#pragma once

#include <cstdint>

#include "expansion/printer.h"

// --- outputs
int output_graphics_init(void);
void output_graphics_register(void);
void output_graphics_shutdown(void);
int output_text_resources_init(void);
void output_text_resources_shutdown(void);
int output_text_cmdline_options_init(void);
void output_text_shutdown(void);

// --- drivers
void drv_ascii_register(void);
int drv_ascii_init(void);
void drv_mps803_register(void);
int drv_mps803_init(void);
void drv_mps803_shutdown(void);
void drv_nl10_register(void);
int drv_nl10_init(void);
void drv_nl10_reset_all(void);
void drv_nl10_shutdown(void);

// Dot rows as the dot-matrix drivers send them: '*' for a dot, a blank for
// none, each row ended by a byte 10.
constexpr uint8_t PRINTER_DOT = '*';
constexpr uint8_t PRINTER_NO_DOT = ' ';
