#pragma once

// What the folder operation tests share: a listener that records the folder
// events in the order they come, fault injection at an operation's test
// point, and builders for folder states and records.

#include <exception>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordTestSupport.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEVTest {

using FolderPtr = boost::shared_ptr<ZEV::SynchronizedFolder>;

// One folder event as the listener received it.
struct FolderEvent {
  std::string name;
  FolderPtr parent;  // empty for events of the folder alone
  FolderPtr folder;
  int direction = -1;  // -1: the event carries none
  std::string error;   // Error events: the exception's class, e.g. "ZEV::ServerException"
  unsigned int serverCode = 0;
};

class RecordingFolderListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FolderEvent& event : events) {
      names.push_back(event.name);
    }
    return names;
  }

  std::vector<FolderEvent> events;
  // Called inside every Before event; may throw into the operation.
  std::function<void()> duringBefore;
  // Called inside every Error event.
  std::function<void()> duringError;

#define ZEVTEST_FOLDER_EVENTS(X)                                                                   \
  void Before##X(FolderPtr f, ZEV::ESynchronizationDirection d) override {                         \
    Add("Before" #X, nullptr, f, d, nullptr);                                                      \
    Before();                                                                                      \
  }                                                                                                \
  void After##X(FolderPtr f, ZEV::ESynchronizationDirection d) override {                          \
    Add("After" #X, nullptr, f, d, nullptr);                                                       \
  }                                                                                                \
  void X##Error(FolderPtr f, ZEV::ESynchronizationDirection d, const std::exception& e) override { \
    Add(#X "Error", nullptr, f, d, &e);                                                            \
  }
#define ZEVTEST_PAIR_EVENTS(X)                                                          \
  void Before##X(FolderPtr p, FolderPtr f, ZEV::ESynchronizationDirection d) override { \
    Add("Before" #X, p, f, d, nullptr);                                                 \
    Before();                                                                           \
  }                                                                                     \
  void After##X(FolderPtr p, FolderPtr f, ZEV::ESynchronizationDirection d) override {  \
    Add("After" #X, p, f, d, nullptr);                                                  \
  }                                                                                     \
  void X##Error(FolderPtr p, FolderPtr f, ZEV::ESynchronizationDirection d,             \
                const std::exception& e) override {                                     \
    Add(#X "Error", p, f, d, &e);                                                       \
  }
  ZEVTEST_FOLDER_EVENTS(SetSizeFolder)
  ZEVTEST_FOLDER_EVENTS(SetReadOnlyFolder)
  ZEVTEST_FOLDER_EVENTS(SetTypeFolder)
  ZEVTEST_FOLDER_EVENTS(SetShareFlagFolder)
  ZEVTEST_FOLDER_EVENTS(DeleteFolder)
  ZEVTEST_FOLDER_EVENTS(RemoveFolder)
  ZEVTEST_FOLDER_EVENTS(RenameFolder)
  ZEVTEST_FOLDER_EVENTS(SetLocalContentFolder)
  ZEVTEST_PAIR_EVENTS(CreateFolder)
  ZEVTEST_PAIR_EVENTS(PutFolder)
  ZEVTEST_PAIR_EVENTS(MoveFolder)
  ZEVTEST_PAIR_EVENTS(MoveFolderBack)
#undef ZEVTEST_FOLDER_EVENTS
#undef ZEVTEST_PAIR_EVENTS

  void BeforeCommitFolderSelected(FolderPtr f) override {
    Add("BeforeCommitFolderSelected", nullptr, f, -1, nullptr);
    Before();
  }
  void AfterCommitFolderSelected(FolderPtr f) override {
    Add("AfterCommitFolderSelected", nullptr, f, -1, nullptr);
  }
  void CommitFolderSelectedError(FolderPtr f, const std::exception& e) override {
    Add("CommitFolderSelectedError", nullptr, f, -1, &e);
  }
  void BeforeSetNewFolder(FolderPtr p, FolderPtr f) override {
    Add("BeforeSetNewFolder", p, f, -1, nullptr);
    Before();
  }
  void AfterSetNewFolder(FolderPtr p, FolderPtr f) override {
    Add("AfterSetNewFolder", p, f, -1, nullptr);
  }
  void SetNewFolderError(FolderPtr p, FolderPtr f, const std::exception& e) override {
    Add("SetNewFolderError", p, f, -1, &e);
  }

 private:
  void Add(const char* name, FolderPtr parent, FolderPtr folder, int direction,
           const std::exception* error) {
    FolderEvent event;
    event.name = name;
    event.parent = std::move(parent);
    event.folder = std::move(folder);
    event.direction = direction;
    if (error != nullptr) {
      event.error = ZEV::WideToUTF8(ZEV::TypeName(*error));
      if (const auto* server = dynamic_cast<const ZEV::ServerException*>(error)) {
        event.serverCode = server->GetTAPIErrorCode();
      }
    }
    events.push_back(event);
    if (error != nullptr && duringError) {
      duringError();
    }
  }
  void Before() {
    if (duringBefore) {
      duringBefore();
    }
  }
};

