#pragma once

#include <string>

namespace ZEV {

class ISyncClientTest;

// A command of the agent's script interface, run on the main thread. Its answer is a number
// as text ("true" where the answer is a yes); a test command only hands its request to the
// test service, whose outcome goes to the request's result file.
class ScriptCommand {
 public:
  struct Arguments {
    unsigned requestId = 0;
    bool flag = false;  // abortSync, forceFullSync or forceKillSync, by command
  };

  explicit ScriptCommand(Arguments arguments) : evaluatedArguments(arguments) {}
  virtual ~ScriptCommand() = default;

  virtual std::string performDefaultImplementation() = 0;

 protected:
  Arguments evaluatedArguments;
};

// Starts a pass unless one runs: 2 when one was running, else 0.
class ScriptSync : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::string performDefaultImplementation() override;
};

// "true" while a pass runs, else 0.
class ScriptIsSyncing : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::string performDefaultImplementation() override;
};

// The test commands: 0 once handed on, -1 without an application manager (shut-down: 0).
class ScriptTestCommand : public ScriptCommand {
 public:
  using ScriptCommand::ScriptCommand;
  std::string performDefaultImplementation() override;

 protected:
  virtual const wchar_t* Name() const = 0;
  virtual void Request(ISyncClientTest& service, unsigned requestId, bool flag) = 0;
  virtual const char* AnswerWithoutManager() const { return "-1"; }
};

#define ZEV_SCRIPT_TEST_COMMAND(ClassName)                                         \
  class ClassName : public ScriptTestCommand {                                     \
   public:                                                                         \
    using ScriptTestCommand::ScriptTestCommand;                                    \
                                                                                   \
   protected:                                                                      \
    const wchar_t* Name() const override { return L"" #ClassName; }                \
    void Request(ISyncClientTest& service, unsigned requestId, bool flag) override; \
  };

ZEV_SCRIPT_TEST_COMMAND(ScriptTestPauseSync)
ZEV_SCRIPT_TEST_COMMAND(ScriptTestEnableSync)
ZEV_SCRIPT_TEST_COMMAND(ScriptTestIsSyncPaused)
ZEV_SCRIPT_TEST_COMMAND(ScriptTestSyncNotify)
ZEV_SCRIPT_TEST_COMMAND(ScriptTestSyncNow)

class ScriptTestShutdown : public ScriptTestCommand {
 public:
  using ScriptTestCommand::ScriptTestCommand;

 protected:
  const wchar_t* Name() const override { return L"ScriptTestShutdown"; }
  void Request(ISyncClientTest& service, unsigned requestId, bool flag) override;
  const char* AnswerWithoutManager() const override { return "0"; }
};

#undef ZEV_SCRIPT_TEST_COMMAND

}  // namespace ZEV
