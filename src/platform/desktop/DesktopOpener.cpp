/*
 * Checks each request on the calling thread, then queues it as a closure for one worker thread,
 * since both the D-Bus call and starting a program can take time. ShowFolder, RevealItem and
 * OpenLink differ only in their checks and in the closure they hand to Post; Run takes the
 * closures off the queue in order. The closures hold copies of their strings, because they run
 * after the caller's arguments may be gone. mQueue and mStopping are touched only under mMutex,
 * which is free while a request runs.
 */
#include "platform/desktop/DesktopOpener.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "foundation/Log.h"
#include "foundation/Redact.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/DesktopEntryText.h"
#include "platform/desktop/DetachedProcess.h"

namespace ZEV {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// GLib converts absolute paths only, so a relative path gives an empty string, which the callers
// treat as a refusal.
std::string URIOfPath(const std::string& path) {
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr),
                                                &g_free);
  return uri ? std::string(uri.get()) : std::string();
}

void LogRefused(const wchar_t* what, const std::string& path) {
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, what << UTF8ToWide(path));
}

// Asks the file manager to show one URI; false when none answered or it refused.
bool CallFileManager(const char* method, const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUtils, L"No session bus: " << UTF8ToWide(error->message));
    g_error_free(error);
    return false;
  }
  // The shared connection would end the whole process when the bus goes away.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  // The "^as" in the format below reads a C array up to its null pointer, so the closing nullptr
  // must stay.
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kFileManagerName, kFileManagerPath, kFileManagerName, method,
      g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
      DesktopOpener::kCallTimeoutMilliseconds, nullptr, &error);
  // g_bus_get_sync handed out a reference of our own. The call has finished, so it can go before
  // the reply is looked at.
  g_object_unref(bus);
  if (reply == nullptr) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUtils,
                 L"The file manager did not answer: " << UTF8ToWide(error->message));
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

void ShowInFileManager(const char* method, const std::string& uri, const std::string& folder) {
  if (!CallFileManager(method, uri)) {
    DetachedProcess::Spawn({"xdg-open", folder});
  }
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

}  // namespace

DesktopOpener::~DesktopOpener() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
    mQueue.clear();
  }
  // The lock is released before the join: the worker must take mMutex to see mStopping, and
  // holding it here would deadlock.
  mWake.notify_all();
  // Without any request there was never a thread, and joining such a std::thread would throw.
  if (mWorker.joinable()) {
    mWorker.join();
  }
}

void DesktopOpener::ShowFolder(const std::string& path) {
  const std::string uri = URIOfPath(path);
  if (!IsFolder(path) || uri.empty()) {
    LogRefused(L"Not an existing folder, not opened: ", path);
    return;
  }
  Post([uri, path] { ShowInFileManager("ShowFolders", uri, path); });
}

void DesktopOpener::RevealItem(const std::string& path) {
  // "/a/b" gives "/a", and "/a" gives an empty text that becomes "/". A text without a slash stays
  // whole and then fails IsFolder, as it is not absolute.
  std::string parent = path.substr(0, path.find_last_of('/'));
  if (parent.empty()) {
    parent = "/";
  }
  struct stat info;
  const std::string uri = URIOfPath(path);
  // lstat looks at the item itself, so a link whose target is gone can still be revealed in its
  // folder.
  if (uri.empty() || lstat(path.c_str(), &info) != 0 || !IsFolder(parent)) {
    LogRefused(L"Nothing to reveal at ", path);
    return;
  }
  Post([uri, parent] { ShowInFileManager("ShowItems", uri, parent); });
}

void DesktopOpener::OpenLink(const std::string& url) {
  if (!IsOpenableLink(url)) {
    // A link may carry a single-sign-on token ("key="): only its redacted form is logged.
    LogRefused(L"Link refused, not opened: ", ZEVLOG::Redact(url));
    return;
  }
  Post([url] { DetachedProcess::Spawn({"xdg-open", url}); });
}

bool DesktopOpener::IsOpenableLink(const std::string& url) {
  if (DesktopEntryText::HasControlCharacter(url) || url.find(' ') != std::string::npos) {
    return false;
  }
  GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) {
    return false;
  }
  std::string scheme = g_uri_get_scheme(parsed);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The host is null for addresses without one, such as "http:/x", while a parsed URI's path is
  // never null and can be read directly.
  const char* host = g_uri_get_host(parsed);
  const bool web = (scheme == "http" || scheme == "https") && host != nullptr && *host != '\0';
  const bool mail = scheme == "mailto" && *g_uri_get_path(parsed) != '\0';
  // scheme is a copy, but host points into parsed, so both results must be worked out before this
  // call.
  g_uri_unref(parsed);
  return web || mail;
}

void DesktopOpener::Post(std::function<void()> request) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopping) {
      return;
    }
    mQueue.push_back(std::move(request));
    // Tested under the lock, so two threads posting at once cannot both start a worker.
    if (!mWorker.joinable()) {
      mWorker = std::thread(&DesktopOpener::Run, this);
    }
  }
  mWake.notify_one();
}

void DesktopOpener::Run() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mWake.wait(lock, [this] { return mStopping || !mQueue.empty(); });
    // Stopping is tested before the queue is read, because the destructor has emptied it and
    // front() needs an element.
    if (mStopping) {
      return;
    }
    std::function<void()> request = std::move(mQueue.front());
    mQueue.pop_front();
    // Callers can go on posting while a request waits, which may take the whole D-Bus time-out.
    lock.unlock();
    request();
    lock.lock();
  }
}

}  // namespace ZEV
