#pragma once

namespace ZEV {

class OptionManagement;

// The body of the option thread.
class OptionManagementExecutor {
 public:
  explicit OptionManagementExecutor(OptionManagement* management) : management_(management) {}
  void operator()() const;

 private:
  OptionManagement* management_;  // not owned; Stop joins the thread before it goes
};

}  // namespace ZEV
