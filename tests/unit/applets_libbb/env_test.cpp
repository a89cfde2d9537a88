// Installs the shared environment of this test program.
#include "bb_fixture.h"

static ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new BbEnvironment);
