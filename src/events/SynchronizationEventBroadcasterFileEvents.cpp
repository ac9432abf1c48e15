/*
 * Relays the events about folder contents and single files to the registered listeners. Each
 * method wraps its arguments in a lambda that repeats the call on one target and passes it, with a
 * fixed log text, to FanOut, which holds the lock, runs the loop and deals with exceptions. The
 * methods keep no state and do not check the order in which events arrive, so pairing a Before
 * event with its After or Error event is left to whoever raises them.
 */
#include "events/SynchronizationEventBroadcaster.h"

// The events of the file phases and the file operations.
// Each event fans out through FanOut with its own signature text for the log.

namespace ZEV {

// The folder pointer is taken by value, so this call holds its own count on the folder until the
// last listener has returned.
void SynchronizationEventBroadcaster::BeforeAnalyzeFolderContents(FolderPtr folder) {
  // The lambda captures by reference, which works because FanOut runs it before returning; storing
  // or queuing it would leave it referring to parameters that are gone.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeAnalyzeFolderContents("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeAnalyzeFolderContents(folder); });
}

// The lock is free between the Before event and this one, so a listener registered in between
// receives only the After.
void SynchronizationEventBroadcaster::AfterAnalyzeFolderContents(FolderPtr folder) {
  // The text serves only the log lines of a failure. Nothing ties it to the real signature, so a
  // changed parameter list has to be edited here by hand.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterAnalyzeFolderContents("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterAnalyzeFolderContents(folder); });
}

// A listener that throws OperationAbortedException stops the event for those behind it: with three
// listeners and the first one throwing, the second and third do not hear of it.
void SynchronizationEventBroadcaster::BeforeFinalizingFolderContentAnalysis(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeFinalizingFolderContentAnalysis("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeFinalizingFolderContentAnalysis(folder); });
}

void SynchronizationEventBroadcaster::AfterFinalizingFolderContentAnalysis(FolderPtr folder) {
  // The name called inside the lambda selects the event. BeforeFinalizingFolderContentAnalysis
  // takes the same parameter, so a mix-up would compile and send the wrong one.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterFinalizingFolderContentAnalysis("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterFinalizingFolderContentAnalysis(folder); });
}

// With no listener registered, the call takes and releases the lock and has no other effect.
void SynchronizationEventBroadcaster::BeforeSynchronizeFolderContents(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSynchronizeFolderContents("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeSynchronizeFolderContents(folder); });
}

// An ordinary failure affects only the listener that threw: with three listeners and a
// std::runtime_error from the second, one line is logged and the third is still called.
void SynchronizationEventBroadcaster::AfterSynchronizeFolderContents(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSynchronizeFolderContents("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterSynchronizeFolderContents(folder); });
}

// isNew is forwarded as given; nothing here checks it against the file.
void SynchronizationEventBroadcaster::BeforeUploadFile(FolderPtr folder, FilePtr file, bool isNew) {
  // The text names this broadcaster method, not the listener that threw, so it does not tell which
  // listener failed.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeUploadFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)",
      [&](Listener& target) { target.BeforeUploadFile(folder, file, isNew); });
}

// isNew comes from the caller again and is not remembered from BeforeUploadFile, so the two events
// agree only when the caller passes the same value.
void SynchronizationEventBroadcaster::AfterUploadFile(FolderPtr folder, FilePtr file, bool isNew) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterUploadFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)",
      [&](Listener& target) { target.AfterUploadFile(folder, file, isNew); });
}

// The error goes on as a reference to the same object, so a listener can still test for a derived
// type; a copy made as plain std::exception would lose that.
void SynchronizationEventBroadcaster::UploadFileError(FolderPtr folder, FilePtr file, bool isNew,
                                                      const std::exception& error) {
  // Adjacent literals join into one text; the space that ends the second piece separates const
  // from std::exception.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::UploadFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool, const "
      "std::exception &)",
      [&](Listener& target) { target.UploadFileError(folder, file, isNew, error); });
}

// Listeners get their own copies of the pointers but share the objects behind them, so a change
// one listener makes to the file is visible to the next.
void SynchronizationEventBroadcaster::BeforeDownloadFile(FolderPtr folder, FilePtr file,
                                                         bool isNew) {
  // The lambda is wrapped in an EventCall before FanOut is entered, so a failed allocation there
  // would go to the raiser without a log line.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeDownloadFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)",
      [&](Listener& target) { target.BeforeDownloadFile(folder, file, isNew); });
}

void SynchronizationEventBroadcaster::AfterDownloadFile(FolderPtr folder, FilePtr file,
                                                        bool isNew) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterDownloadFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)",
      [&](Listener& target) { target.AfterDownloadFile(folder, file, isNew); });
}

