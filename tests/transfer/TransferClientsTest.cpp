// ctest-label: component
// The upload and download clients against the reference server and its faults: resumed
// uploads and downloads, dead batches, servers that ignore a range, hostile file names.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/IProgressListener.h"
#include "localmodel/streams/ITransactionedFileOutputStream.h"
#include "localmodel/streams/LinuxLocalFileInputStream.h"
#include "localmodel/streams/LocalFileOutputStream.h"
#include "serverapi/CallFrameworkFixture.h"
#include "support/LogLines.h"
#include "support/RandomBytes.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"
#include "transfer/FTFDownloadCall.h"
#include "transfer/FTFUploadCall.h"
#include "transfer/FTFUploadStream.h"
#include "transfer/FTFUploader.h"
#include "transfer/ResumableUploadStream.h"
#include "transfer/TransferPause.h"
#include "transfer/WorkspaceTransferAPI.h"

namespace {

using ZEVRef::FaultInjector;
using ZEVTest::RandomBytes;

std::wstring Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::wostringstream out;
  for (unsigned int i = 0; i < length; ++i) {
    out << std::hex << (digest[i] >> 4) << (digest[i] & 15);
  }
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records the largest position reported; throws an abort once `abortAt` is passed.
class RecordingListener : public ZEV::IProgressListener {
 public:
  void OnProgress(std::uint64_t bytes) override {
    calls++;
    if (bytes > largest) {
      largest = bytes;
    }
    if (abortAt != 0 && bytes >= abortAt) {
      throw ZEV::OperationAbortedException();
    }
  }
  std::uint64_t largest = 0;
  std::uint64_t abortAt = 0;
  int calls = 0;
};

// A download target whose commit is a rename to the final path; the local hierarchy's own
// commit is covered by the local model's tests.
class RenamingDownloadStream : public ZEV::ITransactionedFileOutputStream {
 public:
  RenamingDownloadStream(std::string temp, std::string final)
      : temp_(std::move(temp)), final_(std::move(final)) {
    out_.reset(new ZEV::LocalFileOutputStream(ZEV::UTF8ToWide(temp_), true));
  }
  size_t Write(const void* data, size_t length) override { return out_->Write(data, length); }
  void Close() override {
    out_->Close();
    out_.reset();
    std::filesystem::rename(temp_, final_);
    committed = true;
  }
  void Abort() override {
    if (out_) {
      out_->Abort();
      out_.reset();
    }
  }
  void SetWriteOffset(std::uint64_t offset) override { out_->SetFilePos(offset); }
  std::uint64_t GetCurrentFileSize() override {
    std::error_code error;
    const auto size = std::filesystem::file_size(temp_, error);
    return error ? 0 : size;
  }
  void CloseForResume() override {
    if (out_) {
      out_->Close();
      out_.reset();
    }
  }
  std::wstring GetFinalFilePath() const override { return ZEV::UTF8ToWide(final_); }
  std::wstring GetTempFilePath() const override { return ZEV::UTF8ToWide(temp_); }
  bool committed = false;

 private:
  std::string temp_;
  std::string final_;
  boost::shared_ptr<ZEV::LocalFileOutputStream> out_;
};

class TransferClientsTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    ZEV::IPreferences::Instance()->SetSetting(ZEV::TransferPause::kWaitsKey, L"0,0");
    api_.reset(new ZEV::WorkspaceTransferAPI(session_));
    root_.SetFolderID(L"0");
  }
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::TransferPause::kWaitsKey);
    server_->Faults().Clear();
    CallFrameworkFixture::TearDown();
  }

  std::string Local(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.Sub(name);
    WriteFile(path, bytes);
    return path;
  }

  ZEV::FileInformation Upload(const std::wstring& name, const std::string& bytes,
                              ZEV::IProgressListener* listener = nullptr) {
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(Local("up.bin", bytes)));
    return api_->CreateNewFile(root_, name, L"", &in, bytes.size(), 0, 0, listener);
  }

  std::string Download(const ZEV::FileInformation& file, const std::string& tempPrefix = "",
                       RecordingListener* listener = nullptr) {
    const std::string temp = dir_.Sub("download.part");
    const std::string final = dir_.Sub("download.done");
    std::filesystem::remove(final);
    if (!tempPrefix.empty()) {
      WriteFile(temp, tempPrefix);
    }
    boost::shared_ptr<RenamingDownloadStream> stream(new RenamingDownloadStream(temp, final));
    api_->DownloadServerFile(file, stream, listener);
    EXPECT_TRUE(stream->committed);
    return ReadWholeFile(final);
  }

  ZEVTest::TempDir dir_;
  boost::shared_ptr<ZEV::WorkspaceTransferAPI> api_;
  ZEV::FolderInformation root_;
};