// Makes one test point throw the exception of `code` (see
// InjectedExceptions.h) on each of its next `count` calls, for the lifetime
// of this object. Make and drop it on the test's thread.
class InjectedFault {
 public:
  InjectedFault(const std::wstring& test, int code, int count = 1000) {
    Set(ZEV::GEN_TESTKEY, L"FolderOps");
    Set(L"FolderOps\\" + test + L"Exception", std::to_wstring(code));
    Set(L"FolderOps\\" + test + L"Count", std::to_wstring(count));
    Renew();
  }
  ~InjectedFault() {
    for (const std::wstring& key : keys_) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
    Renew();
  }
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;

 private:
  void Set(const std::wstring& key, const std::wstring& value) {
    ZEV::IPreferences::Instance()->SetSetting(key, value);
    keys_.push_back(key);
  }
  // The generator reads its settings once; the next Instance() makes a new one.
  static void Renew() {
    std::lock_guard<std::mutex> lock(ZEV::s_ExceptionGeneratorMutex);
    ZEV::s_ExceptionGenerator.reset();
  }
  std::vector<std::wstring> keys_;
};

inline ZEV::FolderInformation State(const std::wstring& id, const std::wstring& parent,
                                    const std::wstring& name) {
  return MakeFolder(id, parent, name);
}

// A record from its four states (null: missing).
inline FolderPtr Record(const ZEV::FolderInformation* localLast,
                        const ZEV::FolderInformation* localCurrent,
                        const ZEV::FolderInformation* serverLast,
                        const ZEV::FolderInformation* serverCurrent) {
  auto folder = boost::make_shared<ZEV::SynchronizedFolder>();
  folder->LocalCheckpoint.SetLastFolder(localLast);
  folder->LocalCheckpoint.SetCurrentFolder(localCurrent);
  folder->RemoteCheckpoint.SetLastFolder(serverLast);
  folder->RemoteCheckpoint.SetCurrentFolder(serverCurrent);
  return folder;
}

// One operation's call: the path (ending with the parent, or with the folder
// itself where the delete and selection phases call) and the record.
struct Scenario {
  ZEV::FolderPath path;
  FolderPtr folder;
};

// A row of a table over operations: the operation, its Before and Error
// events, its test point and how a fixture sets up a call that succeeds.
template <class Fixture, class Tag>
struct OperationRow {
  typedef bool (ZEV::FolderSynchronizationDelegate::*Operation)(ZEV::FolderPath&, FolderPtr);
  const char* name;
  Operation operation;
  const char* before;
  const char* error;
  const wchar_t* testPoint;
  std::function<Scenario(Fixture&, const Tag& tag)> setUp;
};

// The record's full dump, states and bits included, for "unchanged" checks.
inline std::string RecordDump(const FolderPtr& folder) {
  std::wostringstream text;
  text << folder;
  return ZEV::WideToUTF8(text.str());
}

}  // namespace ZEVTest
