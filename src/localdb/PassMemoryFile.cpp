/*
 * Saves a payload for a later process and gives it back only if it still fits the databases. Save
 * collects the stamps, serialises them with the time and payload through Writer, adds kMagic in
 * front and a checksum behind, and renames the finished file into place. Load undoes this through
 * LoadFrom, which checks the frame, then the stamps, then the fields, and a file that fails is
 * removed. The clock conversions exist because a steady-clock time means nothing to a process
 * after a restart of the machine.
 */
#include "localdb/PassMemoryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "localdb/ITransactionalDatabase.h"

namespace ZEV {

namespace {

// Stands at the start of the file and is compared byte for byte, so changing this text makes
// LoadFrom reject files written before.
constexpr char kMagic[] = "tarnwick-pass-memory 1\n";

// Detects damage only. The constants are part of the file format: other values would make existing
// files fail the comparison in LoadFrom.
std::uint64_t Checksum(const char* data, size_t size) {
  std::uint64_t hash = 1469598103934665603ULL;
  for (size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

// Stops at the first null database or unreadable stamp, leaving stamps partly filled; callers use
// the list only on true.
bool ReadStamps(const std::vector<ITransactionalDatabase*>& databases,
                std::vector<std::string>& stamps) {
  stamps.clear();
  for (ITransactionalDatabase* database : databases) {
    std::string stamp;
    if (database == nullptr || !database->ReadChangeStamp(stamp)) {
      return false;
    }
    stamps.push_back(std::move(stamp));
  }
  return true;
}

}  // namespace

void PassMemoryFile::Writer::Number(std::uint64_t value) {
  // Lowest byte first, whatever the machine's byte order: 258 is written as 2, 1 and six zero
  // bytes.
  for (int i = 0; i < 8; ++i) {
    bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  }
}

void PassMemoryFile::Writer::Bytes(const std::string& value) {
  // The length prefix lets a value contain arbitrary bytes, zeros included; "ab" takes 10 bytes.
  Number(value.size());
  bytes_ += value;
}

void PassMemoryFile::Writer::Text(const std::wstring& value) { Bytes(WideToUTF8(value)); }

bool PassMemoryFile::Reader::Number(std::uint64_t& value) {
  // position_ never passes the end, so the subtraction cannot wrap around.
  if (failed_ || bytes_.size() - position_ < 8) {
    failed_ = true;
    return false;
  }
  value = 0;
  for (int i = 0; i < 8; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[position_ + i]))
             << (8 * i);
  }
  position_ += 8;
  return true;
}

bool PassMemoryFile::Reader::Bytes(std::string& value) {
  std::uint64_t size = 0;
  // Compares the size with what is left instead of adding it to position_, because a huge size
  // from a damaged file could overflow the sum.
  if (!Number(size) || bytes_.size() - position_ < size) {
    failed_ = true;
    return false;
  }
  value.assign(bytes_, position_, size);
  position_ += size;
  return true;
}

bool PassMemoryFile::Reader::Text(std::wstring& value) {
  std::string utf8;
  if (!Bytes(utf8) || !TryUTF8ToWide(utf8, value)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool PassMemoryFile::Save(const std::wstring& path,
                          const std::vector<ITransactionalDatabase*>& databases,
                          WallClock::time_point lastFull, const std::string& payload) {
  // The stamps are taken now, so the payload has to describe the databases as they stand at this
  // call.
  std::vector<std::string> stamps;
  if (path.empty() || !ReadStamps(databases, stamps)) {
    Remove(path);
    return false;
  }
  Writer writer;
  writer.Number(stamps.size());
  for (const std::string& stamp : stamps) {
    writer.Bytes(stamp);
  }
  writer.Number(static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(lastFull.time_since_epoch()).count()));
  writer.Bytes(payload);
  std::string bytes = kMagic + writer.Bytes();
  Writer checksum;
  // Covers everything before it, kMagic included, and goes last as 8 plain bytes.
  checksum.Number(Checksum(bytes.data(), bytes.size()));
  bytes += checksum.Bytes();

  const std::string target = WideToUTF8(path);
  // Same folder as the target, so the rename stays within one file system and replaces the old
  // file in a single step.
  const std::string temporary = target + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  size_t done = 0;
  // write may accept only part of the bytes, so the loop continues from done; an interrupted call
  // is repeated, and a count of zero is a failure.
  while (written && done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    written = count > 0;
    done += written ? static_cast<size_t>(count) : 0;
  }
  // close can report a write error that came late; the rename must not happen then.
  if (fd >= 0 && ::close(fd) != 0) {
    written = false;
  }
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kDatabase,
                 L"Could not keep what the pass learned in " << path << L" (errno " << errno
                                                             << L")");
    std::remove(temporary.c_str());
    // The previous file goes as well, so that a failed save does not leave an older payload in its
    // place.
    Remove(path);
    return false;
  }
  return true;
}

