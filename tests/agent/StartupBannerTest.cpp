// The start-up banner as it reaches the log: program, machine, version and the offset of the
// local time zone.

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <boost/make_shared.hpp>
#include <cstdlib>
#include <ctime>
#include <string>

#include "agent/AgentTestSupport.h"
#include "agent/UIController.h"
#include "support/LogLines.h"

namespace {

TEST(StartupBanner, NamesTheProgramMachineVersionAndTheZoneOffset) {
  ZEVTest::TestApplication();
  struct Case {
    const char* zone;
    const char* offset;
  };
  // POSIX zone strings count west as positive: "XST8" is eight hours behind UTC.
  const Case cases[] = {
      {"XST8", "UTC offset: -0800"},
      {"IST-5:30", "UTC offset: 0051800"},
      {"UTC0", "UTC offset: 00000"},
  };
  ZEV::UIController::Parts parts;
  parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  ZEV::UIController controller(parts);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    setenv("TZ", c.zone, 1);
    tzset();
    ZEVTest::LogLines log;
    controller.LogStartup();
    EXPECT_EQ(log.Containing(c.offset).size(), 1u);
    EXPECT_EQ(log.Containing(std::string(50, '=')).size(), 1u);
    EXPECT_EQ(log.Containing("Application Path: ").size(), 1u);
    EXPECT_EQ(log.Containing(std::string(", (") + names.machine + ")").size(), 1u);
    EXPECT_EQ(log.Containing("Linux statup. Version: ").size(), 1u);
  }
  unsetenv("TZ");
  tzset();
}

}  // namespace
