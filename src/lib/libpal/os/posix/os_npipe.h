// Named pipes: a pair of FIFOs in one directory, "<name>_0" carrying client to
// server and "<name>_1" server to client, with the server and client sides.
#pragma once
#include <cstddef>
#include <sys/types.h>

// The directory of every pipe pair.
extern const char *const os_name_pipe_dir;

struct os_name_pipe_srv_t {
  char *path_0;  // "<dir>/<name>_0", read by the server
  char *path_1;  // "<dir>/<name>_1", written by the server
  int rfd;       // both 0 until a client has connected
  int wfd;
};

struct os_name_pipe_cli_t {
  int wfd;  // of "_0"
  int rfd;  // of "_1"
};

// Both FIFOs exist afterwards, owner-only (mode 0600); an existing FIFO of the
// effective user is taken over. None (errno set) when memory runs out or a
// name is held by anything else: another user's FIFO, a file, a link.
os_name_pipe_srv_t *os_name_pipe_srv_open(const char *name);
// Waits for a client: 0 when both ends are open, -1 (logged) when an open
// fails or the path is not the effective user's FIFO.
int os_name_pipe_srv_wait_connect(os_name_pipe_srv_t *srv);
// Connects first when no client is connected yet; true when one is.
bool os_name_pipe_srv_is_connect(os_name_pipe_srv_t *srv);
ssize_t os_name_pipe_srv_read(os_name_pipe_srv_t *srv, void *data, size_t size);
ssize_t os_name_pipe_srv_write(os_name_pipe_srv_t *srv, const void *data, size_t size);
// Frees the record; the FIFOs stay. 0.
int os_name_pipe_srv_close(os_name_pipe_srv_t *srv);
// Not available here: -1, nothing done.
int os_name_pipe_srv_kill(os_name_pipe_srv_t *srv);
// Not available here: 0, nothing done.
int os_name_pipe_srv_check(os_name_pipe_srv_t *srv);

// Waits for the server's ends; none (logged) when an open fails or a path is
// not the effective user's FIFO.
os_name_pipe_cli_t *os_name_pipe_cli_open(const char *name);
ssize_t os_name_pipe_cli_read(os_name_pipe_cli_t *cli, void *data, size_t size);
ssize_t os_name_pipe_cli_write(os_name_pipe_cli_t *cli, const void *data, size_t size);
int os_name_pipe_cli_close(os_name_pipe_cli_t *cli);