TEST(ResumableUploadStreamTest, EveryByteIsHashedOnceWhateverThePositioning) {
  ZEVTest::TempDir dir;
  const std::string bytes = RandomBytes(300, 1);
  const std::string path = dir.Sub("f.bin");
  WriteFile(path, bytes);
  struct Step {
    std::uint64_t readFirst;  // bytes read before positioning (0: position a fresh stream)
    std::uint64_t offset;
  };
  const Step steps[] = {{0, 100}, {100, 50}, {100, 200}, {300, 0}, {0, 0}, {10, 10}};
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.readFirst) + " then " + std::to_string(step.offset));
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
    RecordingListener listener;
    ZEV::ResumableUploadStream stream(&in);
    stream.SetProgressListener(&listener);
    std::string buffer(1000, '\0');
    size_t got = 0;
    if (step.readFirst > 0) {
      ASSERT_TRUE(stream.Read(&buffer[0], step.readFirst, got));
      ASSERT_EQ(step.readFirst, got);
    }
    stream.SetStartingOffset(step.offset);
    std::string rest;
    while (stream.Read(&buffer[0], 64, got) && got > 0) {
      rest.append(buffer, 0, got);
    }
    EXPECT_EQ(bytes.substr(step.offset), rest);
    EXPECT_EQ(Md5Hex(bytes), stream.GetHexEncodedHash());
    EXPECT_EQ(300u, listener.largest);
  }
}

TEST(ResumableUploadStreamTest, PositioningBeyondTheEndFails) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("ten.bin");
  WriteFile(path, std::string(10, 'x'));
  ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
  ZEV::ResumableUploadStream stream(&in);
  EXPECT_THROW(stream.SetStartingOffset(20), ZEV::IOException);
}

TEST(FTFUploadCallTest, BoundaryIsRandomAndFileNamesCannotBreakTheFraming) {
  const std::string a = ZEV::FTFUploadCall::CreateBoundary();
  const std::string b = ZEV::FTFUploadCall::CreateBoundary();
  EXPECT_NE(a, b);
  EXPECT_GE(a.size() - a.find_first_not_of('-'), 32u);  // 128 bits in hexadecimal
  const std::string escaped = ZEV::FTFUploadCall::EscapeFileName("a\"b\\c\r\nd%e.txt");
  EXPECT_EQ("a%22b%5Cc%0D%0Ad%25e.txt", escaped);
}

TEST(FTFDownloadCallTest, ContentRangeMustStartAtTheOffset) {
  struct Case {
    const wchar_t* header;
    std::uint64_t offset;
    bool ok;
  };
  const Case cases[] = {{L"bytes 100-199/200", 100, true},
                        {L"bytes 0-199/200", 100, false},
                        {L"bytes */200", 200, true},
                        {L"bytes */200", 100, false},
                        {L"", 100, false},
                        {L"bytes 1000-1999/2000", 100, false},
                        {L"items 100-199/200", 100, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.ok, ZEV::FTFDownloadCall::RangeStartsAt(c.header, c.offset)) << c.header;
  }
}

