#pragma once

#include <QByteArray>
#include <string>

namespace ZEV {

struct FileManagerRequest;

// The script verbs of the agent's socket: "sync", "is-syncing" and the test verbs
// ("test-pause", "test-enable", "test-is-paused", "test-notify", "test-sync-now",
// "test-shutdown") with a request id (a decimal number of 32 bits) and, but for
// "test-is-paused", a flag "0" or "1". Anything else in those places is refused with
// "error bad-arguments", so a result file is only ever named after a number.
//
// Thread contract: main thread.
class ScriptCommandService {
 public:
  static bool Handles(const std::string& verb);
  static QByteArray Answer(const FileManagerRequest& request);
};

}  // namespace ZEV
