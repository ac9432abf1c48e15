// The factories of IConfiguration: they choose the folder generation.

#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "platform/configuration/LinuxConfigurationEra1.h"
#include "platform/configuration/LinuxConfigurationEra2.h"

namespace ZEV {

// Prefers the newer folder generation and takes the earlier one when the newer administration
// folder does not exist. The earlier folders are not checked here, so a machine with neither still
// gets an object, and callers have to test its validity or status.
boost::shared_ptr<IConfiguration> IConfiguration::RawFactory() {
  boost::shared_ptr<IConfiguration> configuration = boost::make_shared<LinuxConfigurationEra2>();
  if (!ZEVFS::FolderExists(configuration->GetWorkspaceAdminFolderspec())) {
    configuration = boost::make_shared<LinuxConfigurationEra1>();
  }
  return configuration;
}

// Builds a new object on each call, so a folder created or removed in between can change the
// generation chosen.
boost::shared_ptr<IConfiguration> IConfiguration::Instance(bool quiet) { return Factory(quiet); }

boost::shared_ptr<IConfiguration> IConfiguration::Factory(bool quiet) {
  boost::shared_ptr<IConfiguration> configuration = RawFactory();
  if (configuration->IsValidConfiguration(true)) {
    return configuration;
  }
  // Quiet suppresses only the log line; the exception is thrown either way.
  if (!quiet) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                 L"Throwing ConfigurationException(L\"existing workpace not valid\") from "
                 L"static boost::shared_ptr<IConfiguration> ZEV::IConfiguration::Factory(bool)");
  }
  throw ConfigurationException(L"existing workpace not valid", StatusNotSet);
}

// Uses RawFactory so that an invalid workspace comes back as a status, where Factory would throw.
IConfiguration::Status IConfiguration::SafeGetWorkspaceStatus() {
  return RawFactory()->GetWorkspaceDetailedStatus();
}

}  // namespace ZEV
