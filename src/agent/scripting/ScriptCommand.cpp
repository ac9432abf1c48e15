/*
 * Carries out the script commands and puts each outcome into a short text. The two synchronisation
 * commands speak to the UI controller directly. The test commands share one routine, which finds
 * the application manager and passes the request id and the flag to its test service through the
 * subclass's Request.
 */
#include "agent/scripting/ScriptCommand.h"

#include "agent/UIControllerCommon.h"
#include "foundation/AppManagerBase.h"
#include "foundation/ISyncClientTest.h"
#include "foundation/Log.h"

namespace ZEV {

std::string ScriptSync::performDefaultImplementation() {
  const boost::shared_ptr<UIControllerCommon> ui = UIControllerCommon::InstanceCommon();
  // The answer is 0 here too, although nothing was started.
  if (!ui) {
    return "0";
  }
  if (ui->IsSynchronizing()) {
    return "2";
  }
  ui->DoSynchronize(true);
  return "0";
}

std::string ScriptIsSyncing::performDefaultImplementation() {
  const boost::shared_ptr<UIControllerCommon> ui = UIControllerCommon::InstanceCommon();
  return ui && ui->IsSynchronizing() ? "true" : "0";
}

std::string ScriptTestCommand::performDefaultImplementation() {
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kTestBed, Name());
  boost::shared_ptr<AppManagerBase> manager;
  try {
    // Only this call is inside the try block, so an exception from the request itself goes on to
    // the caller.
    manager = AppManager();
  } catch (const std::exception&) {
    return AnswerWithoutManager();
  }
  Request(*manager->GetSyncClientTest(), evaluatedArguments.requestId, evaluatedArguments.flag);
  return "0";
}

void ScriptTestPauseSync::Request(ISyncClientTest& service, unsigned id, bool flag) {
  service.PauseSync(id, flag);
}

void ScriptTestEnableSync::Request(ISyncClientTest& service, unsigned id, bool flag) {
  service.EnableSync(id, flag);
}

void ScriptTestIsSyncPaused::Request(ISyncClientTest& service, unsigned id, bool) {
  service.IsSyncPaused(id);
}

void ScriptTestSyncNotify::Request(ISyncClientTest& service, unsigned id, bool flag) {
  service.SyncNotify(id, flag);
}

void ScriptTestSyncNow::Request(ISyncClientTest& service, unsigned id, bool flag) {
  service.SyncNow(id, flag);
}

void ScriptTestShutdown::Request(ISyncClientTest& service, unsigned id, bool flag) {
  service.Shutdown(id, flag);
}

}  // namespace ZEV
