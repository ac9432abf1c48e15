// tarnwickctl: asks the running agent of this user over its socket and prints the answer.
//
//   tarnwickctl workspace-path     the workspace folder
//   tarnwickctl status <path>      in-workspace flag, folder, owner and share codes of an item
//   tarnwickctl reopen             as if the agent were started again
//   tarnwickctl quit               ends the agent
//
// Exit status: 0 for an "ok" answer, 1 for an "error" answer, 2 for bad use or no agent.

#include <QByteArray>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "agent/AgentRuntimeFolder.h"
#include "agent/FileManagerRequest.h"
#include "agent/AgentSocketClient.h"

namespace {

constexpr std::chrono::seconds kLimit(10);

int Usage() {
  std::cerr << "usage: tarnwickctl workspace-path | status <path> | reopen | quit" << std::endl;
  return 2;
}

// The request line for the command; nothing for bad use.
std::optional<std::string> RequestFor(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 2 && (command == "workspace-path" || command == "reopen" || command == "quit")) {
    return command;
  }
  if (argc == 3 && command == "status") {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(argv[2], error);
    if (error) {
      return std::nullopt;
    }
    return "item-status " + ZEV::FileManagerRequest::Encode(path.lexically_normal().string())
                                .toStdString();
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::optional<std::string> request = RequestFor(argc, argv);
  if (!request) {
    return Usage();
  }
  std::string socketPath;
  try {
    socketPath = ZEV::AgentRuntimeFolder::SocketPath();
  } catch (const std::exception& e) {
    std::cerr << "tarnwickctl: " << e.what() << std::endl;
    return 2;
  }
  const std::optional<std::string> answer = ZEV::AgentSocketClient::Ask(socketPath, *request, kLimit);
  if (!answer) {
    std::cerr << "tarnwickctl: no agent answered" << std::endl;
    return 2;
  }
  if (answer->rfind("ok", 0) == 0) {
    const std::string values = answer->size() > 3 ? answer->substr(3) : std::string();
    if (!values.empty()) {
      std::cout << QByteArray::fromPercentEncoding(QByteArray::fromStdString(values)).toStdString()
                << std::endl;
    }
    return 0;
  }
  std::cerr << "tarnwickctl: " << *answer << std::endl;
  return 1;
}
