/*
 * Turns steps into text for traces and failure reports, and makes the bytes of file contents.
 * Describe prints each step through the stream operator, which takes its words from the name
 * functions and its paths from Quoted. ContentBytes stands apart: it derives the bytes from the
 * seed, a content number and a size alone, so a step carries two numbers instead of data.
 */
#include "History.h"

#include <cstdio>
#include <random>
#include <sstream>

namespace ZEVE2E {

namespace {

// Non-ASCII bytes as \xNN, so that names differing only by Unicode normalisation read apart.
std::string Quoted(const std::string& path) {
  std::string out = "\"";
  // Unsigned, because a negative char would reach %02x sign-extended: the byte c3 would print as
  // ffffffc3 and be cut short by the buffer.
  for (const unsigned char c : path) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* KindName(StepKind kind) {
  switch (kind) {
    case StepKind::kWrite:
      return "write";
    case StepKind::kTruncate:
      return "truncate";
    case StepKind::kMakeFolder:
      return "mkdir";
    case StepKind::kDelete:
      return "delete";
    case StepKind::kRename:
      return "rename";
    case StepKind::kMove:
      return "move";
    case StepKind::kFileToFolder:
      return "file->folder";
    case StepKind::kFolderToFile:
      return "folder->file";
    case StepKind::kDeselect:
      return "deselect";
    case StepKind::kReselect:
      return "reselect";
    case StepKind::kPass:
      return "pass";
  }
  return "?";
}

}  // namespace

const char* ActorName(Actor actor) {
  switch (actor) {
    case Actor::kA:
      return "A";
    case Actor::kB:
      return "B";
    case Actor::kServer:
      return "server";
  }
  return "?";
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "none";
    case Fault::kDrop:
      return "drop";
    case Fault::kStatus500:
      return "500";
    case Fault::kStatus502:
      return "502";
    case Fault::kExpiredToken:
      return "expired-token";
    case Fault::kTransferDead:
      return "transfer-dead";
    case Fault::kClockSkew:
      return "clock-skew";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, const Step& step) {
  out << ActorName(step.actor) << ' ' << KindName(step.kind);
  if (step.kind == StepKind::kPass) {
    if (step.fault != Fault::kNone) {
      out << " fault=" << FaultName(step.fault) << ' ' << Quoted(step.faultPath) << ' '
          << step.faultArg;
    }
    if (step.kill) {
      out << " kill-at=" << Quoted(step.killPath);
    }
    if (!step.editAt.empty()) {
      out << " write-during " << Quoted(step.path) << " at "
          << (step.editMethod.empty() ? "" : step.editMethod + " ") << Quoted(step.editAt)
          << " content=" << step.content << " size=" << step.size;
    }
    // A pass ends here, since its path, content and size belong to the write made during it and
    // would read below as the target of the pass.
    return out;
  }
  out << ' ' << Quoted(step.path);
  if (!step.to.empty()) {
    out << " -> " << Quoted(step.to);
  }
  if (step.kind == StepKind::kWrite || step.kind == StepKind::kFolderToFile ||
      step.kind == StepKind::kFileToFolder) {
    out << " content=" << step.content << " size=" << step.size;
  }
  return out;
}

std::string Describe(const History& history) {
  std::ostringstream out;
  out << "seed " << history.seed << ", " << history.steps.size() << " steps\n";
  // Counted from 0, as the runner counts the steps it names in its reports.
  for (std::size_t i = 0; i < history.steps.size(); ++i) {
    out << "  " << i << ": " << history.steps[i] << '\n';
  }
  return out.str();
}

std::string ContentBytes(std::uint64_t seed, std::uint64_t content, std::uint64_t size) {
  if (size == 0) {
    return std::string();
  }
  std::string bytes = "content " + std::to_string(seed) + "-" + std::to_string(content) + "\n";
  // The standard fixes the output of this engine for a given seed, so a replay gets the same bytes
  // with any library. The sum may wrap, which is harmless for unsigned numbers.
  std::mt19937_64 random(seed * 1000003u + content);
  bytes.reserve(size);
  while (bytes.size() < size) {
    const std::uint64_t word = random();
    // Low byte first, whatever the byte order of the machine. For seed 5, content 7 and size 20,
    // the header takes 12 bytes and one word fills the other 8.
    for (int i = 0; i < 8 && bytes.size() < size; ++i) {
      bytes.push_back(static_cast<char>(word >> (8 * i)));
    }
  }
  // Unique only when at least as long as its header; the generator sees to that.
  bytes.resize(size);
  return bytes;
}

}  // namespace ZEVE2E
