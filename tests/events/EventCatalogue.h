/*
 * Expands one macro list of events into test tools. Each entry names an event and a parameter
 * group, and the group's name is pasted onto four macro prefixes that supply its log text, its
 * parameter list, the values to record and the arguments to pass. AllEvents turns the list into
 * rows that raise an event with the values of an EventArgs, and RecordingListener turns it into
 * overrides that write a Call to a Journal. Comparing the two ends of that path shows what the
 * broadcaster passed on. A new group therefore needs all four macros, and a new event just one
 * line.
 */
#pragma once

// Every event of the status-listener interfaces, in slot order, with its
// parameter group: one list from which the tests build a listener that
// records every event and a table that raises each one.

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "foundation/Exceptions.h"

namespace ZEVTest {

// Short names for the interface's own pointer types, used in the parameter lists below so that the
// overrides match its signatures.
typedef ZEV::IFileSynchronizationStatusListener Listener;
typedef Listener::FolderPtr FolderPtr;
typedef Listener::FilePtr FilePtr;
typedef ZEV::ESynchronizationDirection Direction;

// clang-format off
#define ZEVTEST_EVENTS(X) \
  X(OnSynchronizationStart, FLAG) \
  X(OnSynchronizationWillRestart, NONE) \
  X(OnSynchronizationConnectedToServer, NONE) \
  X(OnSynchronizationComplete, NONE) \
  X(OnAuthenticationFailure, NONE) \
  X(OnSynchronizationAbort, ERROR) \
  X(OnSynchronizationCancelled, NONE) \
  X(OnInternetConnectionFailure, NONE) \
  X(OnInternetTimeoutException, NONE) \
  X(OnSyncAnalysisStart, NONE) \
  X(OnSyncAnalysisComplete, NONE) \
  X(BeforeAnalyzeFolderStructure, FOLDER) \
  X(AfterAnalyzeFolderStructure, FOLDER) \
  X(BeforeSynchronizeFolder, FOLDER) \
  X(AfterSynchronizeFolder, FOLDER) \
  X(BeforeSetSizeFolder, FOLDER_DIR) \
  X(AfterSetSizeFolder, FOLDER_DIR) \
  X(SetSizeFolderError, FOLDER_DIR_ERROR) \
  X(BeforeCommitFolderSelected, FOLDER) \
  X(AfterCommitFolderSelected, FOLDER) \
  X(CommitFolderSelectedError, FOLDER_ERROR) \
  X(BeforeSetReadOnlyFolder, FOLDER_DIR) \
  X(AfterSetReadOnlyFolder, FOLDER_DIR) \
  X(SetReadOnlyFolderError, FOLDER_DIR_ERROR) \
  X(BeforeSetTypeFolder, FOLDER_DIR) \
  X(AfterSetTypeFolder, FOLDER_DIR) \
  X(SetTypeFolderError, FOLDER_DIR_ERROR) \
  X(BeforeSetShareFlagFolder, FOLDER_DIR) \
  X(AfterSetShareFlagFolder, FOLDER_DIR) \
  X(SetShareFlagFolderError, FOLDER_DIR_ERROR) \
  X(BeforeCreateFolder, PARENT_FOLDER_DIR) \
  X(AfterCreateFolder, PARENT_FOLDER_DIR) \
  X(CreateFolderError, PARENT_FOLDER_DIR_ERROR) \
  X(BeforeSetNewFolder, PARENT_FOLDER) \
  X(AfterSetNewFolder, PARENT_FOLDER) \
  X(SetNewFolderError, PARENT_FOLDER_ERROR) \
  X(BeforePutFolder, PARENT_FOLDER_DIR) \
  X(AfterPutFolder, PARENT_FOLDER_DIR) \
  X(PutFolderError, PARENT_FOLDER_DIR_ERROR) \
  X(OnFolderCorrelated, PARENT_FOLDER) \
  X(BeforeDeleteFolder, FOLDER_DIR) \
  X(AfterDeleteFolder, FOLDER_DIR) \
  X(DeleteFolderError, FOLDER_DIR_ERROR) \
  X(BeforeRemoveFolder, FOLDER_DIR) \
  X(AfterRemoveFolder, FOLDER_DIR) \
  X(RemoveFolderError, FOLDER_DIR_ERROR) \
  X(BeforeRenameFolder, FOLDER_DIR) \
  X(AfterRenameFolder, FOLDER_DIR) \
  X(RenameFolderError, FOLDER_DIR_ERROR) \
  X(BeforeSetLocalContentFolder, FOLDER_DIR) \
  X(AfterSetLocalContentFolder, FOLDER_DIR) \
  X(SetLocalContentFolderError, FOLDER_DIR_ERROR) \
  X(BeforeMoveFolder, PARENT_FOLDER_DIR) \
  X(AfterMoveFolder, PARENT_FOLDER_DIR) \
  X(MoveFolderError, PARENT_FOLDER_DIR_ERROR) \
  X(BeforeMoveFolderBack, PARENT_FOLDER_DIR) \
  X(AfterMoveFolderBack, PARENT_FOLDER_DIR) \
  X(MoveFolderBackError, PARENT_FOLDER_DIR_ERROR) \
  X(BeforeAnalyzeFolderContents, FOLDER) \
  X(AfterAnalyzeFolderContents, FOLDER) \
  X(BeforeFinalizingFolderContentAnalysis, FOLDER) \
  X(AfterFinalizingFolderContentAnalysis, FOLDER) \
  X(BeforeSynchronizeFolderContents, FOLDER) \
  X(AfterSynchronizeFolderContents, FOLDER) \
  X(BeforeUploadFile, FOLDER_FILE_NEW) \
  X(AfterUploadFile, FOLDER_FILE_NEW) \
  X(UploadFileError, FOLDER_FILE_NEW_ERROR) \
  X(BeforeDownloadFile, FOLDER_FILE_NEW) \
  X(AfterDownloadFile, FOLDER_FILE_NEW) \
  X(DownloadFileError, FOLDER_FILE_NEW_ERROR) \
  X(BeforeRedownloadFile, FOLDER_FILE) \
  X(AfterRedownloadFile, FOLDER_FILE) \
  X(RedownloadFileError, FOLDER_FILE_NEW_ERROR) \
  X(BeforeSetLocalContentFile, FOLDER_FILE) \
  X(AfterSetLocalContentFile, FOLDER_FILE) \
  X(SetLocalContentFileError, FOLDER_FILE_NEW_ERROR) \
  X(BeforeDeleteFile, FOLDER_FILE_DIR) \
  X(AfterDeleteFile, FOLDER_FILE_DIR) \
  X(DeleteFileError, FOLDER_FILE_DIR_ERROR) \
  X(BeforeRenameFile, FOLDER_FILE_DIR) \
  X(AfterRenameFile, FOLDER_FILE_DIR) \
  X(RenameFileError, FOLDER_FILE_DIR_ERROR) \
  X(BeforeRemoveLocalFile, FOLDER_FILE) \
  X(AfterRemoveLocalFile, FOLDER_FILE) \
  X(RemoveLocalFileError, FOLDER_FILE_ERROR) \
  X(BeforeLocalFileSetParent, FOLDER_FILE) \
  X(AfterLocalFileSetParent, FOLDER_FILE) \
  X(LocalFileSetParentError, FOLDER_FILE_ERROR) \
  X(BeforeMoveFile, FOLDER_FILE_DIR) \
  X(AfterMoveFile, FOLDER_FILE_DIR) \
  X(MoveFileError, FOLDER_FILE_DIR_ERROR) \
  X(BeforeMoveFileBack, FOLDER_FILE_DIR) \
  X(AfterMoveFileBack, FOLDER_FILE_DIR) \
  X(MoveFileBackError, FOLDER_FILE_DIR_ERROR) \
  X(BeforeSetCapabilitesFile, FOLDER_FILE_DIR) \
  X(AfterSetCapabilitesFile, FOLDER_FILE_DIR) \
  X(SetCapabilitesFileError, FOLDER_FILE_DIR_ERROR) \
  X(OnFileCorrelated, FOLDER_FILE_NEW)

// Per parameter group: the parameter text of the log lines, the parameter
// list of an override, what the recorder keeps of the arguments, and the
// arguments taken from an EventArgs.
#define ZEVTEST_TEXT_NONE "()"
// These texts are compared with the log as they stand, so spaces and prefixes count: the record
// types are written without a namespace, the direction with one.
#define ZEVTEST_TEXT_FLAG "(bool)"
#define ZEVTEST_TEXT_ERROR "(const std::exception &)"
#define ZEVTEST_TEXT_FOLDER "(boost::shared_ptr<SynchronizedFolder>)"
#define ZEVTEST_TEXT_FOLDER_ERROR "(boost::shared_ptr<SynchronizedFolder>, const std::exception &)"
#define ZEVTEST_TEXT_FOLDER_DIR "(boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)"
#define ZEVTEST_TEXT_FOLDER_DIR_ERROR "(boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception &)"
// Tests recognise the parent-and-folder groups by these two neighbouring folder types, and the
// tests read flags, directions and errors from the texts in the same way.
#define ZEVTEST_TEXT_PARENT_FOLDER "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>)"
#define ZEVTEST_TEXT_PARENT_FOLDER_ERROR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, const std::exception &)"
#define ZEVTEST_TEXT_PARENT_FOLDER_DIR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection)"
#define ZEVTEST_TEXT_PARENT_FOLDER_DIR_ERROR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFolder>, ZEV::ESynchronizationDirection, const std::exception &)"
#define ZEVTEST_TEXT_FOLDER_FILE "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>)"
#define ZEVTEST_TEXT_FOLDER_FILE_ERROR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, const std::exception &)"
#define ZEVTEST_TEXT_FOLDER_FILE_NEW "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool)"
#define ZEVTEST_TEXT_FOLDER_FILE_NEW_ERROR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool, const std::exception &)"
#define ZEVTEST_TEXT_FOLDER_FILE_DIR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, ZEV::ESynchronizationDirection)"
#define ZEVTEST_TEXT_FOLDER_FILE_DIR_ERROR "(boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, ZEV::ESynchronizationDirection, const std::exception &)"

#define ZEVTEST_DECL_NONE
// The letters are shared with the KEEP macros below: p is the parent, a the folder, b the file, f
// the flag, d the direction and e the error. A letter changed in one set must be changed in the
// other.
#define ZEVTEST_DECL_FLAG bool f
#define ZEVTEST_DECL_ERROR const std::exception& e
#define ZEVTEST_DECL_FOLDER FolderPtr a
#define ZEVTEST_DECL_FOLDER_ERROR FolderPtr a, const std::exception& e
#define ZEVTEST_DECL_FOLDER_DIR FolderPtr a, Direction d
#define ZEVTEST_DECL_FOLDER_DIR_ERROR FolderPtr a, Direction d, const std::exception& e
// The parent comes first. Both parameters have the same type, so the compiler would not notice if
// they were swapped here.
#define ZEVTEST_DECL_PARENT_FOLDER FolderPtr p, FolderPtr a
#define ZEVTEST_DECL_PARENT_FOLDER_ERROR FolderPtr p, FolderPtr a, const std::exception& e
#define ZEVTEST_DECL_PARENT_FOLDER_DIR FolderPtr p, FolderPtr a, Direction d
#define ZEVTEST_DECL_PARENT_FOLDER_DIR_ERROR FolderPtr p, FolderPtr a, Direction d, const std::exception& e
#define ZEVTEST_DECL_FOLDER_FILE FolderPtr a, FilePtr b
#define ZEVTEST_DECL_FOLDER_FILE_ERROR FolderPtr a, FilePtr b, const std::exception& e
#define ZEVTEST_DECL_FOLDER_FILE_NEW FolderPtr a, FilePtr b, bool f
#define ZEVTEST_DECL_FOLDER_FILE_NEW_ERROR FolderPtr a, FilePtr b, bool f, const std::exception& e
#define ZEVTEST_DECL_FOLDER_FILE_DIR FolderPtr a, FilePtr b, Direction d
#define ZEVTEST_DECL_FOLDER_FILE_DIR_ERROR FolderPtr a, FilePtr b, Direction d, const std::exception& e

// Each of these supplies the last three arguments of Record: the record addresses, the value and
// the error. A group without a flag or direction gives -1, one without an exception gives a null
// pointer.
#define ZEVTEST_KEEP_NONE {}, -1, nullptr
// The flag turns into an int, so true is kept as 1 and false as 0, which stays apart from the -1
// for no value.
#define ZEVTEST_KEEP_FLAG {}, f, nullptr
// Takes the address of the reference received, which is the raiser's own object as long as nobody
// copied it on the way.
#define ZEVTEST_KEEP_ERROR {}, -1, &e
#define ZEVTEST_KEEP_FOLDER {a.get()}, -1, nullptr
#define ZEVTEST_KEEP_FOLDER_ERROR {a.get()}, -1, &e
#define ZEVTEST_KEEP_FOLDER_DIR {a.get()}, d, nullptr
#define ZEVTEST_KEEP_FOLDER_DIR_ERROR {a.get()}, d, &e
// Keeps the order of the parameters, so a broadcaster that swapped parent and folder would show in
// the recorded list.
#define ZEVTEST_KEEP_PARENT_FOLDER {p.get(), a.get()}, -1, nullptr
#define ZEVTEST_KEEP_PARENT_FOLDER_ERROR {p.get(), a.get()}, -1, &e
#define ZEVTEST_KEEP_PARENT_FOLDER_DIR {p.get(), a.get()}, d, nullptr
#define ZEVTEST_KEEP_PARENT_FOLDER_DIR_ERROR {p.get(), a.get()}, d, &e
#define ZEVTEST_KEEP_FOLDER_FILE {a.get(), b.get()}, -1, nullptr
#define ZEVTEST_KEEP_FOLDER_FILE_ERROR {a.get(), b.get()}, -1, &e
#define ZEVTEST_KEEP_FOLDER_FILE_NEW {a.get(), b.get()}, f, nullptr
#define ZEVTEST_KEEP_FOLDER_FILE_NEW_ERROR {a.get(), b.get()}, f, &e
#define ZEVTEST_KEEP_FOLDER_FILE_DIR {a.get(), b.get()}, d, nullptr
#define ZEVTEST_KEEP_FOLDER_FILE_DIR_ERROR {a.get(), b.get()}, d, &e

#define ZEVTEST_ARGS_NONE
// The x here is the EventArgs parameter of the lambda in AllEvents, so these macros work only
// where that name is in scope.
#define ZEVTEST_ARGS_FLAG x.flag
#define ZEVTEST_ARGS_ERROR x.error
#define ZEVTEST_ARGS_FOLDER x.folder
#define ZEVTEST_ARGS_FOLDER_ERROR x.folder, x.error
#define ZEVTEST_ARGS_FOLDER_DIR x.folder, x.direction
#define ZEVTEST_ARGS_FOLDER_DIR_ERROR x.folder, x.direction, x.error
// The order must follow the parameter list of the same group; parent and folder could be swapped
// here without a compile error.
#define ZEVTEST_ARGS_PARENT_FOLDER x.parent, x.folder
#define ZEVTEST_ARGS_PARENT_FOLDER_ERROR x.parent, x.folder, x.error
#define ZEVTEST_ARGS_PARENT_FOLDER_DIR x.parent, x.folder, x.direction
#define ZEVTEST_ARGS_PARENT_FOLDER_DIR_ERROR x.parent, x.folder, x.direction, x.error
#define ZEVTEST_ARGS_FOLDER_FILE x.folder, x.file
#define ZEVTEST_ARGS_FOLDER_FILE_ERROR x.folder, x.file, x.error
#define ZEVTEST_ARGS_FOLDER_FILE_NEW x.folder, x.file, x.flag
#define ZEVTEST_ARGS_FOLDER_FILE_NEW_ERROR x.folder, x.file, x.flag, x.error
#define ZEVTEST_ARGS_FOLDER_FILE_DIR x.folder, x.file, x.direction
#define ZEVTEST_ARGS_FOLDER_FILE_DIR_ERROR x.folder, x.file, x.direction, x.error
// clang-format on

// A record pointer that nothing ever dereferences: the broadcaster hands
// records on without looking inside, so a distinct address is all a test
// needs (the record classes live in higher subsystems).
template <typename T>
boost::shared_ptr<T> Token() {
  // A real allocation, so that tokens alive at the same time have different addresses.
  boost::shared_ptr<int> anchor = boost::make_shared<int>(0);
  // Shares ownership with the anchor but points to it as a T. When the last pointer goes, the int
  // is deleted and not a T, so T may stay an incomplete type.
  return boost::shared_ptr<T>(anchor, reinterpret_cast<T*>(anchor.get()));
}

// The arguments a test raises an event with.
struct EventArgs {
  // Parent and folder are separate tokens, so that a test can tell which of the two arrived in
  // which place.
  FolderPtr parent = Token<ZEV::SynchronizedFolder>();
  FolderPtr folder = Token<ZEV::SynchronizedFolder>();
  FilePtr file = Token<ZEV::SynchronizedFile>();
  bool flag = true;
  Direction direction = ZEV::kRemoteToLocal;
  // Belongs to this object, and tests compare its address, so the EventArgs has to outlive the
  // comparison.
  std::runtime_error error{"the raiser's error"};
};

// What a listener received with one event.
struct Call {
  std::string listener;
  std::string event;
  // Plain addresses that keep nothing alive; they are there to be compared, not followed.
  std::vector<const void*> records;  // the record arguments, in order
  int value = -1;                    // the flag or direction; -1 when none
  // Points to the exception that the listener was given and does not own it. It may be compared
  // later, but read only while that exception still exists.
  const std::exception* error = nullptr;
};

// One row per event: its name, its signature in the broadcaster's log lines,
// and how to raise it.
struct EventRow {
  const char* name;
  std::string signature;
  // A plain function pointer is enough because the lambdas capture nothing. The target is the
  // interface, so a row can raise its event on a broadcaster or directly on a listener.
  void (*raise)(Listener& target, const EventArgs& x);
};

inline const std::vector<EventRow>& AllEvents() {
// For OnSynchronizationStart with FLAG this builds the signature ending in
// "::OnSynchronizationStart(bool)" and the call target.OnSynchronizationStart(x.flag). The group
// is only ever pasted, so it is not expanded even if a header defines a macro named ERROR. The
// cast to void avoids a warning in groups that take no arguments.
#define ZEVTEST_ROW(name, group)                                                        \
  EventRow{#name,                                                                       \
           std::string("virtual void ZEV::SynchronizationEventBroadcaster::") + #name + \
               ZEVTEST_TEXT_##group,                                                    \
           [](Listener& target, const EventArgs& x) {                                   \
             (void)x;                                                                   \
             target.name(ZEVTEST_ARGS_##group);                                         \
           }},
  // Built on the first call and kept until the program ends, so the returned reference and the
  // rows stay valid for all tests.
  static const std::vector<EventRow> rows{ZEVTEST_EVENTS(ZEVTEST_ROW)};
#undef ZEVTEST_ROW
  return rows;
}

// A journal that several listeners share, so a test sees the order in which
// they were called. Thread-safe.
class Journal {
 public:
  void Add(const Call& call) {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(call);
  }
  // Returns a copy made under the lock, so a test can walk through it while other threads go on
  // adding calls.
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
  }

 private:
  // Mutable because Calls is const and still has to lock.
  mutable std::mutex mMutex;
  std::vector<Call> mCalls;
};

// Records every event it receives in a journal and then does what the test
// asks of it: nothing, or throw.
class RecordingListener : public Listener {
 public:
  // Each value picks a different kind of exception, and so a different way for the broadcaster to
  // handle it.
  enum Failure { kNone, kApplication, kAbort, kStandard, kInteger };

