// Installs the shared environment of this test program.
#include "dump_fixture.h"

static ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new DumpEnvironment);
