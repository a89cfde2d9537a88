// Processor and operating-system facts of the running host: processor count
// and description, uname text, architecture, version and the boot time.
#pragma once
#include <cstddef>
#include <cstdint>

// Online processors, else configured ones, else 1; cached.
int os_get_cpu_num();
// "unkown cpu [%u Core]" with the processor count; cached.
const char *os_get_cpu_name();
// "sysname nodename release version machine " (the sixth field is empty,
// so the text ends with a blank); 0, or -1 (logged) when uname fails.
int os_get_info(char *buf, size_t size);
// "x86" for a machine name like i386..i686, else the machine name; cached.
// "unkown" (not cached) when uname fails.
const char *os_get_arch();
// This platform keeps no version text: "unkown linux".
const char *os_get_ver();
// The kernel's boot time in milliseconds since the epoch; 0 when unknown.
uint64_t os_boot_time_ms();
