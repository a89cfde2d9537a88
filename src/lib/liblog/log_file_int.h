// Helpers shared by the log file's own files (settings, writing, pcap).
#pragma once
#include "liblog/log_file.h"

// Opens f->path with mode (and the key when set); the stream or NULL.
qxfile_t *log_file_open_text(log_file_t *f, const char *mode);
// Empties f->path in place (the inode stays, so descriptors of other
// processes that append to it stay on it); false when it cannot be opened.
bool log_file_empty(log_file_t *f);