TEST_F(TransferClientsTest, UploadCutAfterHalfResumesFromTheReportedSizeWithTheWholeDigest) {
  const std::string bytes = RandomBytes(600 * 1024, 2);
  const std::string path = Local("cut.bin", bytes);
  const auto params = api_->StartFTFUpload(L"0", L"cut.bin", bytes.size());
  server_->Faults().Add(FaultInjector::Rule::Drop("/xmlupload/", bytes.size() / 2, 1, "POST"));
  {
    // The host answers a cut upload with a server error, which ends this transfer at once;
    // the transfer strategy keeps the job and resumes it.
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
    EXPECT_THROW(api_->FTFUploadData(*params, L"cut.bin", &in, bytes.size(), nullptr, false),
                 ZEV::ServerException);
  }
  const auto status =
      session_->GetCallManager()
          ->CreateCall(ZEV::ServerCallManager::kAbsoluteURLBodyArguments,
                       ZEV::ServerCallManager::kGET, ZEV::FTFUploader::StatusURL(params->UploadURL),
                       L"", nullptr, nullptr)
          ->ExecuteSynchronousCall();
  EXPECT_EQ(L"resumable", status->get<std::wstring>(L"zev-response.interface.status"));
  EXPECT_EQ(std::to_wstring(bytes.size() / 2),
            status->get<std::wstring>(L"zev-response.interface.current-size"));

  RecordingListener listener;
  ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
  const auto result = api_->FTFUploadData(*params, L"cut.bin", &in, bytes.size(), &listener, true);
  EXPECT_EQ(Md5Hex(bytes), result->MD5);
  EXPECT_EQ(bytes.size(), listener.largest);
  // The host refuses a body longer than the rest and an offset other than what it holds, so a
  // finalisation that passes its size and digest checks shows the resume was exact.
  const ZEV::FileInformation file = api_->FinalizeCreateServerFile(
      root_, L"cut.bin", L"", bytes.size(), 0, 0, result->MD5, result->BatchID);
  EXPECT_EQ(bytes, Download(file));
}

TEST_F(TransferClientsTest, DeadBatchHoldingTheWholeFileCountsAsCompleteWithItsDigest) {
  const std::string bytes = RandomBytes(100 * 1024, 3);
  const auto params = api_->StartFTFUpload(L"0", L"dead-full.bin", bytes.size());
  {
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(Local("a.bin", bytes)));
    api_->FTFUploadData(*params, L"dead-full.bin", &in, bytes.size(), nullptr, false);
  }
  server_->Faults().Add(
      FaultInjector::Rule::Counted(FaultInjector::Kind::kTransferDead, "/status/", 1, "GET"));
  ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(Local("a.bin", bytes)));
  const auto result =
      api_->FTFUploadData(*params, L"dead-full.bin", &in, bytes.size(), nullptr, true);
  EXPECT_EQ(Md5Hex(bytes), result->MD5);
  const ZEV::FileInformation file = api_->FinalizeCreateServerFile(
      root_, L"dead-full.bin", L"", bytes.size(), 0, 0, result->MD5, result->BatchID);
  EXPECT_EQ(bytes, Download(file));
}

TEST_F(TransferClientsTest, AbortLeavesAResumableBatchAndADeadShortBatchTakesAFreshSlot) {
  const std::string bytes = RandomBytes(1024 * 1024, 4);
  const std::string path = Local("b.bin", bytes);
  const auto params = api_->StartFTFUpload(L"0", L"short.bin", bytes.size());
  RecordingListener aborting;
  aborting.abortAt = bytes.size() / 2;
  {
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
    EXPECT_THROW(api_->FTFUploadData(*params, L"short.bin", &in, bytes.size(), &aborting, false),
                 ZEV::OperationAbortedException);
  }
  // The batch is dead while it holds a part only: the job cannot go on.
  server_->Faults().Add(
      FaultInjector::Rule::Counted(FaultInjector::Kind::kTransferDead, "/status/", 1, "GET"));
  {
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
    try {
      api_->FTFUploadData(*params, L"short.bin", &in, bytes.size(), nullptr, true);
      ADD_FAILURE() << "a short dead batch was taken as complete";
    } catch (const ZEV::FileTransferException& e) {
      EXPECT_EQ(ZEV::FileTransferException::ResumeInfoFunky, e.Code());
      EXPECT_FALSE(e.Resumable());
    }
  }
  // What the transfer strategy then does: a fresh slot and a fresh upload.
  const ZEV::FileInformation file = Upload(L"short.bin", bytes);
  EXPECT_EQ(bytes, Download(file));
}

