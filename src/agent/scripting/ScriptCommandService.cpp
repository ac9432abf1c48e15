/*
 * Turns the verb and text arguments of a request into a ScriptCommand, runs it and answers "ok "
 * with the command's result or "error " with a reason. One table maps verbs to factories, and both
 * Handles and Answer look there, so a new verb needs just one entry. Arguments are parsed before
 * the command is created, so a bad one means that nothing runs.
 */
#include "agent/scripting/ScriptCommandService.h"

#include <functional>
#include <map>
#include <memory>

#include "agent/FileManagerRequest.h"
#include "agent/scripting/ScriptCommand.h"
#include "foundation/DecimalText.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

using Factory = std::function<std::unique_ptr<ScriptCommand>(ScriptCommand::Arguments)>;

template <typename Command>
Factory Make() {
  return [](ScriptCommand::Arguments arguments) {
    return std::unique_ptr<ScriptCommand>(new Command(arguments));
  };
}

const std::map<std::string, Factory>& Commands() {
  static const std::map<std::string, Factory> commands = {
      {"sync", Make<ScriptSync>()},
      {"is-syncing", Make<ScriptIsSyncing>()},
      {"test-pause", Make<ScriptTestPauseSync>()},
      {"test-enable", Make<ScriptTestEnableSync>()},
      {"test-is-paused", Make<ScriptTestIsSyncPaused>()},
      {"test-notify", Make<ScriptTestSyncNotify>()},
      {"test-sync-now", Make<ScriptTestSyncNow>()},
      {"test-shutdown", Make<ScriptTestShutdown>()},
  };
  return commands;
}

bool RequestId(const std::string& text, unsigned& id) {
  unsigned long long value = 0;
  // Parsing into 64 bits first lets the range test refuse 4294967296, which the cast alone would
  // turn into 0. On failure id is left unchanged.
  if (!ParseDecimalUInt64(UTF8ToWide(text), value) || value > 0xFFFFFFFFull) {
    return false;
  }
  id = static_cast<unsigned>(value);
  return true;
}

bool Flag(const std::string& text, bool& flag) {
  if (text != "0" && text != "1") {
    return false;
  }
  flag = text == "1";
  return true;
}

}  // namespace

bool ScriptCommandService::Handles(const std::string& verb) { return Commands().count(verb) != 0; }

QByteArray ScriptCommandService::Answer(const FileManagerRequest& request) {
  const auto command = Commands().find(request.verb);
  if (command == Commands().end()) {
    return QByteArrayLiteral("error unknown-verb");
  }
  ScriptCommand::Arguments arguments;
  const auto& args = request.arguments;
  // A missing id stays 0 and a missing flag stays false. The size tests come first so that no
  // absent element is read. The test applies to each verb, even to "sync", which uses neither
  // value.
  if ((args.size() > 0 && !RequestId(args[0], arguments.requestId)) ||
      (args.size() > 1 && !Flag(args[1], arguments.flag))) {
    return QByteArrayLiteral("error bad-arguments");
  }
  try {
    return QByteArrayLiteral("ok ") +
           QByteArray::fromStdString(command->second(arguments)->performDefaultImplementation());
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kTestBed,
                 L"Script command " << UTF8ToWide(request.verb) << L" failed: "
                                    << UTF8ToWide(e.what()));
    return QByteArrayLiteral("error failed");
  }
}

}  // namespace ZEV
