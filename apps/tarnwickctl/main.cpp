// tarnwickctl: asks the running agent of this user over its socket and prints the answer.
//
//   tarnwickctl workspace-path     the workspace folder
//   tarnwickctl status <path>      in-workspace flag, folder, owner and share codes of an item
//   tarnwickctl reopen             as if the agent were started again
//   tarnwickctl quit               ends the agent
//   tarnwickctl sync               starts a pass: 0, or 2 when one was running
//   tarnwickctl is-syncing         true while a pass runs, else 0
//   tarnwickctl test pause|enable|is-paused|notify|sync-now|shutdown [--request-id N]
//               [--abort-sync|--force-full-sync|--force-kill-sync] [--wait SECONDS]
//                                  hands a test request (request 0 unless given) to the
//                                  agent; with --wait, prints the request's result when it
//                                  is written
//
// Exit status: 0 for an "ok" answer (with --wait: the result passed), 1 for an "error"
// answer (with --wait: the result failed), 2 for bad use, 3 when --wait ran out, 4 when no
// agent answered.

#include <QByteArray>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "agent/AgentRuntimeFolder.h"
#include "agent/AgentSocketClient.h"
#include "agent/FileManagerRequest.h"
#include "agent/testhooks/SyncApplicationTest.h"
#include "foundation/DecimalText.h"
#include "foundation/FileSystemTemp.h"
#include "foundation/TextUtils.h"

namespace {

constexpr std::chrono::seconds kLimit(10);

int Usage() {
  std::cerr << "usage: tarnwickctl workspace-path | status <path> | reopen | quit | sync |\n"
               "                  is-syncing |\n"
               "                  test pause|enable|is-paused|notify|sync-now|shutdown\n"
               "                       [--request-id N] [--abort-sync|--force-full-sync|\n"
               "                       --force-kill-sync] [--wait SECONDS]"
            << std::endl;
  return 2;
}

struct Command {
  std::string line;
  std::optional<unsigned> requestId;  // a test request
  std::optional<long long> waitSeconds;
};

struct TestVerb {
  const char* verb;
  const char* flag;  // the one flag the command takes; nullptr: none
};

const std::map<std::string, TestVerb>& TestVerbs() {
  static const std::map<std::string, TestVerb> verbs = {
      {"pause", {"test-pause", "--abort-sync"}},
      {"enable", {"test-enable", "--force-full-sync"}},
      {"is-paused", {"test-is-paused", nullptr}},
      {"notify", {"test-notify", "--force-full-sync"}},
      {"sync-now", {"test-sync-now", "--force-full-sync"}},
      {"shutdown", {"test-shutdown", "--force-kill-sync"}},
  };
  return verbs;
}

std::optional<Command> TestCommand(int argc, char** argv) {
  const auto test = TestVerbs().find(argc > 2 ? argv[2] : "");
  if (test == TestVerbs().end()) {
    return std::nullopt;
  }
  Command command;
  bool flag = false;
  for (int i = 3; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--request-id" && i + 1 < argc) {
      unsigned long long id = 0;
      if (!ZEV::ParseDecimalUInt64(ZEV::UTF8ToWide(argv[++i]), id) || id > 0xFFFFFFFFull) {
        return std::nullopt;
      }
      command.requestId = static_cast<unsigned>(id);
    } else if (option == "--wait" && i + 1 < argc) {
      long long seconds = 0;
      if (!ZEV::ParseDecimalInt64(ZEV::UTF8ToWide(argv[++i]), seconds) || seconds < 0) {
        return std::nullopt;
      }
      command.waitSeconds = seconds;
    } else if (test->second.flag != nullptr && option == test->second.flag) {
      flag = true;
    } else {
      return std::nullopt;
    }
  }
  command.line = test->second.verb;
  // Without them the agent takes request 0 and no flag; they are sent only when given.
  if (command.requestId || flag) {
    command.line += " " + std::to_string(command.requestId.value_or(0));
    if (flag) {
      command.line += " 1";
    }
  }
  command.requestId = command.requestId.value_or(0);
  return command;
}

// The request for the command line; nothing for bad use.
std::optional<Command> CommandFor(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 2 && (command == "workspace-path" || command == "reopen" || command == "quit" ||
                    command == "sync" || command == "is-syncing")) {
    return Command{command, std::nullopt, std::nullopt};
  }
  if (argc == 3 && command == "status") {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[2], error);
    if (error) {
      return std::nullopt;
    }
    return Command{
        "item-status " +
            ZEV::FileManagerRequest::Encode(path.lexically_normal().string()).toStdString(),
        std::nullopt, std::nullopt};
  }
  if (command == "test") {
    return TestCommand(argc, argv);
  }
  return std::nullopt;
}

std::string ResultFile(unsigned requestId) {
  return ZEV::WideToUTF8(ZEVFS::GetTempFolderspec()) + "/" +
         ZEV::WideToUTF8(ZEV::SyncApplicationTest::kRestResponseFolder) + "/" +
         ZEV::WideToUTF8(ZEV::SyncApplicationTest::kResultFileBasename) +
         std::to_string(requestId) + ZEV::WideToUTF8(ZEV::SyncApplicationTest::kResultFileExtension);
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

std::string ReadFrom(const std::string& path, std::uintmax_t offset) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Waits for the report the agent appends to the result file after `offset`; its exit status.
int WaitForResult(const std::string& path, std::uintmax_t offset, long long seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::uintmax_t seen = offset;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uintmax_t size = SizeOf(path);
    // A report is one small append: written once its size holds still for one look.
    if (size > offset && size == seen) {
      const std::string report = ReadFrom(path, offset);
      if (report.find('\n') != std::string::npos) {
        std::cout << report << std::endl;
        return report.rfind("pass\n", 0) == 0 ? 0 : 1;
      }
    }
    seen = size;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::cerr << "tarnwickctl: no result within " << seconds << " s" << std::endl;
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::optional<Command> command = CommandFor(argc, argv);
  if (!command) {
    return Usage();
  }
  std::string socketPath;
  try {
    socketPath = ZEV::AgentRuntimeFolder::SocketPath();
  } catch (const std::exception& e) {
    std::cerr << "tarnwickctl: " << e.what() << std::endl;
    return 4;
  }
  std::string resultFile;
  std::uintmax_t resultOffset = 0;
  if (command->requestId && command->waitSeconds) {
    resultFile = ResultFile(*command->requestId);
    resultOffset = SizeOf(resultFile);
  }
  const std::optional<std::string> answer =
      ZEV::AgentSocketClient::Ask(socketPath, command->line, kLimit);
  if (!answer) {
    std::cerr << "tarnwickctl: no agent answered" << std::endl;
    return 4;
  }
  if (answer->rfind("ok", 0) != 0) {
    std::cerr << "tarnwickctl: " << *answer << std::endl;
    return 1;
  }
  const std::string values = answer->size() > 3 ? answer->substr(3) : std::string();
  if (!resultFile.empty()) {
    return WaitForResult(resultFile, resultOffset, *command->waitSeconds);
  }
  if (!values.empty()) {
    std::cout << QByteArray::fromPercentEncoding(QByteArray::fromStdString(values)).toStdString()
              << std::endl;
  }
  return 0;
}
