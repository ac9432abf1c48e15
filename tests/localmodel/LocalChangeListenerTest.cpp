// ctest-label: component
// Change listeners of the local hierarchy over the real file watcher.

#include <atomic>
#include <chrono>
#include <thread>

#include "localmodel/LocalHierarchyFixture.h"

namespace {

class CountingListener : public ZEV::IFileHierarchyChangeListener {
 public:
  void FilesChanged() override { ++calls; }
  std::atomic<int> calls{0};
};

class LocalChangeListenerTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  // Writes files until the listener has been told, for at most 20 seconds
  // (the watcher starts after a pause of its own).
  bool TouchUntilTold(const CountingListener& listener) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; std::chrono::steady_clock::now() < deadline; ++i) {
      WriteFile("touch" + std::to_string(i % 3) + ".txt", std::to_string(i));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (listener.calls > 0) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(LocalChangeListenerTest, ListenersAreToldOfChangesUnderTheRoot) {
  CountingListener listener;
  CountingListener twice;
  Hierarchy().AddFileChangeListener(&listener);
  Hierarchy().AddFileChangeListener(&twice);
  Hierarchy().AddFileChangeListener(&twice);
  // One removal takes out both registrations.
  Hierarchy().RemoveFileChangeListener(&twice);
  ASSERT_TRUE(TouchUntilTold(listener));
  EXPECT_EQ(0, twice.calls.load());
  Hierarchy().RemoveFileChangeListener(&listener);
  // The hierarchy stops its watcher when it goes.
  hierarchy_.reset();
}

}  // namespace
