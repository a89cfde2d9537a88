// Singly linked lists of data pointers, with nodes in the "libbb" arena
// (the lists that repeatable applet options collect into).
#pragma once

struct bb_llist_t {
  bb_llist_t *next;
  char *data;
};

void bb_llist_add_to(bb_llist_t **head, void *data);      // in front
void bb_llist_add_to_end(bb_llist_t **head, void *data);
void *bb_llist_pop(bb_llist_t **head);                    // first data; the node is freed
void bb_llist_unlink(bb_llist_t **head, bb_llist_t *node);
// Frees every node, calling free_fn (if any) on each data pointer.
void bb_llist_free(bb_llist_t *head, void (*free_fn)(void *data));
bb_llist_t *bb_llist_rev(bb_llist_t *head);
bb_llist_t *bb_llist_find_str(bb_llist_t *head, const char *text);
