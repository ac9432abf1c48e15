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

// Sends the bytes of files a pass is about to upload, a few at once: each takes a slot of its
// own, a private copy of the file and sends the copy, so that a walk completing one file after
// another waits for those round trips once per window rather than once per file. The finalise,
// which makes the bytes the server file's content, stays with the taker, in the walk's order.
// A batch sent but never finalised (given up, or the process killed) is only a batch the host
// lets expire: nothing on the server or in a database names it. The copy lives only while it
// is sent; one left by a killed process is deleted at the next start.
//
// A file whose size or modification time on the disk differs from the offered one before or
// after its copy is not sent: the bytes handed over are always those of the offered version.
//
// Thread contract: Offer, Take and DiscardAll are called by one thread at a time (the
// synchronisation thread); sends run on the object's own pool of `window` threads, made at the
// first Offer and ended by DiscardAll. mutex_ guards entries_ and running_, and the state and
// results of every entry.
class UploadPrefetcher {
 public:
  // What the taker finalises: the slot and the host's answer.
  struct Sent {
    IWorkspaceTransferAPI::FTFUploadParams params;
    IWorkspaceTransferAPI::FTFUploadResult result;
  };

  UploadPrefetcher(boost::shared_ptr<IWorkspaceTransferAPI> api, std::size_t window);
  // Discards everything still sent or sending.
  ~UploadPrefetcher();
  UploadPrefetcher(const UploadPrefetcher&) = delete;
  UploadPrefetcher& operator=(const UploadPrefetcher&) = delete;

  // Starts sending the local file found at localPath into the server folder, unless it is
  // offered already. False, and nothing started, when `window` sends wait to be taken (or the
  // window is 0).
  bool Offer(const FileInformation& localFile, const std::wstring& serverFolderID,
             const std::wstring& localPath);
  // The batch holding all the bytes of exactly this version of the file for this folder, once
  // its send has ended; null when the file was not offered, its send failed, or another version
  // or destination was offered. Sends offered before it and not taken are given up.
  std::unique_ptr<Sent> Take(const FileInformation& localFile, const std::wstring& serverFolderID);
  // Stops every send, waits for them to end and ends the threads.
  void DiscardAll();

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;

  void Send(const EntryPtr& entry);
  // REQUIRES: mutex_ held. Stops the entry's send and drops what it sent.
  void GiveUpLocked(const EntryPtr& entry);

  const boost::shared_ptr<IWorkspaceTransferAPI> api_;
  const std::size_t window_;
  std::unique_ptr<boost::asio::thread_pool> pool_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<EntryPtr> entries_;  // in the order offered, none taken yet
  std::size_t running_ = 0;       // sends not ended, given up ones included
};

}  // namespace ZEV
