/*
 * Memory and string library.
 *
 * Every module allocates through these functions: an allocation that fails
 * ends the program (exit code -1) through the normal exit path. Strings handed
 * back are heap blocks owned by the caller, who frees them with mem_free().
 */
#pragma once

#include <cstdarg>
#include <cstddef>

#define NUBO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// --- memory
void *mem_alloc(size_t size);
void *mem_alloc_zeroed(size_t count, size_t size);
void *mem_resize(void *block, size_t size);
void mem_free(void *block);

// Ends the process after an allocation failure. Inside the exit handler it
// ends at once (_exit), so the handler is never entered twice.
[[noreturn]] void lib_out_of_memory(void);

// Set by the exit handler while it runs; read by lib_out_of_memory().
extern volatile int lib_exit_in_progress;

// --- strings
char *str_dup(const char *text);
char *str_vformat(const char *format, va_list args);
char *str_format(const char *format, ...) NUBO_PRINTF(1, 2);
// Joins texts up to the first null argument (at most 128 of them).
char *str_concat(const char *text, ...) __attribute__((sentinel));
void str_append(char **string, const char *text);
void str_append_and_free(char **string, char *text);
void *mem_buffer_append(void *buffer, size_t *length, size_t *capacity,
                        const void *data, size_t count);
// Stores a copy of text in *variable; -1 when the text equals the stored one.
int str_set(char **variable, const char *text);
int str_check_nonempty(const char *text);
int str_parse_number(const char *text, char **end, int radix, long *result);
char *str_replace_all(const char *text, const char *search, const char *replacement);
