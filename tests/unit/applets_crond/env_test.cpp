// The test program's start: streams, the arena, a quiet console and UTC as
// the local time zone.
#include <cstdlib>
#include <ctime>

#include "crond_fixture.h"

namespace {

class CrondEnvironment : public BbEnvironment {
 public:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    BbEnvironment::SetUp();
  }
};

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new CrondEnvironment);

}  // namespace
