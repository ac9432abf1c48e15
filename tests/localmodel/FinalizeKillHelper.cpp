// The child process of the finalisation kill test: finalises downloads over
// the test's files, one generation after the other, until it is killed.
//
// Usage: FinalizeKillHelper <workspace root> <lwv.db> <syncid.db> [rounds]
// Prints "ready" on stdout once its hierarchy is set up; with `rounds` it
// exits 0 after that many rounds over the files. Exits 2 with the reason on
// stderr when a file holds no complete generation or a step fails.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/TextUtils.h"
#include "localdb/records/FileInformation.h"
#include "localmodel/FinalizeKillContent.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"

namespace {

using ZEV::FileInformation;
using namespace ZEVTest::FinalizeKill;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Fail(const std::string& reason) {
  std::fprintf(stderr, "FinalizeKillHelper: %s\n", reason.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    return Fail("usage: FinalizeKillHelper <root> <lwv.db> <syncid.db> [rounds]");
  }
  const std::string root = argv[1];
  const long rounds = argc == 5 ? std::atol(argv[4]) : -1;
  try {
    ZEV::LocalFileHierarchy hierarchy(ZEV::UTF8ToWide(root), ZEV::UTF8ToWide(argv[2]),
                                      ZEV::UTF8ToWide(argv[3]), L"", true);
    const std::wstring rootID = hierarchy.GetTopLevelFolder().GetFolderID();
    // Read from the disk: a killed predecessor may have left the records
    // behind the files.
    std::vector<FileInformation> records;
    for (int file = 0; file < kFileCount; ++file) {
      records.push_back(hierarchy.ReconcileFileInformationForPath(
          ZEV::UTF8ToWide(root + "/" + FileName(file)), rootID, true));
    }
    std::printf("ready\n");
    std::fflush(stdout);

    for (long round = 0; rounds < 0 || round < rounds; ++round) {
      for (int file = 0; file < kFileCount; ++file) {
        const std::string path = root + "/" + FileName(file);
        const long generation = GenerationOf(file, ReadAll(path));
        if (generation < 0) {
          return Fail(path + " holds no complete generation");
        }
        const std::string next = Content(file, generation + 1);
        FileInformation server;
        server.SetFileName(ZEV::UTF8ToWide(FileName(file)));
        server.SetFileSize(next.size());
        server.SetFileUnivID(L"univ-" + std::to_wstring(file));
        server.SetCreationTime(1500000000);
        server.SetLastModified(1600000000 + static_cast<ZEV_TIMESTAMP>(generation) + 1);
        auto stream = hierarchy.CreateOutputStream(server, &records[file], nullptr, L"");
        for (size_t offset = 0; offset < next.size(); offset += 8192) {
          stream->Write(next.data() + offset, std::min<size_t>(8192, next.size() - offset));
        }
        stream->Close();
        records[file] = hierarchy.GetFileInformationForPath(ZEV::UTF8ToWide(path));
      }
    }
  } catch (const std::exception& e) {
    return Fail(std::string("exception ") + e.what());
  }
  return 0;
}
