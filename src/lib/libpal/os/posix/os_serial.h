// Serial ports: a terminal device's descriptor, opened raw at a line speed,
// read with a time-out for the first byte, written in full, closed.
#pragma once
#include <cstddef>
#include <sys/types.h>

// The device opened for reading and writing (never as the controlling
// terminal), set raw 8N1 at speed (38400, 19200, 9600, 4800, 2400, 1200 or
// 300): its descriptor, or -1 (logged).
int os_serial_open(const char *path, int speed);
// Waits up to ms for the first byte (0 when none came, -1 when the wait
// fails), then reads until count bytes, the end of input or an error: the
// bytes read.
ssize_t os_serial_read(int fd, void *buf, size_t count, int ms);
// count when every byte was written (interruptions and a full device are
// waited out), -1 on another error.
ssize_t os_serial_write(int fd, const void *data, size_t count);
void os_serial_close(int fd);
