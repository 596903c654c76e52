/* The virtual drive: DOS commands carried out directly on a disk image. */
#pragma once

void vdrive_init(void);
