/*
 * Fills the place of a file hierarchy with a class whose overrides all end in Fail, which throws
 * MethodNotSupportedException. An object of it can be created and passed around, but a test that
 * reaches the server side stops with an exception instead of going on with an invented result.
 */
#pragma once

#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "localmodel/hierarchy/IFileHierarchy.h"

namespace ZEVTest {

// Stands in for the server mirror, which is not built yet: the delegates only
// hold it in these tests, and every call fails loudly.
class UnbuiltServerHierarchy : public ZEV::IFileHierarchy {
 public:
  using FolderInformation = ZEV::FolderInformation;
  using FileInformation = ZEV::FileInformation;

  // No return statement is needed here or in the other overrides that answer a value, because Fail
  // is declared noreturn.
  bool Update(ZEV::IAbortOperationCheck*, bool) override { Fail(); }
  FolderInformation GetTopLevelFolder() override { Fail(); }
  void GetSubfolders(const FolderInformation&, std::vector<FolderInformation>&) override { Fail(); }
  bool IsUniqueName(const FolderInformation&, const std::wstring&) override { Fail(); }
  bool IsValidName(const std::wstring&) override { Fail(); }
  std::wstring SanitizeName(const std::wstring&) override { Fail(); }
  FolderInformation CreateFolder(const FolderInformation&, const std::wstring&) override { Fail(); }
  // Methods without a result throw as well, so a deletion cannot pass unnoticed.
  void DeleteFolder(const FolderInformation&) override { Fail(); }
  FolderInformation RenameFolder(const FolderInformation&, const std::wstring&) override { Fail(); }
  FolderInformation MoveFolder(const FolderInformation&, const FolderInformation&) override {
    Fail();
  }
  void GetFiles(const FolderInformation&, std::vector<FileInformation>&) override { Fail(); }
  FileInformation UpdateFile(const FileInformation&, ZEV::IInputStream*, unsigned long long,
                             ZEV::IProgressListener*) override {
    Fail();
  }
  FileInformation CreateNewFile(const FolderInformation&, const std::wstring&, const std::wstring&,
                                ZEV::IInputStream*, unsigned long long, ZEV_TIMESTAMP,
                                ZEV_TIMESTAMP, ZEV::IProgressListener*) override {
    Fail();
  }
  FileInformation Rename(const FileInformation&, const std::wstring&) override { Fail(); }
  FileInformation Move(const FileInformation&, const FolderInformation&) override { Fail(); }
  void Delete(const FileInformation&) override { Fail(); }
  FileInformation SetCapabilities(const FileInformation&, std::uint32_t) override { Fail(); }
  bool IsFileBusy(const FileInformation&) override { Fail(); }
  std::wstring GetFileMD5Hash(const FileInformation&) override { Fail(); }
  void AddFileChangeListener(ZEV::IFileHierarchyChangeListener*) override { Fail(); }
  void RemoveFileChangeListener(ZEV::IFileHierarchyChangeListener*) override { Fail(); }

 private:
  // The one place that decides how a call fails. A pure virtual method added to the interface
  // needs an override here that calls it, or the class becomes abstract and can no longer be
  // created.
  [[noreturn]] static void Fail() { throw ZEV::MethodNotSupportedException(); }
};

}  // namespace ZEVTest