// The error belongs to the caller and need only last for this call; a listener that wants it later
// has to take what it needs before returning.
void SynchronizationEventBroadcaster::DownloadFileError(FolderPtr folder, FilePtr file, bool isNew,
                                                        const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::DownloadFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool, const "
      "std::exception &)",
      [&](Listener& target) { target.DownloadFileError(folder, file, isNew, error); });
}

void SynchronizationEventBroadcaster::BeforeRedownloadFile(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeRedownloadFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.BeforeRedownloadFile(folder, file); });
}

// A listener registered twice gets this event twice, once for each place it holds in the list.
void SynchronizationEventBroadcaster::AfterRedownloadFile(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterRedownloadFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.AfterRedownloadFile(folder, file); });
}

// Of the three redownload events only this one has a flag; it is passed on unread, between the
// file and the error.
void SynchronizationEventBroadcaster::RedownloadFileError(FolderPtr folder, FilePtr file, bool flag,
                                                          const std::exception& error) {
  // UploadFileError and DownloadFileError take the same types in the same order, so only the name
  // in the lambda keeps this failure from being reported as one of those.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::RedownloadFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool, const "
      "std::exception &)",
      [&](Listener& target) { target.RedownloadFileError(folder, file, flag, error); });
}

// An empty file pointer is not rejected here; it would reach the listeners as empty.
void SynchronizationEventBroadcaster::BeforeSetLocalContentFile(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetLocalContentFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.BeforeSetLocalContentFile(folder, file); });
}

// The lock covers single events, not the pair, so another thread's event can run between the
// Before and this one. A listener cannot take the last Before it saw as the match for this After.
void SynchronizationEventBroadcaster::AfterSetLocalContentFile(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetLocalContentFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.AfterSetLocalContentFile(folder, file); });
}

void SynchronizationEventBroadcaster::SetLocalContentFileError(FolderPtr folder, FilePtr file,
                                                               bool flag,
                                                               const std::exception& error) {
  // If a listener fails while handling this event, the log line carries that listener's exception;
  // the error being reported is not logged here on its own account.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetLocalContentFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool, const "
      "std::exception &)",
      [&](Listener& target) { target.SetLocalContentFileError(folder, file, flag, error); });
}

// The direction is handed over without branching on it; a listener that treats the directions
// differently makes that choice itself.
void SynchronizationEventBroadcaster::BeforeDeleteFile(FolderPtr folder, FilePtr file,
                                                       ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeDeleteFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeDeleteFile(folder, file, direction); });
}

// Whatever became of the file on disk, the shared pointer keeps the SynchronizedFile object alive
// while the listeners run.
void SynchronizationEventBroadcaster::AfterDeleteFile(FolderPtr folder, FilePtr file,
                                                      ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterDeleteFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterDeleteFile(folder, file, direction); });
}

// The direction sits where the upload and download errors have their bool, ahead of the error.
void SynchronizationEventBroadcaster::DeleteFileError(FolderPtr folder, FilePtr file,
                                                      ESynchronizationDirection direction,
                                                      const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::DeleteFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.DeleteFileError(folder, file, direction, error); });
}

// No old or new name comes as a separate argument; a listener has only the folder and file objects
// to go by.
void SynchronizationEventBroadcaster::BeforeRenameFile(FolderPtr folder, FilePtr file,
                                                       ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeRenameFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeRenameFile(folder, file, direction); });
}

// A listener whose failure was logged during BeforeRenameFile still gets this event, since the
// loop does not drop listeners that threw.
void SynchronizationEventBroadcaster::AfterRenameFile(FolderPtr folder, FilePtr file,
                                                      ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterRenameFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterRenameFile(folder, file, direction); });
}

// A normal return tells the raiser nothing about its listeners, because failures other than an
// abort end in the log.
void SynchronizationEventBroadcaster::RenameFileError(FolderPtr folder, FilePtr file,
                                                      ESynchronizationDirection direction,
                                                      const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::RenameFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.RenameFileError(folder, file, direction, error); });
}

// Takes no direction, unlike the delete events, so a listener that handles both cannot expect one
// here.
void SynchronizationEventBroadcaster::BeforeRemoveLocalFile(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeRemoveLocalFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.BeforeRemoveLocalFile(folder, file); });
}

// An OperationAbortedException from a listener comes out of this call, so the raiser's following
// statements are skipped unless it catches the exception.
void SynchronizationEventBroadcaster::AfterRemoveLocalFile(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterRemoveLocalFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.AfterRemoveLocalFile(folder, file); });
}

