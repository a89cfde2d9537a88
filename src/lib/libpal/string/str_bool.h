// Words that mean yes or no ("on", "Disabled" ...), read without regard to
// ASCII case.
#pragma once

// 1 for true, t, yes, y, on, up, running, enabled, available; 0 for false, f, no, n, off, down, unused,
// disabled, unavailable; -1 for anything else (NULL, blanks around the word, 16 bytes or more).
int str_to_bool(const char *text);
