#pragma once

#include <chrono>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace ZEV {

class ITransactionalDatabase;

// What a synchronisation pass learned about the records, kept in a file
// beside them for the next process: valid only while every record database
// it was learned from carries the stamp it had when the file was written
// (RecordChangeStamp), so nothing written since, by any process of this
// program, and no commit lost since, can be overlooked.
//
// The file is written to a temporary name and renamed; one that is damaged,
// of another version or from databases that moved on is ignored and removed. It is not
// flushed: losing it costs the next pass its shortcut, never a record.
//
// Thread contract: none; the caller's.
class PassMemoryFile {
 public:
  using WallClock = std::chrono::system_clock;

  // Fields of the payload, each read back in the order written.
  class Writer {
   public:
    void Number(std::uint64_t value);
    void Bytes(const std::string& value);
    void Text(const std::wstring& value);
    const std::string& Bytes() const { return bytes_; }

   private:
    std::string bytes_;
  };
  class Reader {
   public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    // False once a field is missing or damaged; every later read fails too.
    bool Number(std::uint64_t& value);
    bool Bytes(std::string& value);
    bool Text(std::wstring& value);
    bool AtEnd() const { return failed_ || position_ == bytes_.size(); }

   private:
    const std::string& bytes_;
    size_t position_ = 0;
    bool failed_ = false;
  };

  // Writes the payload with the databases' stamps and the time of the last
  // full look it rests on. False (and no file) when a stamp cannot be read.
  static bool Save(const std::wstring& path, const std::vector<ITransactionalDatabase*>& databases,
                   WallClock::time_point lastFull, const std::string& payload);
  // The payload and time saved at the path, when the file is sound and every
  // database still carries the stamp saved for it.
  static bool Load(const std::wstring& path, const std::vector<ITransactionalDatabase*>& databases,
                   WallClock::time_point& lastFull, std::string& payload);
  static void Remove(const std::wstring& path);

  // A steady-clock time of this process as wall-clock time, for the file.
  static WallClock::time_point ToWallClock(std::chrono::steady_clock::time_point time);
  // A saved wall-clock time as a steady-clock time of this process; false
  // when it lies ahead of now or `limit` or more back.
  static bool ToSteadyClock(WallClock::time_point time, std::chrono::steady_clock::duration limit,
                            std::chrono::steady_clock::time_point now,
                            std::chrono::steady_clock::time_point& steady);

 private:
  static bool LoadFrom(std::istream& in, const std::vector<ITransactionalDatabase*>& databases,
                       WallClock::time_point& lastFull, std::string& payload);
};

}  // namespace ZEV
