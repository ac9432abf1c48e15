// ctest-label: component
// Change listeners of the local hierarchy over the real file watcher.

#include <atomic>

#include "localmodel/LocalHierarchyFixture.h"
#include "support/WaitFor.h"

namespace {

class LocalChangeListenerTest : public ZEVTest::LocalHierarchyFixture {
 protected:
  // Writes files until the listener has been told of one of them. The watch
  // tells of the root once it is in place (what changed before is unknown);
  // that report is waited for first, so that only a write can satisfy this.
  bool TouchUntilTold(const ZEVTest::CountingListener& listener) {
    if (!ZEVTest::WaitFor([&] { return listener.calls > 0; })) {
      return false;
    }
    const int started = listener.calls;
    int i = 0;
    return ZEVTest::WaitFor([&] {
      WriteFile("touch" + std::to_string(i % 3) + ".txt", std::to_string(i));
      ++i;
      return listener.calls > started;
    });
  }
};

TEST_F(LocalChangeListenerTest, ListenersAreToldOfChangesUnderTheRoot) {
  ZEVTest::CountingListener listener;
  ZEVTest::CountingListener twice;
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
