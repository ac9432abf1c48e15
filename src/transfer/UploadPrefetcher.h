#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "localdb/records/FileInformation.h"
#include "transfer/FileTransferJob.h"
#include "transfer/IWorkspaceTransferAPI.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"

namespace ZEV {

// Sends the bytes of files a pass is about to upload, a few at once: each takes a slot of its
// own, a private copy of the file and sends the copy, so that a walk completing one file after
// another waits for those round trips once per window rather than once per file. The finalise,
// which makes the bytes the server file's content, stays with the taker, in the walk's order.
//
// Each send posts its resume job, holding the copy, once its slot is granted and before any byte
// moves, exactly as an upload of the walk does: a process killed mid-send resumes the file from
// its job at the next pass instead of sending it again whole, and a send that fails leaves the
// job to the walk's own upload, which resumes it (or sorts, counts and settles the failure as
// after its own attempt). A send the walk passes over, or one for another version or
// destination than the upload's, takes its job and copy with it, as do sends still untaken when
// a walk that gave every file its turn ends; those of a walk cut short (DiscardAll keeping jobs)
// are stopped and leave their jobs to resume. A copy made but not yet held
// by a job when the process is killed is deleted at the next start.
//
// A small file (kSentFromMemory bytes at most) is read at once and sent from memory instead: a
// send of it cut off goes again whole, which costs no more than resuming it would, so it takes
// neither a copy nor a job (nor the copy's flush).
//
// A file whose size or modification time on the disk differs from the offered one before or
// after its copy or read is not sent: the bytes handed over are always those of the offered
// version.
//
// A file offered with finaliseAhead is also finalised by its send, so that the walk waits for no
// round trip of its own: the server file is made, or for a changed file updated over the
// revision offered, from the copy's bytes, which are those of the offered version. An update
// whose bytes are those the server lists for the revision is not finalised ahead (the walk only
// records a touch then), and one over a revision the server has moved on from is kept by the
// server as a file of its own, which the taker meets exactly as after its own finalise. Given up
// (the walk passed it over, took another version or destination, or gave every file its turn
// without taking it), a new server file made ahead is deleted again before the walk goes on; an
// update is the offered version's and stays: the next pass finds both sides holding the same
// content and pairs them, as it does after a walk cut short. A finalise ahead that fails leaves
// the batch to the taker, whose own finalise meets the failure as it would have. One that
// succeeds leaves nothing to resume: the send drops its job and copy itself, and the taker only
// records the server file (a kill before that record leaves the server file, which the next pass
// pairs by content).
//
// Every offer carries the group of the walk it belongs to (the walk's index of the folder
// holding the file), so that the walk can give up what it left untaken in the folders it has
// finished while the sends of the folders after them go on.
//
// Thread contract: Offer, Take, DiscardAll and EndThreads are called by one thread at a time (the
// synchronisation thread); sends run on the object's own pool of `window` threads, made at the
// first Offer and kept from folder to folder until EndThreads. DiscardAll closes the object's
// own connection to the job database (so that none stays open between folders). mutex_ guards
// entries_ and running_, and the state and results of every entry; jobsMutex_ guards jobs_. When
// both are held, mutex_ is taken first.
class UploadPrefetcher {
 public:
  using JobPtr = boost::shared_ptr<FileTransferJob>;

  // What the taker finalises: the host's answer, and the job posted for the send, which the
  // taker cleans up as its own once the file is finalised (none for a file finalised ahead,
  // whose send dropped its job and copy once the server file held the bytes).
  struct Sent {
    IWorkspaceTransferAPI::FTFUploadResult result;
    JobPtr job;
    // The server file made or updated ahead from the batch, when the offer asked for it and it
    // succeeded.
    boost::optional<FileInformation> finalised;
  };

  UploadPrefetcher(boost::shared_ptr<IWorkspaceTransferAPI> api, std::wstring jobDatabasePath,
                   std::size_t window);
  // Discards everything still sent or sending.
  ~UploadPrefetcher();
  UploadPrefetcher(const UploadPrefetcher&) = delete;
  UploadPrefetcher& operator=(const UploadPrefetcher&) = delete;

