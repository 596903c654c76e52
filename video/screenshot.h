/* Screenshots and movie frames. */
#pragma once

// Opens the log channel "Screenshot" and clears the recording state.
int screenshot_init(void);