void SynchronizationEventBroadcaster::RemoveLocalFileError(FolderPtr folder, FilePtr file,
                                                           const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::RemoveLocalFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, const "
      "std::exception &)",
      [&](Listener& target) { target.RemoveLocalFileError(folder, file, error); });
}

// Passes one folder and does not say whether it is the old or the new parent; that is settled by
// the raiser.
void SynchronizationEventBroadcaster::BeforeLocalFileSetParent(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeLocalFileSetParent("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.BeforeLocalFileSetParent(folder, file); });
}

// A listener removed after BeforeLocalFileSetParent gets no After, as the list is read afresh for
// this event.
void SynchronizationEventBroadcaster::AfterLocalFileSetParent(FolderPtr folder, FilePtr file) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterLocalFileSetParent("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)",
      [&](Listener& target) { target.AfterLocalFileSetParent(folder, file); });
}

// An error of a type not derived from std::exception does not fit this parameter; the raiser would
// have to wrap it first.
void SynchronizationEventBroadcaster::LocalFileSetParentError(FolderPtr folder, FilePtr file,
                                                              const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::LocalFileSetParentError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, const "
      "std::exception &)",
      [&](Listener& target) { target.LocalFileSetParentError(folder, file, error); });
}

void SynchronizationEventBroadcaster::BeforeMoveFile(FolderPtr folder, FilePtr file,
                                                     ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeMoveFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeMoveFile(folder, file, direction); });
}

void SynchronizationEventBroadcaster::AfterMoveFile(FolderPtr folder, FilePtr file,
                                                    ESynchronizationDirection direction) {
  // The text holds parameter types, not values, so it does not show which file or direction the
  // failed event was about.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterMoveFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterMoveFile(folder, file, direction); });
}

// The raiser waits here until the last listener has returned, so a slow listener delays whatever
// the raiser does after the failure.
void SynchronizationEventBroadcaster::MoveFileError(FolderPtr folder, FilePtr file,
                                                    ESynchronizationDirection direction,
                                                    const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::MoveFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.MoveFileError(folder, file, direction, error); });
}

// Raises only the event of the same name and not BeforeMoveFile as well, so a listener that
// handles just that one is not told of a move back.
void SynchronizationEventBroadcaster::BeforeMoveFileBack(FolderPtr folder, FilePtr file,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeMoveFileBack("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeMoveFileBack(folder, file, direction); });
}

void SynchronizationEventBroadcaster::AfterMoveFileBack(FolderPtr folder, FilePtr file,
                                                        ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterMoveFileBack("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterMoveFileBack(folder, file, direction); });
}

// The broadcaster does not follow this with AfterMoveFileBack; whether one comes is up to the
// raiser.
void SynchronizationEventBroadcaster::MoveFileBackError(FolderPtr folder, FilePtr file,
                                                        ESynchronizationDirection direction,
                                                        const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::MoveFileBackError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.MoveFileBackError(folder, file, direction, error); });
}

// The spelling of the name is part of the contract: override makes the compiler demand the same
// spelling in the listener interface, so a rename has to change the interface and its implementers
// together.
void SynchronizationEventBroadcaster::BeforeSetCapabilitesFile(
    FolderPtr folder, FilePtr file, ESynchronizationDirection direction) {
  // This text repeats the name by hand, and a rename that misses it would still compile.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetCapabilitesFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeSetCapabilitesFile(folder, file, direction); });
}

// No capability values are passed as arguments; the listener gets just the folder, the file and
// the direction.
void SynchronizationEventBroadcaster::AfterSetCapabilitesFile(FolderPtr folder, FilePtr file,
                                                              ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetCapabilitesFile("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterSetCapabilitesFile(folder, file, direction); });
}

// With two listeners that both throw ordinary exceptions, two error lines with this text are
// written and the call still returns normally.
void SynchronizationEventBroadcaster::SetCapabilitesFileError(FolderPtr folder, FilePtr file,
                                                              ESynchronizationDirection direction,
                                                              const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetCapabilitesFileError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.SetCapabilitesFileError(folder, file, direction, error); });
}

// A single event with no Before, After or Error partner, so a listener has just this one call to
// act on.
void SynchronizationEventBroadcaster::OnFileCorrelated(FolderPtr folder, FilePtr file, bool isNew) {
  // A further event needs the same parts: a declaration in the class, a log text of its own and a
  // lambda that calls the matching listener method.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::OnFileCorrelated("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)",
      [&](Listener& target) { target.OnFileCorrelated(folder, file, isNew); });
}

}  // namespace ZEV
