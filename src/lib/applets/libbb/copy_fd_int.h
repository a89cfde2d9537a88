// Private to the support library: the descriptor copy on system descriptors,
// for the copy engine that opens its files relative to directory descriptors.
#pragma once
#include <cstdint>

struct stat;

// As bb_copy_fd_eof, with the same messages, on descriptors of the system;
// in_st is the input's own stat record, out_regular says what out is.
int64_t bb_copy_sysfd_eof(int in_fd, int out_fd, const struct stat *in_st, bool out_regular);
