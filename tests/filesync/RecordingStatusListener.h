#pragma once

#include <exception>
#include <string>
#include <vector>

#include "events/IFileSynchronizationStatusListener.h"
#include "foundation/Exceptions.h"
#include "foundation/TextUtils.h"
#include "localmodel/records/SynchronizedFile.h"

namespace ZEVTest {

// A status listener that records the file events of the handlers as short
// texts: the event's name, its bool or direction in brackets and, for error
// events, the exception's type name after a colon, e.g.
// "UploadFileError(1):ForbiddenException".
class RecordingStatusListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  using Direction = ZEV::ESynchronizationDirection;

  void BeforeUploadFile(FolderPtr, FilePtr, bool flag) override { Add("BeforeUploadFile", flag); }
  void AfterUploadFile(FolderPtr, FilePtr, bool flag) override { Add("AfterUploadFile", flag); }
  void UploadFileError(FolderPtr, FilePtr, bool flag, const std::exception& e) override {
    Add("UploadFileError", flag, &e);
  }
  void BeforeDownloadFile(FolderPtr, FilePtr, bool flag) override {
    Add("BeforeDownloadFile", flag);
  }
  void AfterDownloadFile(FolderPtr, FilePtr, bool flag) override { Add("AfterDownloadFile", flag); }
  void DownloadFileError(FolderPtr, FilePtr, bool flag, const std::exception& e) override {
    Add("DownloadFileError", flag, &e);
  }
  void BeforeRedownloadFile(FolderPtr, FilePtr) override {
    events.push_back("BeforeRedownloadFile");
  }
  void AfterRedownloadFile(FolderPtr, FilePtr) override { events.push_back("AfterRedownloadFile"); }
  void RedownloadFileError(FolderPtr, FilePtr, bool flag, const std::exception& e) override {
    Add("RedownloadFileError", flag, &e);
  }
  void BeforeRenameFile(FolderPtr, FilePtr, Direction d) override { Add("BeforeRenameFile", d); }
  void AfterRenameFile(FolderPtr, FilePtr, Direction d) override { Add("AfterRenameFile", d); }
  void RenameFileError(FolderPtr, FilePtr, Direction d, const std::exception& e) override {
    Add("RenameFileError", d, &e);
  }
  void BeforeDeleteFile(FolderPtr, FilePtr, Direction d) override { Add("BeforeDeleteFile", d); }
  void AfterDeleteFile(FolderPtr, FilePtr, Direction d) override { Add("AfterDeleteFile", d); }
  void DeleteFileError(FolderPtr, FilePtr, Direction d, const std::exception& e) override {
    Add("DeleteFileError", d, &e);
  }
  void BeforeRemoveLocalFile(FolderPtr, FilePtr) override {
    events.push_back("BeforeRemoveLocalFile");
  }
  void AfterRemoveLocalFile(FolderPtr, FilePtr) override {
    events.push_back("AfterRemoveLocalFile");
  }
  void RemoveLocalFileError(FolderPtr, FilePtr, const std::exception& e) override {
    events.push_back("RemoveLocalFileError:" + ShortTypeName(e));
  }
  void BeforeSetCapabilitesFile(FolderPtr, FilePtr, Direction d) override {
    Add("BeforeSetCapabilitesFile", d);
  }
  void AfterSetCapabilitesFile(FolderPtr, FilePtr, Direction d) override {
    Add("AfterSetCapabilitesFile", d);
  }
  void SetCapabilitesFileError(FolderPtr, FilePtr, Direction d, const std::exception& e) override {
    Add("SetCapabilitesFileError", d, &e);
  }
  void OnFileCorrelated(FolderPtr, FilePtr, bool isNew) override { Add("OnFileCorrelated", isNew); }
  void BeforeMoveFile(FolderPtr, FilePtr, Direction d) override { Add("BeforeMoveFile", d); }
  void AfterMoveFile(FolderPtr, FilePtr, Direction d) override { Add("AfterMoveFile", d); }
  void MoveFileError(FolderPtr, FilePtr, Direction d, const std::exception& e) override {
    Add("MoveFileError", d, &e);
  }
  void BeforeMoveFileBack(FolderPtr, FilePtr, Direction d) override {
    Add("BeforeMoveFileBack", d);
  }
  void AfterMoveFileBack(FolderPtr, FilePtr, Direction d) override { Add("AfterMoveFileBack", d); }
  void MoveFileBackError(FolderPtr, FilePtr, Direction d, const std::exception& e) override {
    Add("MoveFileBackError", d, &e);
  }
  void BeforeLocalFileSetParent(FolderPtr, FilePtr) override {
    events.push_back("BeforeLocalFileSetParent");
  }
  void AfterLocalFileSetParent(FolderPtr, FilePtr) override {
    events.push_back("AfterLocalFileSetParent");
  }
  void LocalFileSetParentError(FolderPtr, FilePtr, const std::exception& e) override {
    events.push_back("LocalFileSetParentError:" + ShortTypeName(e));
  }
  void BeforeSetLocalContentFile(FolderPtr, FilePtr) override {
    events.push_back("BeforeSetLocalContentFile");
  }
  void AfterSetLocalContentFile(FolderPtr, FilePtr) override {
    events.push_back("AfterSetLocalContentFile");
  }
  void SetLocalContentFileError(FolderPtr, FilePtr, bool flag, const std::exception& e) override {
    Add("SetLocalContentFileError", flag, &e);
  }
  void BeforeSynchronizeFolderContents(FolderPtr) override {
    events.push_back("BeforeSynchronizeFolderContents");
  }
  void AfterSynchronizeFolderContents(FolderPtr) override {
    events.push_back("AfterSynchronizeFolderContents");
  }

  // The events other than the folder-content ones.
  std::vector<std::string> FileEvents() const {
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.find("SynchronizeFolderContents") == std::string::npos) {
        out.push_back(e);
      }
    }
    return out;
  }

  std::vector<std::string> events;

 private:
  void Add(const char* name, int value, const std::exception* e = nullptr) {
    std::string text = std::string(name) + "(" + std::to_string(value) + ")";
    if (e != nullptr) {
      text += ":" + ShortTypeName(*e);
    }
    events.push_back(text);
  }
  static std::string ShortTypeName(const std::exception& e) {
    const std::string type = ZEV::WideToUTF8(ZEV::TypeName(e));
    const size_t colons = type.rfind("::");
    return colons == std::string::npos ? type : type.substr(colons + 2);
  }
};

}  // namespace ZEVTest