bool PassMemoryFile::Load(const std::wstring& path,
                          const std::vector<ITransactionalDatabase*>& databases,
                          WallClock::time_point& lastFull, std::string& payload) {
  if (path.empty()) {
    return false;
  }
  std::ifstream in(WideToUTF8(path), std::ios::binary);
  if (!in) {
    return false;
  }
  // A file that does not fit the databases now never will: removed, so that
  // no later state of theirs (after commits lost to a power cut, say) can
  // carry its stamps again and meet it.
  if (LoadFrom(in, databases, lastFull, payload)) {
    return true;
  }
  in.close();
  Remove(path);
  return false;
}

// Sets lastFull only on success, but payload may already be overwritten when the last check
// returns false.
bool PassMemoryFile::LoadFrom(std::istream& in,
                              const std::vector<ITransactionalDatabase*>& databases,
                              WallClock::time_point& lastFull, std::string& payload) {
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t magicSize = sizeof(kMagic) - 1;
  // This minimum length keeps the subtractions of 8 and magicSize below from wrapping around.
  if (bytes.size() < magicSize + 8 || bytes.compare(0, magicSize, kMagic) != 0) {
    return false;
  }
  const std::string tail = bytes.substr(bytes.size() - 8);
  Reader checksumReader(tail);
  std::uint64_t checksum = 0;
  if (!checksumReader.Number(checksum) || checksum != Checksum(bytes.data(), bytes.size() - 8)) {
    return false;
  }
  // Reader holds a reference to its string, so body must be a named variable that outlives it.
  const std::string body = bytes.substr(magicSize, bytes.size() - magicSize - 8);
  Reader reader(body);
  std::uint64_t count = 0;
  std::vector<std::string> current;
  if (!reader.Number(count) || count != databases.size() || !ReadStamps(databases, current)) {
    return false;
  }
  // Stamps are matched by position: the databases have to come in the order used for Save.
  for (const std::string& stamp : current) {
    std::string saved;
    if (!reader.Bytes(saved) || saved != stamp) {
      return false;
    }
  }
  std::uint64_t full = 0;
  // AtEnd also answers true after a failed read, so it counts only behind the successful reads
  // before it. Here it rejects surplus bytes.
  if (!reader.Number(full) || !reader.Bytes(payload) || !reader.AtEnd()) {
    return false;
  }
  lastFull = WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
      std::chrono::nanoseconds(static_cast<std::int64_t>(full))));
  return true;
}

PassMemoryFile::WallClock::time_point PassMemoryFile::ToWallClock(
    std::chrono::steady_clock::time_point time) {
  // Carries the age over: a steady time 30 seconds ago becomes the wall-clock time 30 seconds ago.
  return WallClock::now() - std::chrono::duration_cast<WallClock::duration>(
                                std::chrono::steady_clock::now() - time);
}

bool PassMemoryFile::ToSteadyClock(WallClock::time_point time,
                                   std::chrono::steady_clock::duration limit,
                                   std::chrono::steady_clock::time_point now,
                                   std::chrono::steady_clock::time_point& steady) {
  const auto age = WallClock::now() - time;
  // With a limit of 60 seconds, an age of 20 gives now minus 20 seconds, while 60 is refused. A
  // negative age appears when the wall clock was set back after saving.
  if (age < WallClock::duration::zero() || age >= limit) {
    return false;
  }
  steady = now - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
  return true;
}

void PassMemoryFile::Remove(const std::wstring& path) {
  if (!path.empty()) {
    std::remove(WideToUTF8(path).c_str());
  }
}

}  // namespace ZEV
