// Key decoding: escape sequences of ANSI terminals become key codes, and the
// keys that share an action are mapped onto one code.
#include "liblinedit/linedit_impl.h"

enum : int { ESC = 27 };

// The Alt form of a key read after ESC ESC; other keys stay as they are.
static int alt_form(int key) {
  switch (key) {
    case 8: case 127: return LINEDIT_KEY_ALT_BACKSPACE;
    case LINEDIT_KEY_UP: case LINEDIT_KEY_CTRL_UP: return LINEDIT_KEY_ALT_UP;
    case LINEDIT_KEY_DOWN: case LINEDIT_KEY_CTRL_DOWN: return LINEDIT_KEY_ALT_DOWN;
    case LINEDIT_KEY_RIGHT: case LINEDIT_KEY_CTRL_RIGHT: return LINEDIT_KEY_ALT_RIGHT;
    case LINEDIT_KEY_LEFT: case LINEDIT_KEY_CTRL_LEFT: return LINEDIT_KEY_ALT_LEFT;
    case LINEDIT_KEY_HOME: case LINEDIT_KEY_CTRL_HOME: return LINEDIT_KEY_ALT_HOME;
    case LINEDIT_KEY_END: case LINEDIT_KEY_CTRL_END: return LINEDIT_KEY_ALT_END;
    case LINEDIT_KEY_DELETE: case LINEDIT_KEY_CTRL_DELETE: return LINEDIT_KEY_ALT_DELETE;
    default: return key;
  }
}

// The key named by the last byte x of ESC [ 1 ; m x (m 3 = Alt, 5 = Ctrl).
static int modified_key(int x, bool alt) {
  switch (x) {
    case 'A': return alt ? LINEDIT_KEY_ALT_UP : LINEDIT_KEY_CTRL_UP;
    case 'B': return alt ? LINEDIT_KEY_ALT_DOWN : LINEDIT_KEY_CTRL_DOWN;
    case 'C': return alt ? LINEDIT_KEY_ALT_RIGHT : LINEDIT_KEY_CTRL_RIGHT;
    case 'D': return alt ? LINEDIT_KEY_ALT_LEFT : LINEDIT_KEY_CTRL_LEFT;
    case 'F': return alt ? LINEDIT_KEY_ALT_END : LINEDIT_KEY_CTRL_END;
    case 'H': return alt ? LINEDIT_KEY_ALT_HOME : LINEDIT_KEY_CTRL_HOME;
    default: return LINEDIT_KEY_NONE;
  }
}

static constexpr int kTildeKeys[] = {LINEDIT_KEY_NONE,   LINEDIT_KEY_HOME, LINEDIT_KEY_INSERT, LINEDIT_KEY_DELETE,
                                     LINEDIT_KEY_END,    LINEDIT_KEY_PGUP, LINEDIT_KEY_PGDN};

// ESC [ seen: the rest of a CSI sequence.
static int csi_key() {
  int c = linedit_getch();
  if (c < 0) return LINEDIT_KEY_EOF;
  switch (c) {
    case 'A': return LINEDIT_KEY_UP;
    case 'B': return LINEDIT_KEY_DOWN;
    case 'C': return LINEDIT_KEY_RIGHT;
    case 'D': return LINEDIT_KEY_LEFT;
    case 'H': return LINEDIT_KEY_HOME;
    case 'F': return LINEDIT_KEY_END;
    case '[': {  // the Linux console's F1..F4
      int f = linedit_getch();
      if (f < 0) return LINEDIT_KEY_EOF;
      return (f >= 'A' && f <= 'D') ? LINEDIT_KEY_F1 + (f - 'A') : LINEDIT_KEY_NONE;
    }
    default: break;
  }
  if (c < '0' || c > '6') return LINEDIT_KEY_NONE;
  int d = c - '0';
  int y = linedit_getch();
  if (y < 0) return LINEDIT_KEY_EOF;
  if (y == '~') return kTildeKeys[d];
  if (y != ';') return LINEDIT_KEY_ESC_DIGIT + d;  // e.g. F5: ESC [ 1 5 names no key
  int m = linedit_getch();
  if (m < 0) return LINEDIT_KEY_EOF;
  if (m != '3' && m != '5') return LINEDIT_KEY_NONE;
  int x = linedit_getch();
  if (x < 0) return LINEDIT_KEY_EOF;
  bool alt = m == '3';
  if (d == 1) return modified_key(x, alt);
  if (d == 3 && x == '~') return alt ? LINEDIT_KEY_ALT_DELETE : LINEDIT_KEY_CTRL_DELETE;
  return LINEDIT_KEY_NONE;
}

// ESC O seen: SS3 keys.
static int ss3_key() {
  int c = linedit_getch();
  if (c < 0) return LINEDIT_KEY_EOF;
  switch (c) {
    case 'P': return LINEDIT_KEY_F1;
    case 'Q': return LINEDIT_KEY_F2;
    case 'R': return LINEDIT_KEY_F3;
    case 'S': return LINEDIT_KEY_F4;
    case 'A': return LINEDIT_KEY_CTRL_UP;
    case 'B': return LINEDIT_KEY_CTRL_DOWN;
    case 'C': return LINEDIT_KEY_CTRL_RIGHT;
    case 'D': return LINEDIT_KEY_CTRL_LEFT;
    default: return LINEDIT_KEY_NONE;
  }
}

// ESC ESC and then a whole key that starts with the second ESC is the Alt
// form of that key. A run of ESC bytes is read in a loop, not by recursion,
// so a paste of many of them cannot exhaust the stack.
int linedit_getkey(int first) {
  if (first != ESC) return first;
  int c = linedit_getch();
  bool doubled = false;
  while (c == ESC) {
    doubled = true;
    c = linedit_getch();
  }
  if (c < 0) return LINEDIT_KEY_EOF;
  int k;
  if (c == '[') k = csi_key();
  else if (c == 'O') k = ss3_key();
  else if (c == 8 || c == 127) k = LINEDIT_KEY_ALT_BACKSPACE;
  else k = LINEDIT_KEY_ALT + c;
  return doubled && k >= 0 ? alt_form(k) : k;
}

// Keys with one action share one code: Backspace is Ctrl-H, the Ctrl forms
// of the motion and cut keys are their Alt forms.
int linedit_key_map(int key) {
  switch (key) {
    case 127: return 8;
    case LINEDIT_KEY_CTRL_UP: return LINEDIT_KEY_ALT_UP;
    case LINEDIT_KEY_CTRL_DOWN: return LINEDIT_KEY_ALT_DOWN;
    case LINEDIT_KEY_CTRL_RIGHT: return LINEDIT_KEY_ALT_RIGHT;
    case LINEDIT_KEY_CTRL_LEFT: return LINEDIT_KEY_ALT_LEFT;
    case LINEDIT_KEY_CTRL_END: return LINEDIT_KEY_ALT_END;
    case LINEDIT_KEY_CTRL_HOME: return LINEDIT_KEY_ALT_HOME;
    case LINEDIT_KEY_CTRL_DELETE: return LINEDIT_KEY_ALT_DELETE;
    default: return key;
  }
}
