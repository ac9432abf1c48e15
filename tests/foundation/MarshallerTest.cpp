/*
 * Checks how functions posted from other threads reach the main loop and in which order they run
 * there. A post queues its function and asks the loop for one request; the first request to run
 * takes the whole batch that is waiting, and the later ones may find nothing. StepLoop lets a test
 * run requests singly, while the fixture installs a fresh PlainMainLoop that serves the
 * marshallers made by CreateInstance. The last two tests drive PlainMainLoop alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "foundation/CrossThreadMarshaller.h"
#include "foundation/Exceptions.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "foundation/IMainLoop.h"
#include "platform/mainloop/PlainMainLoop.h"
#include "support/LogLines.h"

namespace {

// A main loop whose requests the test runs one at a time, to see what each
// request does.
class StepLoop : public ZEV::IMainLoop {
 public:
  // Called on the sender's thread while the test may read on its own, hence the lock. Requests
  // stay in the list after they have run, so an index keeps its meaning.
  void Post(const boost::function<void()>& fn) override {
    std::lock_guard<std::mutex> lock(mMutex);
    mRequests.push_back(fn);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequests.size();
  }
  void RunRequest(size_t index) {
    boost::function<void()> request;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // Copied under the lock and run after it is released: a request that posts again would
      // otherwise lock mMutex twice on one thread. An index out of range throws from at().
      request = mRequests.at(index);
    }
    request();
  }

 private:
  std::mutex mMutex;
  std::vector<boost::function<void()>> mRequests;
};

// Installs a fresh plain loop as the process's main loop for one test.
class MarshallerTest : public ::testing::Test {
 protected:
  MarshallerTest() : loop(boost::make_shared<ZEV::PlainMainLoop>()) {
    // Install hands back the loop it replaces. The destructor puts that one back after the test
    // body has ended, when the marshallers local to the test are gone.
    previous = ZEV::IMainLoop::Install(loop);
  }
  ~MarshallerTest() override { ZEV::IMainLoop::Install(previous); }

  // Drives the loop until done() holds; false after the time-out.
  template <typename Done>
  bool RunUntil(Done done) {
    // The limit serves to end a test that hangs. A passing test leaves as soon as done() holds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      // The short wait bounds how long an idle loop delays the next look at done().
      loop->RunOnce(boost::posix_time::milliseconds(50));
    }
    return true;
  }

  boost::shared_ptr<ZEV::PlainMainLoop> loop;
  boost::shared_ptr<ZEV::IMainLoop> previous;
};

TEST_F(MarshallerTest, TenPostsRunTogetherInOrderInTheFirstRequest) {
  auto steps = boost::make_shared<StepLoop>();
  ZEV::CrossThreadMarshaller marshaller(steps);
  std::vector<int> ran;
  std::thread sender([&] {
    for (int i = 0; i < 10; ++i) {
      marshaller.CallInMainThread([&ran, i] { ran.push_back(i); });
    }
  });
  // Joined first, so the ten posts are complete before they are counted and ran is not touched
  // from two threads.
  sender.join();
  ASSERT_EQ(10u, steps->Count());
  EXPECT_TRUE(ran.empty());

  steps->RunRequest(0);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), ran);
  // The first request took the whole batch, so these nine find nothing and the count stays at ten.
  for (size_t i = 1; i < 10; ++i) {
    steps->RunRequest(i);
  }
  EXPECT_EQ(10u, ran.size());
}

TEST_F(MarshallerTest, AFunctionPostedOnTheMainThreadRunsAfterItsBatchNotDuringThePost) {
  boost::shared_ptr<ZEV::ICrossThreadMarshaller> marshaller =
      ZEV::ICrossThreadMarshaller::CreateInstance();
  std::vector<std::string> ran;
  // Two posts make two requests. The first request runs "first" and "second"; the function posted
  // meanwhile is left for the second request, which is already queued.
  marshaller->CallInMainThread([&] {
    ran.push_back("first");
    marshaller->CallInMainThread([&] { ran.push_back("posted by first"); });
    ran.push_back("first after its post");
  });
  marshaller->InvokeLater([&] { ran.push_back("second"); });

  // The second post's request finds the function posted by the first: it runs
  // after the whole batch of the first, never inside the post.
  loop->RunPending();
  EXPECT_EQ(
      (std::vector<std::string>{"first", "first after its post", "second", "posted by first"}),
      ran);

  // Alone in its batch, a posted function waits for a later turn of the loop.
  while (loop->RunPending() != 0) {
  }
  // The nested post's own request was still queued with nothing left to run. The loop above uses
  // it up, so that it cannot serve the function posted next.
  ran.clear();
  marshaller->CallInMainThread([&] {
    ran.push_back("alone");
    marshaller->CallInMainThread([&] { ran.push_back("posted by alone"); });
  });
  // The request queued while "alone" runs is left for the next RunPending, so one call does not
  // chase new posts without end.
  loop->RunPending();
  EXPECT_EQ((std::vector<std::string>{"alone"}), ran);
  loop->RunPending();
  EXPECT_EQ((std::vector<std::string>{"alone", "posted by alone"}), ran);
}

TEST_F(MarshallerTest, AFailingFunctionIsLoggedOnceAndTheOthersStillRun) {
  ZEVTest::LogLines log;
  boost::shared_ptr<ZEV::ICrossThreadMarshaller> marshaller =
      ZEV::ICrossThreadMarshaller::CreateInstance();
  std::vector<int> ran;
  marshaller->CallInMainThread([&] { ran.push_back(1); });
  marshaller->CallInMainThread([] { throw ZEV::ApplicationException("MARSHALLERTEST"); });
  marshaller->CallInMainThread([&] { ran.push_back(3); });
  marshaller->CallInMainThread([] { throw std::runtime_error("plain failure"); });
  marshaller->CallInMainThread([&] { ran.push_back(5); });

  loop->RunPending();
  EXPECT_EQ((std::vector<int>{1, 3, 5}), ran);
  const std::vector<std::string> lines = log.Containing("Caught exception OnMainThread: ");
  // Two of the five functions throw, one a ZEV exception and one a plain standard one, and each
  // gives a single line in posting order.
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("[ Warn:Utils    ] Caught exception OnMainThread: "
                                             "ZEV::ApplicationException Standard exception, "
                                             "message: MARSHALLERTEST"))
      << lines[0];
  EXPECT_NE(std::string::npos,
            lines[1].find("Caught exception OnMainThread: std::runtime_error Standard exception, "
                          "message: plain failure"))
      << lines[1];
}

// The functions refer to an object that dies with the marshaller; running any
// of them afterwards would touch freed memory (AddressSanitizer reports it).
TEST_F(MarshallerTest, FunctionsOfADestroyedMarshallerAreDropped) {
  struct Owner {
    boost::shared_ptr<ZEV::ICrossThreadMarshaller> marshaller =
        ZEV::ICrossThreadMarshaller::CreateInstance();
    std::vector<int> values;
  };
  std::atomic<int> ran{0};
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  std::thread sender([&] {
    for (int i = 0; i < 10; ++i) {
      raw->marshaller->CallInMainThread([raw, &ran, i] {
        raw->values.push_back(i);
        ++ran;
      });
    }
  });
  // The senders must be done before the owner goes, or a post would use a marshaller that is
  // already freed.
  sender.join();
  owner.reset();

  EXPECT_EQ(10u, loop->RunPending());  // the ten requests, each finding nothing
  EXPECT_EQ(0, ran.load());
}

TEST_F(MarshallerTest, AFunctionThatDestroysItsMarshallerEndsTheBatch) {
  struct Owner {
    boost::shared_ptr<ZEV::ICrossThreadMarshaller> marshaller =
        ZEV::ICrossThreadMarshaller::CreateInstance();
    int calls = 0;
  };
  auto owner = std::make_unique<Owner>();
  Owner* raw = owner.get();
  bool later = false;
  // Both functions are in one batch, and this one frees the marshaller that is running it. The
  // second would then write to the freed raw->calls, so the marshaller has to notice its own end
  // between two functions.
  raw->marshaller->CallInMainThread([&owner] { owner.reset(); });
  raw->marshaller->CallInMainThread([raw, &later] {
    ++raw->calls;
    later = true;
  });
  loop->RunPending();
  EXPECT_FALSE(later);
  EXPECT_EQ(nullptr, owner);
}

TEST_F(MarshallerTest, PostsFromManyThreadsAllRunInEachSendersOrder) {
  boost::shared_ptr<ZEV::ICrossThreadMarshaller> marshaller =
      ZEV::ICrossThreadMarshaller::CreateInstance();
  const int kThreads = 4;
  const int kPosts = 500;
  std::vector<std::vector<int>> received(kThreads);  // touched on the main thread only
  std::atomic<int> total{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // The sender number is captured by value, since the loop variable changes while the threads
    // run.
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        marshaller->CallInMainThread([&, t, i] {
          received[t].push_back(i);
          ++total;
        });
      }
    });
  }
  // The loop is served while the senders are still posting, so batches of varying size come up.
  const bool done = RunUntil([&] { return total.load() == kThreads * kPosts; });
  // Joined before ASSERT_TRUE, which leaves the function on failure: destroying a std::thread that
  // is still joinable ends the process.
  for (std::thread& sender : senders) {
    sender.join();
  }
  ASSERT_TRUE(done);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(static_cast<size_t>(kPosts), received[t].size());
    for (int i = 0; i < kPosts; ++i) {
      // Order is checked within one sender. How the posts of different senders mix depends on
      // scheduling.
      ASSERT_EQ(i, received[t][i]) << "sender " << t;
    }
  }
}

TEST(PlainMainLoopTest, RunServesPostsUntilQuit) {
  ZEV::PlainMainLoop loop;
  std::vector<int> ran;
  // The posts may come before or after Run starts, so Run has to serve queued work as well as wait
  // for new work.
  std::thread other([&] {
    loop.Post([&] { ran.push_back(1); });
    loop.Post([&] {
      ran.push_back(2);
      loop.Quit();
    });
  });
  loop.Run();
  other.join();
  EXPECT_EQ((std::vector<int>{1, 2}), ran);

  // A Quit made before Run ends that Run at once; what is queued stays.
  loop.Quit();
  loop.Post([&] { ran.push_back(3); });
  loop.Run();
  EXPECT_EQ(1u, loop.RunPending());
  EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);
}

TEST(PlainMainLoopTest, RunOnceWaitsForWorkAndTimesOut) {
  ZEV::PlainMainLoop loop;
  // The result is the number of requests run, so a time-out without work gives 0.
  EXPECT_EQ(0u, loop.RunOnce(boost::posix_time::milliseconds(10)));
  std::thread other([&] { loop.Post([] {}); });
  // The long limit is a bound only; the post ends the wait early.
  EXPECT_EQ(1u, loop.RunOnce(boost::posix_time::seconds(20)));
  other.join();
}

}  // namespace
