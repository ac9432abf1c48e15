// ctest-label: component
// Opening folders, revealing files and opening links: paths reach the file manager's D-Bus
// service as exact file URIs and, when no file manager answers, xdg-open as one argument;
// only existing folders and web or mail links open. A fake file manager owns its name on a
// private session bus; a fake xdg-open first on PATH records its arguments.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/DesktopOpener.h"
#include "support/FileContents.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

using Args = std::vector<std::string>;

// org.freedesktop.FileManager1 on the session bus, answering on a thread of its own and
// recording each call.
class FakeFileManager {
 public:
  struct Call {
    std::string method;
    Args uris;
    bool operator==(const Call& other) const {
      return method == other.method && uris == other.uris;
    }
    // GoogleTest finds this function through the argument's type and uses it to print calls
    // readably when a comparison fails.
    friend void PrintTo(const Call& call, std::ostream* out) {
      *out << call.method;
      for (const std::string& uri : call.uris) {
        *out << " " << uri;
      }
    }
  };

  FakeFileManager() : mContext(g_main_context_new()), mLoop(g_main_loop_new(mContext, FALSE)) {
    // The thread starts in the body, not in the initializer list, because Serve uses the mutex,
    // the condition and the flags, which are declared after mThread and would not be constructed
    // yet.
    mThread = std::thread([this] { Serve(); });
    std::unique_lock<std::mutex> lock(mMutex);
    // Serve sets mReady even when it could not connect or get the name, so the wait ends in that
    // case as well; Owned tells the outcomes apart.
    mChanged.wait(lock, [this] { return mReady; });
  }

  ~FakeFileManager() {
    g_main_loop_quit(mLoop);
    // Serve uses the loop and the context until it returns, so the thread has to be joined before
    // either reference is dropped.
    mThread.join();
    g_main_loop_unref(mLoop);
    g_main_context_unref(mContext);
  }

  // No lock is needed: Serve writes mOwned before it sets mReady under the mutex, and the
  // constructor has already waited for mReady.
  bool Owned() const { return mOwned; }

  // The calls so far, once there are at least count of them (empty when they do not come).
  std::vector<Call> WaitForCalls(size_t count) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mChanged.wait_for(lock, std::chrono::seconds(20),
                           [&] { return mCalls.size() >= count; })) {
      return {};
    }
    // More calls than asked for are returned too, so a comparison with the exact list also catches
    // surplus calls.
    return mCalls;
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
  }

 private:
  // The three methods take the same arguments, a list of URIs and a startup id, which lets
  // OnMethod unpack each of them with one format string.
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "</interface></node>";

  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters,
                       GDBusMethodInvocation* invocation, gpointer self) {
    auto* fake = static_cast<FakeFileManager*>(self);
    Call call{method, {}};
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    const gchar* uri = nullptr;
    // The '&' makes the strings borrowed from parameters, so only the iterator is freed, and the
    // URIs are copied into the call while parameters is still valid.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    while (g_variant_iter_next(uris, "&s", &uri)) {
      call.uris.push_back(uri);
    }
    g_variant_iter_free(uris);
    // The caller gets its empty reply before the call is recorded, so a test that expects calls
    // has to use WaitForCalls and not read Calls right away.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    {
      std::lock_guard<std::mutex> lock(fake->mMutex);
      fake->mCalls.push_back(call);
    }
    fake->mChanged.notify_all();
  }

  void Serve() {
    // GDBus delivers method calls to the context that is the thread's default when the object is
    // registered, so this must come before the registration for OnMethod to run in mLoop.
    g_main_context_push_thread_default(mContext);
    // This opens a connection of its own and not the process-wide shared one, so the fake is a
    // separate peer on the bus, as a real file manager would be. The address is the one SetUp puts
    // into the environment.
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kXml, nullptr);
    GDBusInterfaceVTable vtable{};
    vtable.method_call = &FakeFileManager::OnMethod;
    // The object is registered before the name is requested, so nobody can reach the name while
    // there is no object behind it.
    if (connection != nullptr && node != nullptr &&
        g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &vtable, this, nullptr,
                                          nullptr) != 0) {
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply != nullptr) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        mOwned = answer == 1;  // the primary owner
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mReady = true;
    }
    mChanged.notify_all();
    g_main_loop_run(mLoop);
    // The connection is closed on the thread that served it, before the context is popped; closing
    // also gives the bus name up, so a later test starts without a file manager.
    if (connection != nullptr) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    if (node != nullptr) {
      g_dbus_node_info_unref(node);
    }
    g_main_context_pop_thread_default(mContext);
  }

  GMainContext* mContext;
  GMainLoop* mLoop;
  std::thread mThread;
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mReady = false;
  bool mOwned = false;
  std::vector<Call> mCalls;
};