TEST_F(TransferClientsTest, AbortedUploadResumesFromTheReportedSize) {
  const std::string bytes = RandomBytes(1024 * 1024, 5);
  const std::string path = Local("c.bin", bytes);
  const auto params = api_->StartFTFUpload(L"0", L"resume.bin", bytes.size());
  RecordingListener aborting;
  aborting.abortAt = bytes.size() / 2;
  {
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
    EXPECT_THROW(api_->FTFUploadData(*params, L"resume.bin", &in, bytes.size(), &aborting, false),
                 ZEV::OperationAbortedException);
  }
  // The host may not have reached the cut-off POST yet; a resume racing it is refused.
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server_->UploadPostsEnded() >= 1; }));
  ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
  const auto result = api_->FTFUploadData(*params, L"resume.bin", &in, bytes.size(), nullptr, true);
  EXPECT_EQ(Md5Hex(bytes), result->MD5);
  const ZEV::FileInformation file = api_->FinalizeCreateServerFile(
      root_, L"resume.bin", L"", bytes.size(), 0, 0, result->MD5, result->BatchID);
  EXPECT_EQ(bytes, Download(file));
}

TEST_F(TransferClientsTest, DownloadCutMidBodyResumesWithARange) {
  const std::string bytes = RandomBytes(700 * 1024, 6);
  const ZEV::FileInformation file = Upload(L"down.bin", bytes);
  server_->Faults().Add(FaultInjector::Rule::Drop("/files/", bytes.size() / 2, 1, "GET"));
  RecordingListener listener;
  EXPECT_EQ(bytes, Download(file, "", &listener));
  EXPECT_TRUE(server_->Faults().Describe().empty());
  // Progress counts per attempt: the last one asked for the rest only.
  EXPECT_LT(listener.largest, bytes.size());
}

TEST_F(TransferClientsTest, WholeFileAnswerToARangeRewritesFromTheStart) {
  const std::string bytes = RandomBytes(300 * 1024, 7);
  const ZEV::FileInformation file = Upload(L"norange.bin", bytes);
  server_->Faults().Add(
      FaultInjector::Rule::Counted(FaultInjector::Kind::kIgnoreRange, "/files/", 1, "GET"));
  // The temporary file holds bytes that differ from the content; a 200 replaces them.
  EXPECT_EQ(bytes, Download(file, std::string(1000, 'z')));
  EXPECT_TRUE(server_->Faults().Describe().empty());
}

TEST_F(TransferClientsTest, CompleteTemporaryFileIsCommittedWithoutARequest) {
  const std::string bytes = RandomBytes(5000, 8);
  const ZEV::FileInformation file = Upload(L"done.bin", bytes);
  server_->Faults().Add(FaultInjector::Rule::Status("/files/", 500, 100, "GET"));
  EXPECT_EQ(bytes, Download(file, bytes));
  EXPECT_EQ(1u, server_->Faults().Describe().size());
  server_->Faults().Clear();
}

TEST_F(TransferClientsTest, AbortedDownloadKeepsItsTemporaryFileForLater) {
  const std::string bytes = RandomBytes(800 * 1024, 9);
  const ZEV::FileInformation file = Upload(L"later.bin", bytes);
  const std::string temp = dir_.Sub("download.part");
  {
    boost::shared_ptr<RenamingDownloadStream> stream(
        new RenamingDownloadStream(temp, dir_.Sub("download.done")));
    RecordingListener aborting;
    aborting.abortAt = 256 * 1024;
    EXPECT_THROW(api_->DownloadServerFile(file, stream, &aborting), ZEV::OperationAbortedException);
  }
  const auto kept = std::filesystem::file_size(temp);
  EXPECT_GE(kept, 256u * 1024);
  EXPECT_LT(kept, bytes.size());
  RecordingListener listener;
  boost::shared_ptr<RenamingDownloadStream> stream(
      new RenamingDownloadStream(temp, dir_.Sub("download.done")));
  api_->DownloadServerFile(file, stream, &listener);
  EXPECT_EQ(bytes.size() - kept, listener.largest);
  EXPECT_EQ(bytes, ReadWholeFile(dir_.Sub("download.done")));
}

