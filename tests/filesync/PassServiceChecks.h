#pragma once

// Checks that the file and the folder delegate share: how they poll for an
// abort, and a handled error that shows which listener a handler reports to.

#include <gtest/gtest.h>

#include <functional>

#include <boost/make_shared.hpp>

#include "filesync/SyncEngineExceptionHandler.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/TestAppManager.h"

namespace ZEVTest {

// Hands an I/O error to the handler as a transfer operation does; the handler
// raises UploadFileError on its listener and lets the pass go on.
inline void RaiseUploadError(ZEV::SyncEngineExceptionHandler& handler) {
  try {
    throw ZEV::LocalFileIOException(5);
  } catch (const ZEV::LocalFileIOException& e) {
    handler.Handle(e, &ZEV::IFileSynchronizationStatusListener::UploadFileError, nullptr, nullptr,
                   true);
  }
}

// The pass's check decides first; without it set, the application-wide
// request to abort all operations does. Installs an application manager for
// the duration.
inline void ExpectCheckAbortedTable(
    const std::function<void(boost::shared_ptr<ZEV::IAbortOperationCheck>)>& setAbortCheck,
    const std::function<void()>& checkAborted) {
  struct Row {
    const char* name;
    int passCheck;  // -1: none installed, else its flag
    bool applicationWide;
    bool aborts;
  };
  const Row rows[] = {
      {"nothing set", -1, false, false},
      {"pass check clear", 0, false, false},
      {"pass check set", 1, false, true},
      {"only the application-wide request, no pass check", -1, true, true},
      {"application-wide request, pass check clear", 0, true, true},
      {"both set", 1, true, true},
  };
  ScopedTestAppManager manager;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    boost::shared_ptr<ZEV::AbortOperationCheck> check;
    if (r.passCheck >= 0) {
      check = boost::make_shared<ZEV::AbortOperationCheck>();
      check->SetAborted(r.passCheck == 1);
    }
    setAbortCheck(check);
    manager.Get()->AbortAllOperations(r.applicationWide);
    if (r.aborts) {
      EXPECT_THROW(checkAborted(), ZEV::OperationAbortedException);
    } else {
      EXPECT_NO_THROW(checkAborted());
    }
  }
  manager.Get()->AbortAllOperations(false);

  // The check is read afresh at every call: another thread may set it.
  const auto check = boost::make_shared<ZEV::AbortOperationCheck>();
  setAbortCheck(check);
  EXPECT_NO_THROW(checkAborted());
  check->SetAborted(true);
  EXPECT_THROW(checkAborted(), ZEV::OperationAbortedException);
}

}  // namespace ZEVTest
