/*
 * Passes the events of folder operations on to the listeners, so that the code doing the work
 * raises an event once and need not know its audience. Each method wraps the Listener call of the
 * same name in a lambda and gives it to FanOut, which supplies the target. Most operations have a
 * Before, an After and an Error method. The methods keep no record of what was sent, so the order
 * and pairing of these calls are up to the caller.
 */
#include "events/SynchronizationEventBroadcaster.h"

// The events of the folder operations.
// Each event fans out through FanOut with its own signature text for the log.

namespace ZEV {

// The by-value parameter holds its own share of the folder, so the object outlives this call even
// if a listener makes the caller drop its pointer. That is what lets the lambda capture it by
// reference.
void SynchronizationEventBroadcaster::BeforeAnalyzeFolderStructure(FolderPtr folder) {
  // The lambda refers to parameters in this stack frame, so it must run before FanOut returns.
  // Queueing it for later would need captures by value, or the references would dangle.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeAnalyzeFolderStructure("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeAnalyzeFolderStructure(folder); });
}

// The analysis events are a pair without an Error method, and neither takes an exception, so their
// arguments do not tell a listener how the analysis went.
void SynchronizationEventBroadcaster::AfterAnalyzeFolderStructure(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterAnalyzeFolderStructure("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterAnalyzeFolderStructure(folder); });
}

// Takes no direction, unlike the events of steps such as setting the size: from the arguments
// alone a target cannot tell which way changes go.
void SynchronizationEventBroadcaster::BeforeSynchronizeFolder(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSynchronizeFolder("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeSynchronizeFolder(folder); });
}

// Carries no result either. The exceptions of the separate steps travel through the Error methods
// of those steps, not through this event.
void SynchronizationEventBroadcaster::AfterSynchronizeFolder(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSynchronizeFolder("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterSynchronizeFolder(folder); });
}

// The folder and direction are forwarded unchecked, so a null folder or an unexpected direction
// would reach the lambda's target as it was passed in.
void SynchronizationEventBroadcaster::BeforeSetSizeFolder(FolderPtr folder,
                                                          ESynchronizationDirection direction) {
  // The compiler joins the adjacent literals into one string, ending in
  // "BeforeSetSizeFolder(boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)".
  // It is plain data: a changed parameter list still compiles with the old text, so change both
  // together.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetSizeFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeSetSizeFolder(folder, direction); });
}

// Repeats the arguments of the Before event, so a listener can match the two by folder and
// direction. The size itself is not an argument.
void SynchronizationEventBroadcaster::AfterSetSizeFolder(FolderPtr folder,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetSizeFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterSetSizeFolder(folder, direction); });
}

// The exception goes to the target as a const reference, without a copy here. Copying it into a
// plain std::exception would slice off the derived part. The reference is good only while the
// caller's exception object exists, so a listener that needs the message later must copy the text.
void SynchronizationEventBroadcaster::SetSizeFolderError(FolderPtr folder,
                                                         ESynchronizationDirection direction,
                                                         const std::exception& error) {
  // The blank that ends the second literal belongs to the text: joined with the third, the
  // signature reads "const std::exception &)".
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetSizeFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.SetSizeFolderError(folder, direction, error); });
}

// The three commit events carry no direction, so a listener that treats all steps alike has to
// handle this group apart from those for size, type or read-only state.
void SynchronizationEventBroadcaster::BeforeCommitFolderSelected(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeCommitFolderSelected("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeCommitFolderSelected(folder); });
}

// There is no status argument: success and failure are told apart solely by which method the
// caller invokes, this one or CommitFolderSelectedError.
void SynchronizationEventBroadcaster::AfterCommitFolderSelected(FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterCommitFolderSelected("
      "boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterCommitFolderSelected(folder); });
}

// With no direction in between, the exception is the second argument here, not the third as in
// SetSizeFolderError.
void SynchronizationEventBroadcaster::CommitFolderSelectedError(FolderPtr folder,
                                                                const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::CommitFolderSelectedError("
      "boost::shared_ptr<SynchronizedFolder>, const std::exception &)",
      [&](Listener& target) { target.CommitFolderSelectedError(folder, error); });
}

// Has the same argument types as the size, type and share flag events, so a lambda that called,
// say, BeforeSetTypeFolder by mistake would still compile and raise the wrong event.
void SynchronizationEventBroadcaster::BeforeSetReadOnlyFolder(FolderPtr folder,
                                                              ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetReadOnlyFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeSetReadOnlyFolder(folder, direction); });
}

