#pragma once

// A stand-in for the server-call framework behind the option sources: it
// answers each request (by its signature path, e.g. "GET/system/links") with
// an XML text and a status, or throws an exception as the framework maps
// failures, and records what was asked. Answers are parsed into a wide
// property tree as the framework's response handler parses them.

#include <boost/make_shared.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/options/IOptionCallManager.h"
#include "support/WaitFor.h"

namespace OptionTest {

struct Answer {
  unsigned status = 200;
  std::wstring xml;
  // When set, the call throws this instead of answering.
  std::function<void()> failure;
};

class FakeOptionServer : public ZEV::IOptionCallManager {
 public:
  void SetAnswer(const std::wstring& apiPath, Answer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[apiPath] = std::move(answer);
  }
  void SetAnswer(const std::wstring& apiPath, const std::wstring& xml) {
    Answer answer;
    answer.xml = xml;
    SetAnswer(apiPath, answer);
  }

  std::vector<ZEV::OptionRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::vector<std::wstring> RequestedPaths() const {
    std::vector<std::wstring> paths;
    for (const ZEV::OptionRequest& request : Requests()) {
      paths.push_back(request.apiPath);
    }
    return paths;
  }
  size_t CountOf(const std::wstring& apiPath) const {
    size_t count = 0;
    for (const ZEV::OptionRequest& request : Requests()) {
      count += request.apiPath == apiPath ? 1 : 0;
    }
    return count;
  }

  boost::shared_ptr<ZEV::IOptionServerCall> CreateCall(const ZEV::OptionRequest& request) override {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    const auto found = answers_.find(request.apiPath);
    Answer answer;
    if (found != answers_.end()) {
      answer = found->second;
    } else {
      answer.status = 404;
      answer.failure = [] { throw std::runtime_error("no answer configured"); };
    }
    return boost::make_shared<Call>(answer);
  }

 private:
  class Call : public ZEV::IOptionServerCall {
   public:
    explicit Call(Answer answer) : answer_(std::move(answer)) {}
    boost::shared_ptr<boost::property_tree::wptree> ExecuteSynchronousCall() override {
      status_ = answer_.status;
      if (answer_.failure) {
        answer_.failure();
      }
      auto tree = boost::make_shared<boost::property_tree::wptree>();
      if (!answer_.xml.empty()) {
        std::wistringstream in(answer_.xml);
        boost::property_tree::read_xml(in, *tree);
      }
      return tree;
    }
    unsigned GetHTTPStatus() override { return status_; }

   private:
    Answer answer_;
    unsigned status_ = 0;
  };

  mutable std::mutex mutex_;
  std::map<std::wstring, Answer> answers_;
  std::vector<ZEV::OptionRequest> requests_;
};

using ZEVTest::WaitFor;

inline const wchar_t* const kLinksPath = L"GET/system/links";
inline const wchar_t* const kUsersPath = L"GET/a2/users";
inline const wchar_t* const kPoliciesPath = L"GET/policies";
inline const wchar_t* const kSettingsPath = L"GET/workspace/settings";

}  // namespace OptionTest