TEST_F(TransferClientsTest, FileNameWithAQuoteAndANewlineUploadsIntact) {
  const std::string bytes = RandomBytes(20000, 10);
  // The slot takes a name the service allows; the multipart part carries the hostile one.
  const auto params = api_->StartFTFUpload(L"0", L"quoted.txt", bytes.size());
  ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(Local("q.bin", bytes)));
  const auto result = api_->FTFUploadData(*params, L"a \"quoted\"\r\nname\\.txt", &in, bytes.size(),
                                          nullptr, false);
  EXPECT_EQ(Md5Hex(bytes), result->MD5);
  const ZEV::FileInformation file = api_->FinalizeCreateServerFile(
      root_, L"quoted.txt", L"", bytes.size(), 0, 0, result->MD5, result->BatchID);
  EXPECT_EQ(bytes, Download(file));
}

}  // namespace

namespace {

// The fault-injection code of a dropped connection.
constexpr int kConnectionDropped = 12029;

// Switches one fault-injection test on for its lifetime: every matching call throws the
// exception of `code` while `count` lasts, and `numBytes` (when not empty) is its byte count
// between breaks. The process-wide generator is made afresh to read it, and again without it.
class ArmedFault {
 public:
  ArmedFault(const std::wstring& test, int code, const std::wstring& numBytes = L"",
             const std::wstring& name = L"", int count = 1000000)
      : stem_(std::wstring(kGroup) + L"\\" + test) {
    const auto preferences = ZEV::IPreferences::Instance();
    preferences->SetSetting(ZEV::GEN_TESTKEY, kGroup);
    preferences->SetSetting(stem_ + L"Exception", std::to_wstring(code));
    preferences->SetSetting(stem_ + L"Count", std::to_wstring(count));
    preferences->SetSetting(stem_ + L"Name", name);
    preferences->SetSetting(stem_ + L"NumBytes", numBytes);
    ZEV::s_ExceptionGenerator.reset(new ZEV::ExceptionGenerator());
  }
  ~ArmedFault() {
    const auto preferences = ZEV::IPreferences::Instance();
    preferences->DeleteSetting(ZEV::GEN_TESTKEY);
    for (const wchar_t* key : {L"Exception", L"Count", L"Name", L"NumBytes"}) {
      preferences->DeleteSetting(stem_ + key);
    }
    ZEV::s_ExceptionGenerator.reset(new ZEV::ExceptionGenerator());
  }
  ArmedFault(const ArmedFault&) = delete;
  ArmedFault& operator=(const ArmedFault&) = delete;

