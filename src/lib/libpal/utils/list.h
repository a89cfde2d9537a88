// The intrusive circular doubly linked list: records embed a node and are
// found back from it by a byte offset. An empty head points to itself both
// ways. No lock: users serialise access.
#pragma once
#include <cstddef>

struct list_node_t {
  list_node_t *next, *prev;
};

inline void list_head_init(list_node_t *h) { h->next = h->prev = h; }
inline int list_empty(const list_node_t *h) { return h->next == h; }

namespace list_detail {
inline void link(list_node_t *prev, list_node_t *node, list_node_t *next) {
  node->prev = prev, node->next = next;
  prev->next = node, next->prev = node;
}
}  // namespace list_detail

inline void list_add(list_node_t *h, list_node_t *n) { list_detail::link(h, n, h->next); }
inline void list_add_tail(list_node_t *h, list_node_t *n) { list_detail::link(h->prev, n, h); }
inline void list_add_after(list_node_t *, list_node_t *p, list_node_t *n) { list_detail::link(p, n, p->next); }
inline void list_add_before(list_node_t *, list_node_t *p, list_node_t *n) { list_detail::link(p->prev, n, p); }
inline void list_del(list_node_t *n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
}
inline void list_del_init(list_node_t *n) {
  list_del(n);
  list_head_init(n);
}
// An empty list ends the process (assertion "!list_empty(h)").
void list_del_from(list_node_t *h, list_node_t *n);
inline void list_swap(list_node_t *old_node, list_node_t *new_node) {
  list_detail::link(old_node->prev, new_node, old_node->next);
}

inline void *list_node_to_off(list_node_t *n, size_t off) { return reinterpret_cast<char *>(n) - off; }
inline list_node_t *list_node_from_off(void *c, size_t off) {
  return reinterpret_cast<list_node_t *>(static_cast<char *>(c) + off);
}
inline void *list_entry_or_null(const list_node_t *h, list_node_t *n, size_t off) {
  return n == h ? nullptr : list_node_to_off(n, off);
}
inline void *list_top(list_node_t *h, size_t off) { return list_entry_or_null(h, h->next, off); }
inline void *list_tail(list_node_t *h, size_t off) { return list_entry_or_null(h, h->prev, off); }
inline void *list_pop(list_node_t *h, size_t off) {
  list_node_t *n = h->next;
  if (n == h) return nullptr;
  list_del(n);
  return list_node_to_off(n, off);
}

inline void list_append_list(list_node_t *to, list_node_t *from) {
  if (list_empty(from)) return;
  list_node_t *first = from->next, *last = from->prev;
  first->prev = to->prev, to->prev->next = first;
  last->next = to, to->prev = last;
  list_head_init(from);
}
inline void list_prepend_list(list_node_t *to, list_node_t *from) {
  if (list_empty(from)) return;
  list_node_t *first = from->next, *last = from->prev;
  last->next = to->next, to->next->prev = last;
  first->prev = to, to->next = first;
  list_head_init(from);
}

// Walks the ring from node checking every prev link. A broken link logs
// "%s: prev corrupt in node %p (%u) of %p" and ends the process when
// abort_text is given; otherwise it gives none. A sound ring gives node.
list_node_t *list_check_node(list_node_t *node, const char *abort_text);
list_node_t *list_check(list_node_t *h, const char *abort_text);
