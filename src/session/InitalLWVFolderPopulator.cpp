/*
 * Runs one fetch-and-seed job for each accepted Start and sends its outcome to the main thread.
 * Start files the job's record and launches the worker; the worker executes the server call, whose
 * completion checks the answer, seeds the view and reports. Two flags in the record have separate
 * uses: active tells whether the run still counts, ended tells whether its thread can be joined
 * without a long wait.
 */
#include "session/InitalLWVFolderPopulator.h"

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/IFileSynchronizationContext.h"
#include "serverapi/calls/WSGetCompleteViewCall.h"

namespace ZEV {

InitalLWVFolderPopulator::InitalLWVFolderPopulator(
    boost::shared_ptr<IWorkspaceSession> session,
    const boost::shared_ptr<IFileSynchronizationContext>& context,
    boost::shared_ptr<InitalLWVFolderPopulatorCallback> callback)
    : session_(std::move(session)),
      context_(context),
      callback_(std::move(callback)),
      marshaller_(ICrossThreadMarshaller::CreateInstance()) {}

InitalLWVFolderPopulator::~InitalLWVFolderPopulator() {
  // Stop returns early when the latest run has already cleared its active flag, so it cannot be
  // relied on to join that worker. Destroying a std::thread that is still joinable would terminate
  // the process.
  Stop();
  // Runs that ended by themselves may still hold their threads.
  JoinRuns(true);
}

void InitalLWVFolderPopulator::Start() {
  if (IsRunning()) {
    return;
  }
  // A worker that has cleared active but not yet set ended is left in the list for a later call,
  // so Start does not wait for it.
  JoinRuns(false);
  boost::shared_ptr<Run> run(new Run);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = run;
  }
  runs_.push_back(run);
  // The lambda's own copy of the pointer keeps the record alive for the worker, whatever happens
  // to current_ and runs_. The populator itself is captured as a plain pointer, which holds
  // because the destructor joins every worker.
  run->worker = std::thread([this, run] { ExecuteThread(run); });
}

void InitalLWVFolderPopulator::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!current_ || !current_->active.load()) {
      return;
    }
    current_->active.store(false);
  }
  JoinRuns(true);
}

bool InitalLWVFolderPopulator::IsRunning() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_ && current_->active.load();
}

void InitalLWVFolderPopulator::JoinRuns(bool all) {
  std::vector<boost::shared_ptr<Run>> left;
  for (const boost::shared_ptr<Run>& run : runs_) {
    if (all || run->ended.load()) {
      if (run->worker.joinable()) {
        run->worker.join();
      }
    } else {
      left.push_back(run);
    }
  }
  runs_.swap(left);
}

void InitalLWVFolderPopulator::ExecuteThread(const boost::shared_ptr<Run>& run) {
  AutoPool pool;
  try {
    if (run->active.load()) {
      // The completion gets a plain pointer because the record owns the call: a shared pointer in
      // a callback kept by that call would form a cycle. The worker's own reference keeps the
      // record valid during ExecuteCall.
      Run* const self = run.get();
      // The call is stored in the record before it is executed, since the completion reads the
      // response through run.call.
      run->call = WSGetCompleteViewCall::CreateInstance(
          session_, [this, self](bool ok) { OnGetCompleteViewComplete(*self, ok); });
      run->call->ExecuteCall();
    }
  } catch (const std::exception& e) {
    // An exception that left the thread function would terminate the process, so it is logged and
    // reported here.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"LWV setup failed: " << e);
    Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupError);
  }
  // Clearing active lets a new Start through; ended comes last, when the worker has nothing left
  // to do, so a join after it returns quickly.
  run->active.store(false);
  run->ended.store(true);
}

void InitalLWVFolderPopulator::OnGetCompleteViewComplete(Run& run, bool ok) {
  // An answer that arrives after Stop is discarded even when the call succeeded, and takes the
  // same path as a network failure.
  if (!ok || !run.active.load()) {
    if (!callback_) {
      return;
    }
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"LWV setup failed due to network error");
    Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupConnectionError);
    return;
  }
  const boost::shared_ptr<boost::property_tree::wptree> view =
      run.call ? run.call->Response() : boost::shared_ptr<boost::property_tree::wptree>();
  if (!view) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"LWV setup failed due to no data");
    Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupError);
    return;
  }
  try {
    const boost::shared_ptr<ILocalFileHierarchy> local = context_->GetLocalFolders();
    if (!local->InitialLWVSetup(view)) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"LWV setup failed due to bad data");
      Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupError);
      return;
    }
    // Seeding can succeed and still leave the view not set up, as with an empty workspace, so the
    // result is checked separately.
    if (!local->IsLWVSetup()) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"LWV setup: Workspace is empty");
      Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupError);
      return;
    }
  } catch (const std::exception& e) {
    // Kept here: out of the completion it would reach the call's error path and be reported as
    // a connection error.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kDatabase, L"LWV setup failed: " << e);
    Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupError);
    return;
  }
  Report(&InitalLWVFolderPopulatorCallback::OnLWVSetupComplete);
}

void InitalLWVFolderPopulator::Report(void (InitalLWVFolderPopulatorCallback::*operation)()) {
  if (!callback_) {
    return;
  }
  // The posted task holds its own reference to the callback and does not use the populator, so it
  // can still run after the populator is gone.
  const boost::shared_ptr<InitalLWVFolderPopulatorCallback> callback = callback_;
  marshaller_->CallInMainThread([callback, operation] { ((*callback).*operation)(); });
}

}  // namespace ZEV
