#pragma once

#include <atomic>
#include <boost/shared_ptr.hpp>
#include <mutex>
#include <thread>
#include <vector>

#include "session/IInitialLWVFolderPopulator.h"
#include "session/InitalLWVFolderPopulatorCallback.h"

namespace ZEV {

class ICrossThreadMarshaller;
class IFileSynchronizationContext;
class IWorkspaceSession;
class WSGetCompleteViewCall;

// The first population of the local workspace view: on a worker thread of its own, fetches the
// workspace's complete folder view, seeds lwv.db from it through the context's local hierarchy
// (every folder unselected with a pending switch to selected) and reports the outcome to the
// callback on the main thread:
//   call failed, or stopped meanwhile      OnLWVSetupConnectionError
//   no answer, unreadable answer, a view still not set up, a database failure
//                                          OnLWVSetupError
//   view set up                            OnLWVSetupComplete
// Without a callback nothing is reported.
//
// Thread contract:
// - Start, Stop, IsRunning and the destructor run on the main thread; the worker runs the call,
//   the seeding and the posting of the report.
// - Each run has its own record (Run); its `active` flag is the running state, cleared by the
//   worker at its end or by Stop. mutex_ guards current_, the record of the latest run.
// - Stop clears the run's flag (so the run seeds nothing and reports a connection error) and
//   then waits for the worker to end, server call included: after a sign-out nothing of the
//   old session writes lwv.db any more (a workspace rebuild may move it next). Start joins the
//   workers that have ended first; the destructor joins every worker, so no worker outlives
//   the populator.
// - session_, context_, callback_ and marshaller_ are fixed at construction.
class InitalLWVFolderPopulator : public IInitialLWVFolderPopulator {
 public:
  InitalLWVFolderPopulator(boost::shared_ptr<IWorkspaceSession> session,
                           const boost::shared_ptr<IFileSynchronizationContext>& context,
                           boost::shared_ptr<InitalLWVFolderPopulatorCallback> callback);
  ~InitalLWVFolderPopulator() override;
  InitalLWVFolderPopulator(const InitalLWVFolderPopulator&) = delete;
  InitalLWVFolderPopulator& operator=(const InitalLWVFolderPopulator&) = delete;

  // Does nothing while a run is active; otherwise starts a new run on a new worker.
  void Start() override;
  // Ends the active run's claim on the view and returns once its worker has ended.
  void Stop() override;
  bool IsRunning();

 private:
  struct Run {
    std::atomic<bool> active{true};
    std::atomic<bool> ended{false};
    std::thread worker;
    boost::shared_ptr<WSGetCompleteViewCall> call;  // written and read by the worker only
  };

  void ExecuteThread(const boost::shared_ptr<Run>& run);
  void OnGetCompleteViewComplete(Run& run, bool ok);
  void Report(void (InitalLWVFolderPopulatorCallback::*operation)());
  // Joins the runs that have ended; with `all`, waits for every run.
  void JoinRuns(bool all);

  const boost::shared_ptr<IWorkspaceSession> session_;
  const boost::shared_ptr<IFileSynchronizationContext> context_;
  const boost::shared_ptr<InitalLWVFolderPopulatorCallback> callback_;
  const boost::shared_ptr<ICrossThreadMarshaller> marshaller_;

  std::mutex mutex_;
  boost::shared_ptr<Run> current_;            // guarded by mutex_
  std::vector<boost::shared_ptr<Run>> runs_;  // main thread only: runs not yet joined
};

}  // namespace ZEV
