// Platform layer start and stop: pl_init and pl_exit each act once.
#pragma once

int pl_init();
int pl_exit();
