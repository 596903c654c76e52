/* Compressed file access (interface only so far). */
#pragma once

void zfile_shutdown(void);
