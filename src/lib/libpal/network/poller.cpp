// The poller's public calls: argument checks, then the back end's operation
// from the record's table.
#include "libpal/network/poller.h"

#include "libpal/basic/pl_assert.h"

// Creates a poller from the select back end and forwards the later calls through the function
// pointers in its record. Insert, remove, modify and wait give a failure result when the poller,
// their pointer or a needed argument is missing, while spak, kill and attach then do nothing. The
// record belongs to the back end, so the pointer is dead once os_poller_exit has run.
os_poller_t *os_poller_init(void *priv) {
  os_poller_t *poller = os_poller_select_init();
  PL_ASSERT_RET_TAG("pal", poller, "poller", nullptr);
  poller->priv = priv;
  return poller;
}

void *os_poller_priv(const os_poller_t *poller) { return poller ? poller->priv : nullptr; }

int os_poller_type(const os_poller_t *poller) { return poller ? poller->type : 0; }

// The mask leaves just the requested bits that the back end lacks. With supported 0x23, events 0x3
// leaves 0 and gives true, while 0x11 leaves 0x10 and gives false.
bool os_poller_support(const os_poller_t *poller, int events) {
  return poller != nullptr && (events & ~(int)poller->supported) == 0;
}

bool os_poller_insert(os_poller_t *poller, const os_poller_object_t *object, int events, void *user) {
  PL_ASSERT_RET_TAG("pal", poller && poller->insert && object, "poller && poller->insert && object", false);
  // Process objects are refused here because the back end would take their handle for a socket.
  PL_ASSERT_RET_TAG("pal", object->type != OS_POLLER_OBJECT_PROC, "object->type != OS_POLLER_OBJECT_PROC", false);
  return poller->insert(poller, object, events, user);
}

bool os_poller_remove(os_poller_t *poller, const os_poller_object_t *object) {
  PL_ASSERT_RET_TAG("pal", poller && poller->remove && object, "poller && poller->remove && object", false);
  PL_ASSERT_RET_TAG("pal", object->type != OS_POLLER_OBJECT_PROC, "object->type != OS_POLLER_OBJECT_PROC", false);
  return poller->remove(poller, object);
}

bool os_poller_modify(os_poller_t *poller, const os_poller_object_t *object, int events, void *user) {
  PL_ASSERT_RET_TAG("pal", poller && poller->modify && object, "poller && poller->modify && object", false);
  PL_ASSERT_RET_TAG("pal", object->type != OS_POLLER_OBJECT_PROC, "object->type != OS_POLLER_OBJECT_PROC", false);
  return poller->modify(poller, object, events, user);
}

int os_poller_wait(os_poller_t *poller, os_poller_func_t func, int ms) {
  PL_ASSERT_RET_TAG("pal", poller && poller->wait && func, "poller && poller->wait && func", -1);
  return poller->wait(poller, func, ms);
}

void os_poller_spak(os_poller_t *poller) {
  if (poller && poller->spak) poller->spak(poller);
}

void os_poller_kill(os_poller_t *poller) {
  if (poller && poller->kill) poller->kill(poller);
}

void os_poller_exit(os_poller_t *poller) {
  if (poller == nullptr) return;
  // The kill must come first, since the back end's exit frees the record it works on.
  os_poller_kill(poller);
  if (poller->exit) poller->exit(poller);
}

void os_poller_attach(os_poller_t *poller) {
  if (poller && poller->attach) poller->attach(poller);
}
