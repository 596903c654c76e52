/* ROM sets (interface only so far). */
#pragma once

int romset_resources_init(void);
void romset_resources_shutdown(void);
void romset_init(void);