// The event name stands in the definition, in the log text and in the target call. The call alone
// decides which event a target receives.
void SynchronizationEventBroadcaster::AfterSetReadOnlyFolder(FolderPtr folder,
                                                             ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetReadOnlyFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterSetReadOnlyFolder(folder, direction); });
}

// The exception is appended after the arguments of the Before and After events, so handlers for
// all three can share code for the leading two.
void SynchronizationEventBroadcaster::SetReadOnlyFolderError(FolderPtr folder,
                                                             ESynchronizationDirection direction,
                                                             const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetReadOnlyFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.SetReadOnlyFolderError(folder, direction, error); });
}

// The target gets the folder object through a shared pointer, not a snapshot of it, so it sees
// whatever state the object has when it looks.
void SynchronizationEventBroadcaster::BeforeSetTypeFolder(FolderPtr folder,
                                                          ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetTypeFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeSetTypeFolder(folder, direction); });
}

// A listener that wants to compare values from before and after must save the earlier ones itself
// when BeforeSetTypeFolder arrives, as no old value is passed here.
void SynchronizationEventBroadcaster::AfterSetTypeFolder(FolderPtr folder,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetTypeFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterSetTypeFolder(folder, direction); });
}

// Capturing error by reference binds to the caller's exception object, while folder and direction
// are bound to this method's own parameters. All of them last until FanOut has returned.
void SynchronizationEventBroadcaster::SetTypeFolderError(FolderPtr folder,
                                                         ESynchronizationDirection direction,
                                                         const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetTypeFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.SetTypeFolderError(folder, direction, error); });
}

// The value of the flag is not an argument, so the call says that a flag is about to be set, not
// to what.
void SynchronizationEventBroadcaster::BeforeSetShareFlagFolder(
    FolderPtr folder, ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetShareFlagFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeSetShareFlagFolder(folder, direction); });
}

// Nothing checks that BeforeSetShareFlagFolder came first. A caller that skips it gives listeners
// an After without a partner, which matters to those that count open steps.
void SynchronizationEventBroadcaster::AfterSetShareFlagFolder(FolderPtr folder,
                                                              ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetShareFlagFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterSetShareFlagFolder(folder, direction); });
}

// Does not raise the After event as well. Whether one follows a failure is decided by the caller.
void SynchronizationEventBroadcaster::SetShareFlagFolderError(FolderPtr folder,
                                                              ESynchronizationDirection direction,
                                                              const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetShareFlagFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.SetShareFlagFolderError(folder, direction, error); });
}

// Parent and folder have the same type, so swapping them would compile. Keep the order, parent
// first, in both the parameter list and the target call.
void SynchronizationEventBroadcaster::BeforeCreateFolder(FolderPtr parent, FolderPtr folder,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeCreateFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeCreateFolder(parent, folder, direction); });
}

// Both pointers are held by value, so the parent and the folder each stay alive for the whole
// fan-out, independently of one another.
void SynchronizationEventBroadcaster::AfterCreateFolder(FolderPtr parent, FolderPtr folder,
                                                        ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterCreateFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterCreateFolder(parent, folder, direction); });
}

// The full argument order is parent, folder, direction, error; events with fewer arguments leave
// some out but keep this order.
void SynchronizationEventBroadcaster::CreateFolderError(FolderPtr parent, FolderPtr folder,
                                                        ESynchronizationDirection direction,
                                                        const std::exception& error) {
  // The comma and blank that end the second literal separate the second folder from the direction.
  // Keep them when rewrapping, or the logged signature changes.
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::CreateFolderError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.CreateFolderError(parent, folder, direction, error); });
}