 private:
  static constexpr const wchar_t* kGroup = L"TransferFaults";
  const std::wstring stem_;
};

// Notes how far each download attempt got: progress counts per attempt, so a report lower than
// the one before starts a new attempt.
class AttemptListener : public RecordingListener {
 public:
  void OnProgress(std::uint64_t bytes) override {
    RecordingListener::OnProgress(bytes);
    if (attempts.empty() || bytes < attempts.back()) {
      attempts.push_back(bytes);
    } else {
      attempts.back() = bytes;
    }
  }
  std::vector<std::uint64_t> attempts;
};

// The body of an upload read `chunk` bytes at a time, with "BreakUpload" set to `numBytes`: the
// file positions at which a read broke the body. A break strikes on the read that brings the
// bytes since the last break to the count, never on the read that completes the file.
TEST(FTFUploadStreamTest, BreakUploadStrikesEveryNumBytesButNeverOnTheFilesLastRead) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("f.bin");
  WriteFile(path, RandomBytes(3000, 11));
  struct Case {
    std::wstring numBytes;
    std::vector<std::uint64_t> breaks;
  };
  const Case cases[] = {{L"1000", {1200, 2400}},
                        {L"900", {900, 1800, 2700}},
                        {L"3000", {}},
                        {L"0", {}},
                        {L"many", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(ZEV::WideToUTF8(c.numBytes));
    ArmedFault fault(ZEV::GEN_BREAKUPLOAD, kConnectionDropped, c.numBytes);
    boost::shared_ptr<ZEV::IInputStream> file(
        new ZEV::LinuxLocalFileInputStream(ZEV::UTF8ToWide(path)));
    ZEV::FTFUploadStream body("head", file, 3000, "foot");
    // Every read of file bytes takes 300 of them, broken or not; the header and the footer
    // come in reads of their own.
    std::vector<std::uint64_t> breaks;
    std::string served;
    std::uint64_t fileReads = 0;
    char buffer[300];
    for (;;) {
      size_t got = 0;
      try {
        if (!body.Read(buffer, sizeof buffer, got)) {
          break;
        }
      } catch (const ZEV::InternetConnectionFailure&) {
        breaks.push_back(300 * ++fileReads);
        continue;
      }
      if (got == sizeof buffer) {
        ++fileReads;
      }
      served.append(buffer, got);
    }
    EXPECT_EQ(c.breaks, breaks);
    EXPECT_EQ(4 + 3000 - 300 * c.breaks.size() + 4, served.size());
    EXPECT_EQ("foot", served.substr(served.size() - 4));
  }
}

// With "Debug\LogUploadBufferRequests" every 51st read of file bytes logs the position reached.
TEST(FTFUploadStreamTest, BufferRequestLoggingNotesEvery51stFileRead) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("f.bin");
  WriteFile(path, RandomBytes(1100, 12));
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kLogUploadBufferRequests, on);
    ZEVTest::LogLines log;
    {
      boost::shared_ptr<ZEV::IInputStream> file(
          new ZEV::LinuxLocalFileInputStream(ZEV::UTF8ToWide(path)));
      ZEV::FTFUploadStream body("h", file, 1100, "f");
      char buffer[10];
      size_t got = 0;
      while (body.Read(buffer, sizeof buffer, got)) {
      }
    }
    std::vector<std::string> logged;
    for (const std::string& line : log.Containing("Offset = ")) {
      // The text up to the source tag that follows it.
      const std::string text = line.substr(line.find("Offset = "));
      logged.push_back(text.substr(0, text.find(' ', 9)));
    }
    const std::vector<std::string> expected =
        on ? std::vector<std::string>{"Offset = 510", "Offset = 1020"} : std::vector<std::string>{};
    EXPECT_EQ(expected, logged);
  }
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kLogUploadBufferRequests);
}

// "BreakUpload" cuts every request body of the upload; each attempt goes on from what the host
// holds, so the host ends up with a part of the file. Once the fault is off, the resumed upload
// sends the rest and the file arrives whole, with the digest of every byte.
TEST_F(TransferClientsTest, BreakUploadCutsTheBodyAndTheResumedUploadCompletesTheFile) {
  const std::string bytes = RandomBytes(3 << 20, 13);
  const std::string path = Local("broken.bin", bytes);
  const auto params = api_->StartFTFUpload(L"0", L"broken.bin", bytes.size());
  {
    // The last attempt ends with its cut, or with too many retries when the host was still
    // taking in a cut body as the attempt asked for its status.
    ArmedFault fault(ZEV::GEN_BREAKUPLOAD, kConnectionDropped, L"100000");
    ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
    EXPECT_ANY_THROW(
        api_->FTFUploadData(*params, L"broken.bin", &in, bytes.size(), nullptr, false));
  }
  std::uint64_t held = 0;
  const auto status = [&] {
    const auto answer =
        session_->GetCallManager()
            ->CreateCall(ZEV::ServerCallManager::kAbsoluteURLBodyArguments,
                         ZEV::ServerCallManager::kGET,
                         ZEV::FTFUploader::StatusURL(params->UploadURL), L"", nullptr, nullptr)
            ->ExecuteSynchronousCall();
    held = std::stoull(answer->get<std::wstring>(L"zev-response.interface.current-size"));
    return answer->get<std::wstring>(L"zev-response.interface.status");
  };
  ASSERT_TRUE(ZEVTest::WaitFor([&] {
    const std::wstring word = status();
    return word == L"resumable" || word == L"init";
  }));
  EXPECT_LT(held, bytes.size()) << "the host holds a part only";

  ZEV::LinuxLocalFileInputStream in(ZEV::UTF8ToWide(path));
  const auto result = api_->FTFUploadData(*params, L"broken.bin", &in, bytes.size(), nullptr, true);
  EXPECT_EQ(Md5Hex(bytes), result->MD5);
  const ZEV::FileInformation file = api_->FinalizeCreateServerFile(
      root_, L"broken.bin", L"", bytes.size(), 0, 0, result->MD5, result->BatchID);
  EXPECT_EQ(bytes, Download(file));
}

