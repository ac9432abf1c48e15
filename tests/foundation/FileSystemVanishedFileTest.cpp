// ctest-label: component
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "FileSystemTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemListing.h"
#include "foundation/FileSystemQueries.h"
#include "support/TempHome.h"

namespace {

using FSTest::W;
using FSTest::WriteFile;

// The clauses, in their order, with which the synchronisation's transfer
// handlers catch a failure; the name of the clause that takes it.
std::string TransferHandlerClause(const std::function<void()>& step, unsigned long& error) {
  // The first matching clause takes the exception, so the order of the clauses decides the answer.
  // Something thrown that does not derive from std::exception passes through to the caller.
  try {
    step();
    return "none";
  } catch (const ZEV::LocalFileAccessDeniedException&) {
    return "access denied";
  } catch (const ZEV::LocalFileIOException& e) {
    // Only this clause writes `error`; after any other outcome it keeps the caller's value. The
    // text of what() is added because derived exceptions such as FileNotFoundException land here
    // too.
    error = e.GetError();
    return std::string("local file: ") + e.what();
  } catch (const ZEV::FileTransferException&) {
    return "transfer";
  } catch (const ZEV::InternetConnectionFailure&) {
    return "connection";
  } catch (const ZEV::InsufficientStorageException&) {
    return "storage";
  } catch (const ZEV::AuthenticationFailedException&) {
    return "authentication";
  } catch (const ZEV::OperationAbortedException&) {
    return "aborted";
  } catch (const ZEV::ServerException&) {
    return "server";
  } catch (const std::exception&) {
    return "other";
  }
}

// One file operation to try on a vanished file. `listed` is the path built from the listed name,
// `elsewhere` an unused path in the same folder; steps without a destination ignore it.
struct Step {
  const char* label;
  std::function<void(const std::wstring& listed, const std::wstring& elsewhere)> run;
};

// A file listed in a pass and gone when the pass reads or moves it is a
// local failure of that file, which the handlers' local-file clause takes,
// and still tells itself apart by its name.
TEST(FileSystemVanishedFileTest, AFileRemovedAfterListingIsALocalFileFailure) {
  const std::vector<Step> steps = {
      {"file number",
       [](const std::wstring& p, const std::wstring&) { ZEVFS::Deprecated_GetFileObjectID(p); }},
      {"existence", [](const std::wstring& p, const std::wstring&) { ZEVFS::InsistFileExists(p); }},
      {"copy for upload", [](const std::wstring& p,
                             const std::wstring& to) { ZEVFS::CopyFilespec(p, to, false, false); }},
      {"move", [](const std::wstring& p,
                  const std::wstring& to) { ZEVFS::MoveFilespec(p, to, false, true); }},
      {"rename",
       [](const std::wstring& p, const std::wstring& to) { ZEVFS::RenameFilespec(p, to); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    // A fresh folder for each step keeps the listing at one entry, whatever an earlier step left
    // behind.
    ZEVTest::TempDir dir;
    WriteFile(dir.Sub("report.txt"), "contents");
    std::vector<ZEVFS::FileSystemObject> listed;
    ASSERT_TRUE(ZEVFS::GetFolderContents(W(dir.Path()), listed, ZEVFS::IteratorFlags::kDefault));
    // Fatal, because listed[0] is read below.
    ASSERT_EQ(1u, listed.size());

    // The order matters: the name must be in `listed` before the file goes, as when a file
    // vanishes in the middle of a pass.
    ASSERT_EQ(0, std::remove(dir.Sub("report.txt").c_str()));
    // Starts at zero, so the ENOENT expected below can only have come through the local-file
    // clause.
    unsigned long error = 0;
    EXPECT_EQ(
        "local file: FILENOTFOUNDEXCEPTION",
        TransferHandlerClause(
            [&] { step.run(W(dir.Sub(ZEV::WideToUTF8(listed[0].name))), W(dir.Sub("copy"))); },
            error));
    EXPECT_EQ(static_cast<unsigned long>(ENOENT), error);
  }
}

// Here a parent in the path is a regular file, so the error number is ENOTDIR, not ENOENT. The
// exception's name stays the same, and only the number tells the two cases apart.
TEST(FileSystemVanishedFileTest, AFolderReplacedByAFileIsAlsoALocalFileFailure) {
  ZEVTest::TempDir dir;
  WriteFile(dir.Sub("folder"), "now a file");
  unsigned long error = 0;
  EXPECT_EQ("local file: FILENOTFOUNDEXCEPTION", TransferHandlerClause(
                                                     [&] {
                                                       ZEVFS::CopyFilespec(
                                                           W(dir.Sub("folder/report.txt")),
                                                           W(dir.Sub("copy")), false, false);
                                                     },
                                                     error));
  EXPECT_EQ(static_cast<unsigned long>(ENOTDIR), error);
}

TEST(FileSystemVanishedFileTest, FileNotFoundKeepsItsNameInComparisonsAndLogLines) {
  const ZEV::FileNotFoundException missing;
  // Read through the base type, as a handler sees it: what() must still answer with the derived
  // class's name.
  const ZEV::LocalFileIOException& asLocal = missing;
  EXPECT_STREQ(ZEV::FILENOTFOUNDEXCEPTION, asLocal.what());
  EXPECT_STRNE(ZEV::LOCALFILEIOEXCEPTION, asLocal.what());
  // A default-constructed exception already carries ENOENT; nothing was passed in.
  EXPECT_EQ(static_cast<unsigned long>(ENOENT), missing.GetError());
  std::wostringstream text;
  text << missing;
  EXPECT_EQ(L"ApplicationException: FILENOTFOUNDEXCEPTION", text.str());
}

}  // namespace
