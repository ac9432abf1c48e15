#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace ZEVE2E {

// Who makes a step: one of the two installations, or another program of the same user working on
// the service directly.
enum class Actor { kA, kB, kServer };

enum class StepKind {
  kWrite,         // create `path` or give it new content (`size` bytes of content `content`)
  kTruncate,      // an existing file becomes empty
  kMakeFolder,    // `path` (and any missing parent)
  kDelete,        // a file or a folder with everything below it
  kRename,        // `path` becomes `to`, in the same folder
  kMove,          // `path` goes to `to`, in another folder, keeping its name
  kFileToFolder,  // the file `path` is deleted and a folder of that name made in its place
  kFolderToFile,  // the folder `path` is deleted with its content and a file made in its place
  kDeselect,      // the client stops synchronising the folder `path`
  kReselect,      // ... and takes it back
  kPass,          // one pass of the client, with `fault` striking; `kill` ends it with SIGKILL;
                  // the user may write to a file meanwhile
};

// A server fault that strikes during a pass.
enum class Fault {
  kNone,
  kDrop,          // the answer to requests below `faultPath` is cut off after `faultArg` bytes
  kStatus500,     // `faultArg` requests below `faultPath` answered 500
  kStatus502,     // ... 502
  kExpiredToken,  // every token expires before the pass (`faultArg` 0) or while it is under way
  kTransferDead,  // the transfer host reports the upload batch dead
  kClockSkew,     // the server's clock is `faultArg` seconds off
};

struct Step {
  Actor actor = Actor::kA;
  StepKind kind = StepKind::kPass;
  std::string path;
  std::string to;
  std::uint64_t content = 0;  // which content (its bytes follow from the seed and this)
  std::uint64_t size = 0;
  Fault fault = Fault::kNone;
  std::string faultPath;
  std::int64_t faultArg = 0;
  bool kill = false;
  std::string killPath;  // the pass is killed while the server holds a request below this
  // The client's user writes content `content` (`size` bytes) to the file `path` while the server
  // holds a request below `editAt` (empty: no write during the pass) made with `editMethod`
  // (empty: any method).
  std::string editAt;
  std::string editMethod;
};

// A history: the steps in order. The seed makes the contents; the same seed and steps replay
// the same run.
struct History {
  std::uint64_t seed = 0;
  std::vector<Step> steps;
};

const char* ActorName(Actor actor);
const char* FaultName(Fault fault);
std::ostream& operator<<(std::ostream& out, const Step& step);
// One numbered line per step.
std::string Describe(const History& history);

// The bytes of a content: unique per (seed, content) unless empty.
std::string ContentBytes(std::uint64_t seed, std::uint64_t content, std::uint64_t size);

}  // namespace ZEVE2E