// "BreakUploadFile" fails the upload of the file it names before anything is sent; other files
// and the next upload of the same file go up.
TEST_F(TransferClientsTest, BreakUploadFileFailsTheNamedFileBeforeAnythingIsSent) {
  ArmedFault fault(ZEV::GEN_BREAKUPLOADFILE, kConnectionDropped, L"", L"named.bin", 1);
  const ZEV::FileInformation other = Upload(L"other.bin", "another file");
  ASSERT_TRUE(ZEVTest::WaitFor([&] { return server_->UploadPostsEnded() == 1; }));
  EXPECT_THROW(Upload(L"named.bin", "the named file"), ZEV::InternetConnectionFailure);
  EXPECT_EQ(1u, server_->UploadPostsEnded()) << "no byte of the named file was sent";
  const ZEV::FileInformation named = Upload(L"named.bin", "the named file");
  EXPECT_EQ("the named file", Download(named));
  EXPECT_EQ("another file", Download(other));
}

// "BreakDownload" breaks the connection once the count of bytes has arrived since the last
// break; each attempt asks for the rest from where the temporary file ends, and the file is
// committed byte-exact on the third.
TEST_F(TransferClientsTest, BreakDownloadCutsEveryNumBytesAndEachAttemptGoesOnFromThere) {
  const std::string bytes = RandomBytes(300 * 1024, 14);
  const ZEV::FileInformation file = Upload(L"cut-down.bin", bytes);
  ArmedFault fault(ZEV::GEN_BREAKDOWNLOAD, kConnectionDropped, L"100000");
  AttemptListener listener;
  EXPECT_EQ(bytes, Download(file, "", &listener));
  ASSERT_EQ(3u, listener.attempts.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GE(listener.attempts[i], 100000u) << i;
    EXPECT_LT(listener.attempts[i], 100000u + 8192) << i;
  }
  EXPECT_EQ(bytes.size(), listener.attempts[0] + listener.attempts[1] + listener.attempts[2]);
}

// "BreakDownloadFile" fails an attempt before its request: a single failure costs one attempt,
// three fail the download, which keeps nothing it could commit.
TEST_F(TransferClientsTest, BreakDownloadFileFailsAttemptsBeforeTheirRequest) {
  const std::string bytes = RandomBytes(50 * 1024, 15);
  const ZEV::FileInformation file = Upload(L"fail-down.bin", bytes);
  {
    ArmedFault once(ZEV::GEN_BREAKDOWNLOADFILE, kConnectionDropped, L"", L"", 1);
    AttemptListener listener;
    EXPECT_EQ(bytes, Download(file, "", &listener));
    EXPECT_EQ(std::vector<std::uint64_t>{bytes.size()}, listener.attempts);
  }
  ArmedFault always(ZEV::GEN_BREAKDOWNLOADFILE, kConnectionDropped);
  boost::shared_ptr<RenamingDownloadStream> stream(
      new RenamingDownloadStream(dir_.Sub("never.part"), dir_.Sub("never.done")));
  AttemptListener listener;
  EXPECT_THROW(api_->DownloadServerFile(file, stream, &listener), ZEV::InternetConnectionFailure);
  EXPECT_TRUE(listener.attempts.empty()) << "no request was made";
  EXPECT_FALSE(stream->committed);
}

// "InduceZeroByteDownload" leaves the body unread: the commit sees only what the temporary file
// held before (the local model's size check then refuses a short file).
TEST_F(TransferClientsTest, ZeroByteDownloadLeavesTheBodyUnread) {
  const std::string bytes = RandomBytes(20 * 1024, 16);
  const ZEV::FileInformation file = Upload(L"zero.bin", bytes);
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kInduceZeroByteDownload, true);
  EXPECT_EQ("", Download(file));
  EXPECT_EQ("held", Download(file, "held"));
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kInduceZeroByteDownload);
  EXPECT_EQ(bytes, Download(file));
}

}  // namespace
