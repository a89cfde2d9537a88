// The linked list's checked operations: removal from a list that must not be
// empty, and the ring walk that verifies every prev link.
#include "libpal/utils/list.h"

#include "libpal/basic/pl_assert.h"

void list_del_from(list_node_t *h, list_node_t *n) {
  PL_ASSERT_TAG("pal", !list_empty(h), "!list_empty(h)");
  list_del(n);
}

namespace {
list_node_t *corrupt(list_node_t *bad, unsigned step, list_node_t *start, const char *abort_text) {
  if (abort_text == nullptr) return nullptr;
  log2_printf(NULL, LOG_LV_ERR, "pal", __FILE__, __LINE__, "corrupt", "%s: prev corrupt in node %p (%u) of %p\n",
              abort_text, (void *)bad, step, (void *)start);
  pl_crash();
}
}  // namespace

list_node_t *list_check_node(list_node_t *node, const char *abort_text) {
  list_node_t *prev = node;
  unsigned step = 1;
  for (list_node_t *n = node->next; n != node; prev = n, n = n->next, step++)
    if (n->prev != prev) return corrupt(n, step, node, abort_text);
  if (node->prev != prev) return corrupt(node, 0, node, abort_text);
  return node;
}

list_node_t *list_check(list_node_t *h, const char *abort_text) { return list_check_node(h, abort_text); }
