#pragma once

// A temporary home with the workspace administration folder, the base
// application manager, and a raw connection to stats.db for checking rows.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/IConfiguration.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "localdb/DatabaseTestSupport.h"
#include "statistics/SQLitePhoneHomeDatabase.h"
#include "support/TempHome.h"

namespace ZEVTest {

// A failed server call with the HTTP status, as the statistics receive it.
inline ZEV::ServerException Server(unsigned long status) {
  return ZEV::ServerException(status, "SERVEREXCEPTION");
}

class StatsHome {
 public:
  // With ownHome, a fresh temporary home and the base application manager for
  // the object's life; without, the caller's home and manager, and any
  // stats.db left there is removed.
  explicit StatsHome(bool ownHome = true) {
    if (ownHome) {
      home_.emplace();
      appManager_.emplace();
    }
    // Both workspace folders, so that the configuration counts as valid.
    const boost::shared_ptr<ZEV::IConfiguration> raw = ZEV::IConfiguration::RawFactory();
    ZEVFS::CreateFolder(raw->GetWorkspaceAdminFolderspec(), false, true);
    ZEVFS::CreateFolder(raw->GetWorkspaceUserFolderspec(), false, true);
    std::remove(StatsPath().c_str());
  }

  std::string StatsPath() const {
    return ZEV::WideToUTF8(
        ZEV::AppManager()->GetConfiguration()->GetWorkspacePhoneHomeDatabaseFilespec());
  }

  // A connection of the test's own, opened on first use (after the code under
  // test made the file).
  RawConnection& Raw() {
    if (!raw_) {
      raw_ = std::make_unique<RawConnection>(StatsPath());
    }
    return *raw_;
  }

  // "cycle|tag|analysis|filesys|http|duration|files|folders" per event row.
  std::vector<std::string> Events() {
    return Raw().Column(
        "SELECT CycleNumber || '|' || Tag || '|' || IFNULL(AnalysisError, '') || '|' || "
        "IFNULL(FileSysError, '') || '|' || IFNULL(ServerHTTPError, '') || '|' || "
        "IFNULL(CycleEndDuration, '') || '|' || IFNULL(FileCount, '') || '|' || "
        "IFNULL(FolderCount, '') FROM EventsList ORDER BY rowid");
  }
  // "last|errors|clean" of the overview row.
  std::string Overview() {
    return Raw().Value(
        "SELECT LastCompleteCycle || '|' || CountErrorCycles || '|' || CountCleanCycles FROM "
        "StatisticsOverview");
  }

 private:
  std::optional<TempHome> home_;
  std::optional<ScopedTestAppManager> appManager_;
  std::unique_ptr<RawConnection> raw_;
};

}  // namespace ZEVTest
