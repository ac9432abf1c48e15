#pragma once

#include <string>

namespace ZEV {

// A person the user has shared folders with: the e-mail address (the key,
// compared as exact text) and a display name, empty when there is none.
class Participant {
 public:
  Participant(const std::wstring& email, const std::wstring& name) : email_(email), name_(name) {}

  std::wstring GetEmail() const { return email_; }
  std::wstring GetName() const { return name_; }

 private:
  std::wstring email_;
  std::wstring name_;
};

}  // namespace ZEV
