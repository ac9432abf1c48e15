#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

namespace ZEV {

// The signed-in workspace's ID and a bag of named texts. Set during start-up and on the main
// thread only; not locked.
class User {
 public:
  static boost::shared_ptr<User> CreateInstance() { return boost::shared_ptr<User>(new User()); }

  void SetWorkspaceId(const std::wstring& workspaceId) { workspaceId_ = workspaceId; }
  std::wstring GetWorkspaceId() const { return workspaceId_; }
  // Empty for a name never set.
  std::wstring GetProperty(const std::wstring& name) const {
    const auto found = properties_.find(name);
    return found == properties_.end() ? std::wstring() : found->second;
  }
  void SetProperty(const std::wstring& name, const std::wstring& value) {
    properties_[name] = value;
  }
  void ClearProperties() { properties_.clear(); }

 private:
  User() = default;

  std::wstring workspaceId_;
  std::map<std::wstring, std::wstring> properties_;
};

}  // namespace ZEV
