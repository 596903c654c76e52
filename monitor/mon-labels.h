/*
 * Labels per memory space, command files (record, stop, playback and the
 * label files, which are command files of add_label lines) and cd.
 */
#pragma once

#include <cstdint>

void mon_labels_init(void);
// The newest label of the address, or null; memory space 0 is the default.
const char *mon_label_find_name(int memspace, uint16_t address);
// The address, or -1.
int mon_label_find_address(int memspace, const char *name);
void mon_label_add(uint32_t address, const char *name);
void mon_label_remove(int memspace, const char *name);
void mon_labels_show(int memspace);
void mon_save_labels(int memspace, const char *file_name);

void mon_record_init(void);
void mon_record_start(const char *file_name);
void mon_record_stop(void);
// Writes a typed line to the record file while recording.
void mon_record_line(const char *line);
// playback and load_labels: the file runs once the line has finished.
void mon_playback_request(const char *file_name);
void mon_playback_run_pending(void);
void mon_playback(const char *file_name);
void mon_chdir(const char *directory);