// Differs from BeforeCreateFolder in having no direction, and raises its own event, so a listener
// that handles creation is not told of this one through the same method.
void SynchronizationEventBroadcaster::BeforeSetNewFolder(FolderPtr parent, FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetNewFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.BeforeSetNewFolder(parent, folder); });
}

// With two arguments of one type and nothing else, position alone tells the target which folder is
// the parent.
void SynchronizationEventBroadcaster::AfterSetNewFolder(FolderPtr parent, FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetNewFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.AfterSetNewFolder(parent, folder); });
}

void SynchronizationEventBroadcaster::SetNewFolderError(FolderPtr parent, FolderPtr folder,
                                                        const std::exception& error) {
  // The break falls after "const " here, so its trailing blank is needed for the joined text to
  // read "const std::exception &)".
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetNewFolderError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, const "
      "std::exception &)",
      [&](Listener& target) { target.SetNewFolderError(parent, folder, error); });
}

// The argument types equal those of BeforeCreateFolder, so the compiler cannot catch a mix-up of
// the two; the log text and the target call must both name the Put event.
void SynchronizationEventBroadcaster::BeforePutFolder(FolderPtr parent, FolderPtr folder,
                                                      ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforePutFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforePutFolder(parent, folder, direction); });
}

// The direction is passed again because the method does not remember it from BeforePutFolder. The
// caller has to repeat the same value if listeners are to match the two.
void SynchronizationEventBroadcaster::AfterPutFolder(FolderPtr parent, FolderPtr folder,
                                                     ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterPutFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterPutFolder(parent, folder, direction); });
}

// Hands over both folders along with the exception, so a listener can describe the failure without
// having kept anything from BeforePutFolder.
void SynchronizationEventBroadcaster::PutFolderError(FolderPtr parent, FolderPtr folder,
                                                     ESynchronizationDirection direction,
                                                     const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::PutFolderError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.PutFolderError(parent, folder, direction, error); });
}

// A lone event with no Before, After or Error method beside it, so there is nothing for a listener
// to pair it with.
void SynchronizationEventBroadcaster::OnFolderCorrelated(FolderPtr parent, FolderPtr folder) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::OnFolderCorrelated("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>)",
      [&](Listener& target) { target.OnFolderCorrelated(parent, folder); });
}

// Delete and Remove are separate groups with identical parameter lists. A listener interested in
// both must handle both, since this method raises the Delete event alone.
void SynchronizationEventBroadcaster::BeforeDeleteFolder(FolderPtr folder,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeDeleteFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeDeleteFolder(folder, direction); });
}

// The shared pointer keeps the in-memory folder object alive through this call, whatever became of
// the folder it stands for, so a listener can still read from it.
void SynchronizationEventBroadcaster::AfterDeleteFolder(FolderPtr folder,
                                                        ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterDeleteFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterDeleteFolder(folder, direction); });
}

// Reports the failure and does not rethrow or retry. Once FanOut returns, control goes back to the
// caller, which decides how to continue.
void SynchronizationEventBroadcaster::DeleteFolderError(FolderPtr folder,
                                                        ESynchronizationDirection direction,
                                                        const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::DeleteFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.DeleteFolderError(folder, direction, error); });
}

// Takes no parent, unlike the create, put and move events, so a listener that needs the containing
// folder must find it by other means.
void SynchronizationEventBroadcaster::BeforeRemoveFolder(FolderPtr folder,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeRemoveFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeRemoveFolder(folder, direction); });
}

// This method's share in the folder ends on return. A listener that wants the object later must
// keep a shared pointer of its own, not a raw pointer or reference.
void SynchronizationEventBroadcaster::AfterRemoveFolder(FolderPtr folder,
                                                        ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterRemoveFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterRemoveFolder(folder, direction); });
}

// There is no try block here: what a target throws passes into FanOut, and whatever leaves FanOut
// reaches the caller of this method.
void SynchronizationEventBroadcaster::RemoveFolderError(FolderPtr folder,
                                                        ESynchronizationDirection direction,
                                                        const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::RemoveFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.RemoveFolderError(folder, direction, error); });
}

