// The binding's internal records (easy, multi, share, mime and form handles),
// their metatable names and the helpers the module's files share.
#pragma once
// The binding reaches every option and information of the library, the
// superseded ones (form posts, the old progress call) included.
#define CURL_DISABLE_DEPRECATION 1
#include <curl/curl.h>

#include <cstddef>

#include "liblue/lualib/lua_api.h"

namespace lcurl {

// How a handle reports a library failure: raise it, or return nil and the error.
enum lc_mode_t : int { LC_RAISE = 0, LC_RETURN = 1 };

// Error categories, the first part of an error's text.
enum lc_cat_t : int { LC_EASY = 0, LC_MULTI = 1, LC_SHARE = 2, LC_FORM = 3 };

struct lc_name_t {
  int code;
  const char *name;
};
struct lc_const_t {
  const char *name;
  lua_Integer value;
};

constexpr const char kEasyMeta[] = "lcurl.easy";
constexpr const char kMultiMeta[] = "lcurl.multi";
constexpr const char kShareMeta[] = "lcurl.share";
constexpr const char kMimeMeta[] = "lcurl.mime";
constexpr const char kPartMeta[] = "lcurl.mimepart";
constexpr const char kFormMeta[] = "lcurl.form";
constexpr const char kErrorMeta[] = "lcurl.error";

// Slots of an easy handle's user value table (option ids key the objects a
// handle keeps alive: share, mime, form, private value).
enum : int {
  UV_WRITE_FN = 1,
  UV_WRITE_CTX,
  UV_READ_FN,
  UV_READ_CTX,
  UV_HEADER_FN,
  UV_HEADER_CTX,
  UV_PROGRESS_FN,
  UV_PROGRESS_CTX,
  UV_PENDING_ERR,  // the value a callback raised, until perform reports it
  UV_READ_REST,    // a read callback's string not yet sent whole
};

struct lc_multi;
struct lc_share;
struct lc_form;

// The list options a handle owns; the library keeps only the pointer.
constexpr int kMaxLists = 16;
struct lc_list_slot {
  CURLoption id;
  curl_slist *list;
};

struct lc_easy {
  CURL *h;          // null once closed
  lua_State *L;     // the state of the running transfer, else null
  int mode;
  int busy;         // inside perform: no close, reset or nested perform
  int has_err;      // a callback raised; the value is at UV_PENDING_ERR
  size_t rd_off;    // bytes of UV_READ_REST already handed to the library
  lc_multi *multi;  // the multi handle this one is added to
  lc_easy *mnext;
  lc_share *share;  // the share handle set by option
  lc_easy *snext;
  lc_form *form;    // the form set by option
  lc_list_slot lists[kMaxLists];
};

struct lc_multi {
  CURLM *h;
  int mode;
  int busy;
  lc_easy *first;
};

struct lc_share {
  CURLSH *h;
  int mode;
  lc_easy *first;
};

struct lc_mime {
  curl_mime *h;  // null once freed; owned by this record
  int mode;
};

struct lc_part {
  curl_mimepart *h;
  lc_mime *mime;  // the owner: the part is valid while mime->h is set
};

struct lc_form_list {
  curl_slist *list;
  lc_form_list *next;
};

struct lc_form {
  curl_httppost *first;
  curl_httppost *last;
  lc_form_list *lists;  // header lists the form's parts point at
  int users;            // easy handles that have it set
};

// ---- errors (lcurl_error.cpp) ----
void error_push(lua_State *L, int cat, int no);
// Reports a failure by the mode: raises, or pushes nil and the error (2).
int error_report(lua_State *L, int mode, int cat, int no);
const char *code_name(int cat, int no);
void error_open(lua_State *L, int table);

// ---- handles (lcurl_easy.cpp) ----
lc_easy *easy_check(lua_State *L, int idx);  // an open easy handle
lc_easy *easy_test(lua_State *L, int idx);   // any easy handle, or null
int easy_new(lua_State *L, int mode);
void easy_open(lua_State *L);
// Pushes the userdata of a handle record (nil when it was collected).
void handle_push(lua_State *L, const void *rec);
void handle_register(lua_State *L, const void *rec, int idx);
// The user value table of the userdata at idx.
void uv_push(lua_State *L, int idx);
// Flushes the script's standard output before a transfer may write to C's.
void stdout_sync();
void easy_unlink_multi(lc_easy *e);
void easy_unlink_share(lc_easy *e);

// ---- callbacks (lcurl_cb.cpp) ----
// Sets a write, read, header or progress callback from the arguments at idx.
int cb_set(lua_State *L, lc_easy *e, int eidx, CURLoption id, int idx);
void cb_clear_pending(lua_State *L, lc_easy *e, int eidx);
// Pushes the pending callback error of the handle at eidx and clears it.
void cb_take_pending(lua_State *L, lc_easy *e, int eidx);

// ---- transfer information (lcurl_info.cpp) ----
int info_id_by_name(const char *name);
int info_push(lua_State *L, lc_easy *e, int eidx, int id);

// ---- multi and share (lcurl_multi.cpp), mime and form (lcurl_mime.cpp) ----
int multi_new(lua_State *L, int mode);
int share_new(lua_State *L, int mode);
void multi_open(lua_State *L);
lc_share *share_check(lua_State *L, int idx);
int mime_new(lua_State *L, int eidx);
void mime_open(lua_State *L);
lc_mime *mime_check(lua_State *L, int idx);
int form_new(lua_State *L);
lc_form *form_check(lua_State *L, int idx);

// Option and information names compare without regard to ASCII case.
inline bool names_equal(const char *a, const char *b) {
  for (;; a++, b++) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == 0) return true;
  }
}

// Builds a list from a table of strings (nil gives none); raises on a bad row.
curl_slist *slist_from(lua_State *L, int idx);

// Option tables of the multi and share handles: name, id, type (0 long, 1
// boolean accepted as long).
struct lc_opt_t {
  const char *name;
  int id;
};

}  // namespace lcurl
