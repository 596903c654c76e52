/*
 * Drive and file commands: load, bload, save, bsave to host files (device 0)
 * or through the virtual drive of units 8-11, block_read, block_write and
 * DOS commands for drive 8.
 */
#pragma once

#include <cstdint>

void mon_load(const char *file_name, int device, uint32_t address, int binary);
void mon_save(const char *file_name, int device, uint32_t start, uint32_t end, int binary);
void mon_block_command(int write, int track, int sector, uint32_t address);
void mon_disk_command(const char *text);

int mon_file_open(const char *name, int secondary, int device);
int mon_file_read(uint8_t *byte, int secondary, int device);
int mon_file_write(uint8_t byte, int secondary, int device);
int mon_file_close(int secondary, int device);
