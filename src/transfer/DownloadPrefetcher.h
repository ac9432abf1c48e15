#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <boost/shared_ptr.hpp>

#include "localdb/records/FileInformation.h"
#include "transfer/IWorkspaceTransferAPI.h"

namespace ZEV {

// Fetches the bytes of files a pass is about to download into private temporary files, a few at
// once, so that a walk completing one file after another waits for the network once per window
// rather than once per file. A fetched file is only a candidate: its taker checks and commits it
// through its own stream, exactly as the bytes of a resumed download; one never taken is deleted.
// Nothing here touches the workspace folder or a database, so a fetch given up (or a killed
// process) leaves at most a temporary file in the private temporary folder, which no job holds
// and the next start deletes.
//
// Thread contract: Offer, Take and DiscardAll are called by one thread at a time (the
// synchronisation thread); fetches run on the object's own pool of `window` threads, made at the
// first Offer and kept from folder to folder until EndThreads. mutex_ guards entries_ and running_,
// and the state and temporary path of every entry.
class DownloadPrefetcher {
 public:
  DownloadPrefetcher(boost::shared_ptr<IWorkspaceTransferAPI> api, std::size_t window);
  // Discards everything still fetched or fetching.
  ~DownloadPrefetcher();
  DownloadPrefetcher(const DownloadPrefetcher&) = delete;
  DownloadPrefetcher& operator=(const DownloadPrefetcher&) = delete;

  // Starts fetching the revision, unless it is offered already; `group` is the walk's (the index
  // of the folder it belongs to). False, and nothing started, when `window` fetches wait to be
  // taken (or the window is 0).
  bool Offer(const FileInformation& serverFile, std::size_t group);
  // Whether `window` fetches wait to be taken, so that an Offer now would start nothing.
  bool Full();
  // What a fetch left: the temporary file holding all the bytes of the revision, and the MD5
  // (hexadecimal) of the bytes as they were written into it.
  struct Fetched {
    std::wstring path;
    std::wstring md5;
  };
  // The fetched file of the revision, once its fetch has ended; the caller owns the file from
  // here on. An empty path when the file was not offered, its fetch failed, or another revision
  // of it was offered. Fetches offered before it and not taken are given up: the walk has passed
  // them.
  Fetched Take(const FileInformation& serverFile);
  // Gives up the fetches of the groups up to `group` that were not taken (the walk has finished
  // those folders); later groups' fetches go on.
  void DiscardThrough(std::size_t group);
  // Stops every fetch, waits for them to end and deletes their files.
  void DiscardAll();
  // DiscardAll, then ends the threads (at the end of a pass: a walk of many small folders would
  // otherwise make a pool for each).
  void EndThreads();

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;

  void Fetch(const EntryPtr& entry);
  // REQUIRES: mutex_ held. Stops the entry's fetch; its file goes when the fetch has ended.
  void GiveUpLocked(const EntryPtr& entry);

  const boost::shared_ptr<IWorkspaceTransferAPI> api_;
  const std::size_t window_;
  std::unique_ptr<boost::asio::thread_pool> pool_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<EntryPtr> entries_;  // in the order offered, none taken yet
  std::size_t running_ = 0;       // fetches not ended, given up ones included
};

}  // namespace ZEV
