// Platform layer start and stop: pl_init and pl_exit each act once per
// start/stop pair; os_exit stops the layer and ends the process.
#pragma once
#include <cstdint>

int pl_init();  // 0
int pl_exit();  // 0
// Fills the host facts of g_app (called by pl_init).
void pl_host_info_init();
// The host id of the host facts, read on first use (0 when no interface qualifies).
uint64_t pl_host_id();
[[noreturn]] void os_exit(int status);
