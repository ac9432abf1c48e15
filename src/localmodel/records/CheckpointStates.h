#pragma once

#include <memory>
#include <utility>

namespace ZEV {

// The Last and Current states of one checkpoint, each a private deep copy of
// a record or absent. Two holders never share a record: copying copies both
// records. Not thread-safe; a checkpoint is used by one thread at a time.
template <class Record>
class CheckpointStates {
 public:
  CheckpointStates() = default;
  CheckpointStates(const Record* last, const Record* current)
      : last_(Copy(last)), current_(Copy(current)) {}
  CheckpointStates(const CheckpointStates& other)
      : last_(Copy(other.Last())), current_(Copy(other.Current())) {}
  CheckpointStates& operator=(const CheckpointStates& other) {
    if (this != &other) {
      SetLast(other.Last());
      SetCurrent(other.Current());
    }
    return *this;
  }

  // The copy is made before the old record goes, so a pointer obtained from
  // this holder may be passed back in. Null empties the state.
  void SetLast(const Record* record) { last_ = Copy(record); }
  void SetCurrent(const Record* record) { current_ = Copy(record); }
  // Take a record that its owner no longer needs, without copying it.
  void SetLast(Record&& record) { last_ = std::make_unique<Record>(std::move(record)); }
  void SetCurrent(Record&& record) { current_ = std::make_unique<Record>(std::move(record)); }

  // Valid until the next set, clear or destruction of that state.
  const Record* Last() const { return last_.get(); }
  const Record* Current() const { return current_.get(); }
  bool Both() const { return last_ && current_; }

  void Clear() {
    last_.reset();
    current_.reset();
  }

 private:
  static std::unique_ptr<Record> Copy(const Record* record) {
    return record != nullptr ? std::make_unique<Record>(*record) : nullptr;
  }

  std::unique_ptr<Record> last_;
  std::unique_ptr<Record> current_;
};

}  // namespace ZEV
