// The INI driver of the configuration library (identifier 0) and the save
// of a dictionary to a file.
#pragma once

struct conf_ops_t;
struct dictionary;

// File names the driver takes, matched without regard to case.
inline constexpr const char kIniConfPatterns[] = "*.ini|*.qxi|*.inf|*.cfg|*.dat";

void ini_conf_ops(conf_ops_t *ops);

// Writes the byte-order mark and the document into a new file beside path
// and renames it over path, keeping the old file's mode (0600 for a new one).
// 0, or -1 with the old file untouched.
int ini_save_file(const dictionary *d, const char *path);