// Folder names and their exact form in a file URI.
struct Name {
  const char* label;
  const char* folder;
  const char* encoded;
};
// Blanks, quotes, backticks, semicolons and bytes outside ASCII are percent-encoded, while the
// apostrophe, the dollar sign and parentheses stay as they are. In the last row "50% #1?" has to
// become "50%25%20%231%3F", or the '#' and '?' would cut the path short.
const Name kNames[] = {
    {"plain", "Tarnwick", "Tarnwick"},
    {"blanks", "with two  blanks", "with%20two%20%20blanks"},
    {"quotes", "it's \"quoted\"", "it's%20%22quoted%22"},
    {"command", "$(touch pwned)`id`;x", "$(touch%20pwned)%60id%60%3Bx"},
    {"non-ASCII", "Zoë Ταρν", "Zo%C3%AB%20%CE%A4%CE%B1%CF%81%CE%BD"},
    {"percent, hash, query", "50% #1?", "50%25%20%231%3F"},
};

class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bus = std::getenv("TARNWICK_TEST_SESSION_BUS");
    // Without both variables the test is skipped, so the fake never claims the file manager's name
    // on the session bus of a logged-in user.
    if (std::getenv("ZEV_PRIVATE_SESSION_BUS") == nullptr || bus == nullptr) {
      GTEST_SKIP() << "needs a private session bus: run through ctest (dbus-run-session)";
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
    std::filesystem::create_directories(mHome.Sub("bin"));
    std::filesystem::create_directories(mHome.Sub("calls"));
    const std::string fake = mHome.Sub("bin/xdg-open");
    // The script writes its arguments, each ended by a zero byte, to a hidden file and then
    // renames it. The rename happens in one step, so a reader looking for "call." never sees a
    // half-written record.
    ZEVTest::WriteFile(fake,
                       "#!/bin/sh\n"
                       "tmp=\"$ZEV_FAKE_XDG_OPEN_CALLS/.call.$$\"\n"
                       "printf '%s\\0' \"$@\" > \"$tmp\" && mv \"$tmp\" "
                       "\"$ZEV_FAKE_XDG_OPEN_CALLS/call.$$\"\n");
    chmod(fake.c_str(), 0755);
    mSavedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The fake comes first and the old value stays behind it, since the script itself still needs
    // mv from there.
    setenv("PATH", (mHome.Sub("bin") + ":" + mSavedPath).c_str(), 1);
    setenv("ZEV_FAKE_XDG_OPEN_CALLS", mHome.Sub("calls").c_str(), 1);
  }

  void TearDown() override {
    // TearDown also runs after a skip, when PATH was never saved; setting it then would empty it.
    if (!mSavedPath.empty()) {
      setenv("PATH", mSavedPath.c_str(), 1);
    }
  }

  // The argument vector of the next xdg-open call, taken away (empty when none comes).
  Args NextXdgOpen() {
    std::filesystem::path found;
    ZEVTest::WaitFor([&] {
      for (const auto& entry : std::filesystem::directory_iterator(mHome.Sub("calls"))) {
        if (entry.path().filename().string().rfind("call.", 0) == 0) {
          found = entry.path();
          return true;
        }
      }
      return false;
    });
    if (found.empty()) {
      return {};
    }
    const std::string bytes = ZEVTest::ReadFile(found.string());
    // Taking the record away makes the next call wait for a new one. Records carry a process id
    // and no order, so tests read each call before they cause another.
    std::filesystem::remove(found);
    Args args;
    // Each argument ends with a zero byte, so find succeeds in every round: "a\0b c\0" gives "a"
    // and "b c". Splitting here and not at blanks is what shows that a path arrived as a single
    // argument.
    for (size_t start = 0; start < bytes.size();) {
      const size_t end = bytes.find('\0', start);
      args.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return args;
  }

  // This counts without waiting, so it only proves something after a later call has already been
  // seen to arrive or when nothing was started.
  size_t PendingXdgOpenCalls() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mHome.Sub("calls"))) {
      count += entry.path().filename().string().rfind("call.", 0) == 0 ? 1 : 0;
    }
    return count;
  }

  // A folder named name below the home folder, holding one file; answers the folder.
  std::string MakeFolder(const std::string& name) {
    const std::string folder = mHome.Sub(name);
    std::filesystem::create_directories(folder);
    ZEVTest::WriteFile(folder + "/" + name + ".txt", "x");
    return folder;
  }

  // Only the name is encoded. The home path is inserted as it is and so has to consist of
  // characters that a URI keeps.
  std::string URI(const Name& name) { return "file://" + mHome.Path() + "/" + name.encoded; }

  ZEVTest::TempHome mHome;
  std::string mSavedPath;
};