// Neither the old nor the new name is an argument; the folder object is all a target has to work
// from.
void SynchronizationEventBroadcaster::BeforeRenameFolder(FolderPtr folder,
                                                         ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeRenameFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeRenameFolder(folder, direction); });
}

void SynchronizationEventBroadcaster::AfterRenameFolder(FolderPtr folder,
                                                        ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterRenameFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterRenameFolder(folder, direction); });
}

// For example, a std::runtime_error("x") passed as error still gives "x" from what() in the
// target, because the call through the base reference is virtual.
void SynchronizationEventBroadcaster::RenameFolderError(FolderPtr folder,
                                                        ESynchronizationDirection direction,
                                                        const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::RenameFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.RenameFolderError(folder, direction, error); });
}

// A new parameter has to be added to this definition, its declaration, the Listener method, the
// lambda's call and the quoted signature; the compiler does not check the last.
void SynchronizationEventBroadcaster::BeforeSetLocalContentFolder(
    FolderPtr folder, ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeSetLocalContentFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeSetLocalContentFolder(folder, direction); });
}

void SynchronizationEventBroadcaster::AfterSetLocalContentFolder(
    FolderPtr folder, ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterSetLocalContentFolder("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterSetLocalContentFolder(folder, direction); });
}

// The lambda names the Listener member directly, so renaming that member shows up as a compile
// error here instead of a silently lost event.
void SynchronizationEventBroadcaster::SetLocalContentFolderError(
    FolderPtr folder, ESynchronizationDirection direction, const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::SetLocalContentFolderError("
      "boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception "
      "&)",
      [&](Listener& target) { target.SetLocalContentFolderError(folder, direction, error); });
}

// A single parent is passed, so the arguments cannot describe both ends of a move. Which end it
// stands for is settled by the caller.
void SynchronizationEventBroadcaster::BeforeMoveFolder(FolderPtr parent, FolderPtr folder,
                                                       ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeMoveFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeMoveFolder(parent, folder, direction); });
}

void SynchronizationEventBroadcaster::AfterMoveFolder(FolderPtr parent, FolderPtr folder,
                                                      ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterMoveFolder("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterMoveFolder(parent, folder, direction); });
}

// The lambda discards any result of the target's call, so a listener cannot answer the failure
// through a return value.
void SynchronizationEventBroadcaster::MoveFolderError(FolderPtr parent, FolderPtr folder,
                                                      ESynchronizationDirection direction,
                                                      const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::MoveFolderError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.MoveFolderError(parent, folder, direction, error); });
}

// A group of its own beside the MoveFolder events, with the same argument types. A listener that
// counts moves misses these unless it handles both groups.
void SynchronizationEventBroadcaster::BeforeMoveFolderBack(FolderPtr parent, FolderPtr folder,
                                                           ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::BeforeMoveFolderBack("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.BeforeMoveFolderBack(parent, folder, direction); });
}

// Does not raise AfterMoveFolder as well, so a listener that undoes something on a move back must
// do it in this event.
void SynchronizationEventBroadcaster::AfterMoveFolderBack(FolderPtr parent, FolderPtr folder,
                                                          ESynchronizationDirection direction) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::AfterMoveFolderBack("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection)",
      [&](Listener& target) { target.AfterMoveFolderBack(parent, folder, direction); });
}

// Takes the same types as MoveFolderError; the separate log text is what lets a reader of the log
// tell the two failures apart.
void SynchronizationEventBroadcaster::MoveFolderBackError(FolderPtr parent, FolderPtr folder,
                                                          ESynchronizationDirection direction,
                                                          const std::exception& error) {
  FanOut(
      "virtual void ZEV::SynchronizationEventBroadcaster::MoveFolderBackError("
      "boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, "
      "ZEV::ESynchronizationDirection, const std::exception &)",
      [&](Listener& target) { target.MoveFolderBackError(parent, folder, direction, error); });
}

}  // namespace ZEV
