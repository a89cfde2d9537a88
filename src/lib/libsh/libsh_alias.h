// Aliases: a text that replaces the first word of a command.
#pragma once

// The alias text of a name, or null.
const char *alias_get(const char *name);
