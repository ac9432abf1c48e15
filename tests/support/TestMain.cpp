#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "support/TempHome.h"
#include "support/TestProgram.h"

namespace ZEVTest {
namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

bool PatternMatches(const char* pattern, const char* name) {
  for (;; ++pattern, ++name) {
    switch (*pattern) {
      case '\0':
        return *name == '\0';
      case '?':
        if (*name == '\0') return false;
        break;
      case '*':
        for (;; ++name) {
          if (PatternMatches(pattern + 1, name)) return true;
          if (*name == '\0') return false;
        }
      default:
        if (*pattern != *name) return false;
    }
  }
}

bool AnyPatternMatches(const std::string& patterns, const std::string& name) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(':', start);
    if (end == std::string::npos) end = patterns.size();
    if (PatternMatches(patterns.substr(start, end - start).c_str(), name.c_str())) return true;
    start = end + 1;
  }
  return false;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A folder's test files make one program; "--source=NAME" narrows a run to the tests written
// in NAME.cpp (within whatever --gtest_filter selects), so that each file's tests still run in
// a process of their own, as CTest runs them.
// Returns false when the program holds no test of that file: a misspelt name must not pass as a
// file whose tests all passed.
bool SelectSource(const std::string& source) {
  const std::string userFilter = GTEST_FLAG_GET(filter);
  std::string filter;
  bool found = false;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      const std::string name = std::string(info.test_suite_name()) + "." + info.name();
      if (!EndsWith(info.file(), "/" + source + ".cpp")) {
        continue;
      }
      found = true;
      if (FilterMatches(userFilter, name)) {
        filter += (filter.empty() ? "" : ":") + name;
      }
    }
  }
  // No test of that file selected: run none rather than all.
  GTEST_FLAG_SET(filter, filter.empty() ? "-*" : filter);
  return found;
}

}  // namespace

const std::vector<std::string>& ProgramArguments() { return Arguments(); }

bool FilterMatches(const std::string& filter, const std::string& fullName) {
  const std::size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  if (positive.empty()) positive = "*";
  const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
  return AnyPatternMatches(positive, fullName) &&
         (negative.empty() || !AnyPatternMatches(negative, fullName));
}

}  // namespace ZEVTest

namespace {

// Every test program runs inside a temporary home, so code that falls back to
// $HOME or the XDG folders never touches the real user's files. Tests that
// need a fresh one make their own TempHome on top.
//
// It is made before every other static object of the program and goes after
// them: test files make records at load time, which read the preferences and
// so fix the process-wide store's file for the rest of the run, and whatever
// runs at exit may still read them. A forked child that exits leaves the
// folder to the program that made it.
class ProgramHome {
 public:
  ProgramHome() : home_(new ZEVTest::TempHome), owner_(getpid()) {}
  ~ProgramHome() {
    if (getpid() == owner_) {
      delete home_;
    }
  }
  ProgramHome(const ProgramHome&) = delete;
  ProgramHome& operator=(const ProgramHome&) = delete;

 private:
  ZEVTest::TempHome* home_;
  pid_t owner_;
};

ProgramHome gProgramHome __attribute__((init_priority(101)));

}  // namespace

// The Secret Service is one daemon for every test program running in
// parallel, and programs that sign in with the same test account would
// overwrite each other's secrets there. So secrets go to the owner-only file
// in each program's own home; the tests of the Secret Service itself find the
// bus address under TARNWICK_TEST_SESSION_BUS and use accounts of their own.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::string source;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--source=", 9) == 0) {
      source = argv[i] + 9;
    } else {
      ZEVTest::Arguments().push_back(argv[i]);
    }
  }
  if (!source.empty() && !ZEVTest::SelectSource(source)) {
    std::cerr << "no test of " << source << ".cpp in this program" << std::endl;
    return 1;
  }
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    setenv("TARNWICK_TEST_SESSION_BUS", bus, 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  return RUN_ALL_TESTS();
}