  // Keeps a reference to the journal, which must therefore outlive the listener and any
  // broadcaster that may still call it.
  RecordingListener(std::string name, Journal& journal)
      : mName(std::move(name)), mJournal(journal) {}

  // Stays in force for every later event until it is set again. The field has no lock, so it is to
  // be set while no other thread raises events.
  void FailWith(Failure failure) { mFailure = failure; }
  int InitializeCount() const { return mInitializeCount; }
  ContextPtr LastContext() const { return mContext; }

  // Counts every call, including those with a null context, and keeps only the latest one. It
  // neither writes to the journal nor throws, so registrations do not show among the events.
  void Initialize(ContextPtr context) override {
    ++mInitializeCount;
    mContext = context;
  }

// Turns each entry into an override that passes its name and arguments to Record. The override
// keyword makes the compiler reject an entry whose name or parameters do not match the interface.
// It does not report an event missing from the list.
#define ZEVTEST_OVERRIDE(name, group) \
  void name(ZEVTEST_DECL_##group) override { Record(#name, ZEVTEST_KEEP_##group); }
  ZEVTEST_EVENTS(ZEVTEST_OVERRIDE)
#undef ZEVTEST_OVERRIDE

 private:
  void Record(const char* event, std::vector<const void*> records, int value,
              const std::exception* error);

  std::string mName;
  // A reference, so that several listeners can write to one journal and their calls appear in a
  // common order.
  Journal& mJournal;
  Failure mFailure = kNone;
  int mInitializeCount = 0;
  ContextPtr mContext;
};

inline void RecordingListener::Record(const char* event, std::vector<const void*> records,
                                      int value, const std::exception* error) {
  // Noted before anything is thrown, so a listener that fails still appears in the journal at its
  // place.
  mJournal.Add(Call{mName, event, std::move(records), value, error});
  switch (mFailure) {
    case kNone:
      return;
    case kApplication:
      // This text comes back in the log line after "ApplicationException: ", where tests look for
      // it.
      throw ZEV::ApplicationException("LISTENERFAILURE");
    case kAbort:
      // The one failure that the broadcaster passes on to its raiser; the others end in the log.
      throw ZEV::OperationAbortedException();
    case kStandard:
      throw std::runtime_error("listener failure");
    case kInteger:
      // An int does not derive from std::exception, so only a catch-all handler can take it.
      throw 42;
  }
}

}  // namespace ZEVTest
