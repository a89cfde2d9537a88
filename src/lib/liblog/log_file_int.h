// Helpers shared by the log file's own files (settings, writing, pcap).
#pragma once
#include "liblog/log_file.h"

// Opens f->path with mode (and the key when set); the stream or NULL.
qxfile_t *log_file_open_text(log_file_t *f, const char *mode);
// The open mode of the text stream: the configured mode with reading added.
const char *log_file_text_mode(const log_file_t *f);