TEST_F(DesktopOpenerTest, WithoutAFileManagerXdgOpenGetsTheFolderAsOneArgument) {
  // No fake file manager exists in this test, so nobody owns the name on the bus and each request
  // has to fall back to xdg-open.
  ZEV::DesktopOpener opener;
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.label);
    const std::string folder = MakeFolder(name.folder);
    opener.ShowFolder(folder);
    EXPECT_EQ(NextXdgOpen(), Args({folder}));
    opener.RevealItem(folder + "/" + name.folder + ".txt");
    EXPECT_EQ(NextXdgOpen(), Args({folder})) << "the folder that holds the file";
  }
}

TEST_F(DesktopOpenerTest, TheFileManagerGetsExactFileURIs) {
  // Declared before the opener, the fake is destroyed after it and stays on the bus as long as the
  // opener may send requests.
  FakeFileManager fileManager;
  ASSERT_TRUE(fileManager.Owned());
  ZEV::DesktopOpener opener;
  std::vector<FakeFileManager::Call> expected;
  for (const Name& name : kNames) {
    const std::string folder = MakeFolder(name.folder);
    opener.ShowFolder(folder);
    opener.RevealItem(folder + "/" + name.folder + ".txt");
    expected.push_back({"ShowFolders", {URI(name)}});
    expected.push_back(
        {"ShowItems", {URI(name) + "/" + std::string(name.encoded) + ".txt"}});
  }
  // The comparison covers order as well: for each name ShowFolders comes before ShowItems, just as
  // they were requested.
  EXPECT_EQ(fileManager.WaitForCalls(expected.size()), expected);

  // Every request above ran before this one, and none fell back to xdg-open.
  opener.OpenLink("https://example.org/done");
  EXPECT_EQ(NextXdgOpen(), Args({"https://example.org/done"}));
  EXPECT_EQ(PendingXdgOpenCalls(), 0u);
}

TEST_F(DesktopOpenerTest, OnlyExistingFoldersAndWebOrMailLinksOpen) {
  FakeFileManager fileManager;
  ASSERT_TRUE(fileManager.Owned());
  ZEV::DesktopOpener opener;
  const std::string folder = MakeFolder("Tarnwick");

  opener.ShowFolder(folder + "/Tarnwick.txt");  // xdg-open would run the file
  opener.ShowFolder(mHome.Sub("missing"));
  opener.ShowFolder("Tarnwick");  // relative
  opener.RevealItem(mHome.Sub("missing/file.txt"));
  // The list covers schemes other than web and mail, web and mail links with nothing after the
  // scheme, blanks and line breaks inside a link, a link without a scheme, and texts with a
  // leading dash, which xdg-open would take as options.
  const char* refused[] = {
      "javascript:x",        "JavaScript:alert(1)", "file:///etc",          "file:///etc/passwd",
      "data:text/html,<b>",  "ftp://host/x",        "smb://host/share",     "http://",
      "https://host/a b",    "https://host/\nx",    "-e",                   "--help",
      "mailto:",             "",                    "//example.org/x",      "vbscript:msgbox",
  };
  for (const char* link : refused) {
    EXPECT_FALSE(ZEV::DesktopOpener::IsOpenableLink(link)) << link;
    opener.OpenLink(link);
  }

  // The scheme matches in any letter case, and the link is handed over unchanged: "$(x)" and '&'
  // arrive as plain text because no shell expands them.
  const char* opened[] = {
      "https://example.org/a?b=c&d=$(x)#f",
      "HTTP://Example.org",
      "mailto:help@example.org?subject=a%20b",
  };
  for (const char* link : opened) {
    opener.OpenLink(link);
    EXPECT_EQ(NextXdgOpen(), Args({link}));
  }
  // The refused requests came before the opened ones, so one that slipped through would either
  // have been read in place of an expected link or still be lying here.
  EXPECT_EQ(PendingXdgOpenCalls(), 0u);
  EXPECT_TRUE(fileManager.Calls().empty());
}

// The refusal is logged, but a single-sign-on token in the link never reaches the log.
TEST_F(DesktopOpenerTest, RefusedLinkIsLoggedWithoutItsToken) {
  ZEV::DesktopOpener opener;
  ZEVTest::LogLines log;
  // The blank in "up grade" is what gets this link refused; without it, it would be an ordinary
  // web link and would open.
  opener.OpenLink("https://www.example.org/up grade?plan=2&key=s3cr3tT0ken");
  EXPECT_EQ(log.Containing("Link refused").size(), 1u);
  EXPECT_TRUE(log.Containing("s3cr3tT0ken").empty());
  EXPECT_EQ(PendingXdgOpenCalls(), 0u);
}

}  // namespace
