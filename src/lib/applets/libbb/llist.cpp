// Singly linked lists in the applets' arena: add in front or at the end,
// pop, unlink, free, reverse and text lookup.
#include "applets/libbb/bb_llist.h"

#include <cstring>

#include "applets/libbb/bb_io.h"

// Edits lists through the address of a head pointer, so an empty list and the first node need no
// special case. Nodes come from bb_xmalloc and go back through bb_free, while the data is held
// only as a pointer and is released solely by the function given to bb_llist_free.
static bb_llist_t *new_node(void *data, bb_llist_t *next) {
  auto *n = static_cast<bb_llist_t *>(bb_xmalloc(sizeof(bb_llist_t)));
  n->next = next;
  n->data = static_cast<char *>(data);
  return n;
}

void bb_llist_add_to(bb_llist_t **head, void *data) { *head = new_node(data, *head); }

void bb_llist_add_to_end(bb_llist_t **head, void *data) {
  while (*head) head = &(*head)->next;
  *head = new_node(data, nullptr);
}

void *bb_llist_pop(bb_llist_t **head) {
  bb_llist_t *n = *head;
  if (n == nullptr) return nullptr;
  void *data = n->data;
  *head = n->next;
  bb_free(n);
  return data;
}

// The node leaves the chain but is not freed; a node that is not in the list changes nothing.
void bb_llist_unlink(bb_llist_t **head, bb_llist_t *node) {
  for (; *head; head = &(*head)->next)
    if (*head == node) {
      *head = node->next;
      return;
    }
}

void bb_llist_free(bb_llist_t *head, void (*free_fn)(void *data)) {
  while (head) {
    // Read first, because the node is gone after bb_free.
    bb_llist_t *next = head->next;
    if (free_fn) free_fn(head->data);
    bb_free(head);
    head = next;
  }
}

bb_llist_t *bb_llist_rev(bb_llist_t *head) {
  bb_llist_t *rev = nullptr;
  while (head) {
    bb_llist_t *next = head->next;
    head->next = rev;
    rev = head;
    head = next;
  }
  return rev;
}

bb_llist_t *bb_llist_find_str(bb_llist_t *head, const char *text) {
  for (; head; head = head->next)
    if (strcmp(head->data, text) == 0) return head;
  return nullptr;
}
