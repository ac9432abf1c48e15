#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ZEV {

// Opens folders, reveals files and opens links in the user's desktop. Folders and files go
// as file URIs to the file manager's D-Bus service (org.freedesktop.FileManager1, ShowFolders
// and ShowItems); when no file manager answers, xdg-open gets the folder (for a file: the
// folder that holds it) as one argument. Links go to xdg-open. Nothing passes through a
// shell, and only what is safe to hand over opens: existing folders (xdg-open would run a
// file), existing items to reveal, and http, https and mailto links. Anything else is logged
// and dropped.
//
// Requests run off the calling thread on one worker, one after another, in the order given;
// their results are ignored.
//
// Thread contract: any thread may call every method; mMutex guards the queue and mStopping.
// The destructor lets the request under way finish and drops the rest.
class DesktopOpener {
 public:
  // How long a file manager may take to answer before xdg-open is tried instead.
  static constexpr int kCallTimeoutMilliseconds = 10000;

  DesktopOpener() = default;
  ~DesktopOpener();
  DesktopOpener(const DesktopOpener&) = delete;
  DesktopOpener& operator=(const DesktopOpener&) = delete;

  void ShowFolder(const std::string& path);
  void RevealItem(const std::string& path);
  void OpenLink(const std::string& url);

  // An absolute http or https address with a host, or a mailto address, without control
  // characters or blanks.
  static bool IsOpenableLink(const std::string& url);

 private:
  void Post(std::function<void()> request);
  void Run();

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mQueue;
  bool mStopping = false;
  std::thread mWorker;  // started by the first request
};

}  // namespace ZEV