  // Starts sending the local file found at localPath for the job described (its ID, action,
  // source and destination; slot and copy are the send's), into the server folder, unless the
  // file is offered already. For a changed file, serverMD5 is the MD5 the server lists for the
  // revision replaced (empty when unknown). False, and nothing started, when `window` sends wait
  // to be taken (or the window is 0).
  bool Offer(const FileTransferJob& job, const std::wstring& serverFolderID,
             const std::wstring& localPath, bool finaliseAhead, std::size_t group,
             const std::wstring& serverMD5);
  // Whether `window` sends wait to be taken, so that an Offer now would start nothing.
  bool Full();
  // The batch holding all the bytes of exactly this version of the file for this folder (and,
  // for one finalised ahead, over this revision; replaced is null for a new file), once its send
  // has ended; null when the file was not offered, its send failed, or another version or
  // destination was offered. Sends offered before it and not taken are given up with their jobs.
  // Returns only once no send of this file runs, so that the caller finds in the job database
  // the send's job or a job the send left to resume, never one still being written to.
  std::unique_ptr<Sent> Take(const FileInformation& localFile, const std::wstring& serverFolderID,
                             const FileInformation* replaced);
  // Gives up, with their jobs, the sends of the groups up to `group` that were not taken (the
  // walk gave every file of those folders its turn), and waits for them to end; later groups'
  // sends go on.
  void DiscardThrough(std::size_t group);
  // Stops every send and waits for them to end. With keepJobs the jobs of sends that got their
  // slots stay, to be resumed; without, they go with their copies.
  void DiscardAll(bool keepJobs);
  // DiscardAll keeping jobs, then ends the threads (at the end of a pass: a walk of many small
  // folders would otherwise make a pool for each).
  void EndThreads();

  // The largest file sent from memory.
  static constexpr std::size_t kSentFromMemory = 64 * 1024;

 private:
  struct Entry;
  using EntryPtr = std::shared_ptr<Entry>;

  void Send(const EntryPtr& entry);
  // The send of a small file; null when the file changed while it was read.
  std::unique_ptr<Sent> SendFromMemory(Entry& entry);
  // The send of a larger file from its copy, held by the job posted before the first byte (both
  // left in `posted` and `copy` for the caller to settle); null when the file changed while it
  // was copied.
  std::unique_ptr<Sent> SendFromCopy(Entry& entry, JobPtr& posted, std::wstring& copy);
  // Sends the stream's bytes in the slot and finalises them when the offer asked for it.
  std::unique_ptr<Sent> SendInSlot(Entry& entry,
                                   const IWorkspaceTransferAPI::FTFUploadParams& params,
                                   IInputStream& stream);
  void FinaliseAhead(const Entry& entry, Sent& sent);
  // Undoes what a send finalised ahead for a walk that did not take it: a new server file is
  // deleted; an update, of the offered version's bytes, stays.
  void DropFinalised(const Entry& entry, const FileInformation& finalised);
  // REQUIRES: mutex_ held. Stops the entry's send; its job and copy go too unless keepJob.
  void GiveUpLocked(const EntryPtr& entry, bool keepJob);
  // REQUIRES: mutex_ held. Whether a send of the file has not ended yet.
  bool SendRunningLocked(const std::wstring& fileID) const;
  void PostJob(const FileTransferJob& job);
  // Removes the job and its copy.
  void DropJob(const JobPtr& job);

  const boost::shared_ptr<IWorkspaceTransferAPI> api_;
  const std::wstring jobDatabasePath_;
  const std::size_t window_;
  std::unique_ptr<boost::asio::thread_pool> pool_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<EntryPtr> entries_;   // in the order offered, none taken yet
  std::vector<EntryPtr> running_;  // sends not ended, given up ones included
  std::mutex jobsMutex_;
  std::unique_ptr<SQLiteFileTransferJobDatabase> jobs_;
};

}  // namespace ZEV
