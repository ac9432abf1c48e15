#pragma once

#include <cstddef>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

class IFileTransferStrategy;

// Whether the record is the half of a file moved between folders that only holds the move's
// source: its move runs in the folder that holds the side's Current state.
bool IsMoveSourceHalf(const SynchronizedFolder& folder, const SynchronizedFile& file);

// Offers the transfers of the records after the one the file walk is at, in the walk's order
// across folders, so that the bytes of files in the next folders move while the walk completes
// this folder's files one after another (a walk of many folders that each hold a changed file
// or two would otherwise wait for every transfer in full). The folders' order is the walk's:
// files first, then each subfolder that was made and is not on the path already, depth first.
// Each offer names the folder's place in that order as its group, so that what the walk leaves
// untaken in a folder it has finished goes, while the next folders' transfers go on.
//
// Offers are hints made on the records as the analysis decided them (the record at hand as the
// walk decided it afresh); the walk's own decision and the transfers' checks overrule them.
// Should the walk enter a folder out of this order, nothing more is offered in this pass.
//
// Lives on the walk's stack, on the synchronisation thread. Ends by giving up every transfer
// still untaken: after WalkedEveryFolder as not wanted, else (a walk cut short) keeping the
// sends' jobs to resume.
class TransferLookahead {
 public:
  // strategy null: nothing is offered.
  TransferLookahead(IFileTransferStrategy* strategy, const FolderPath& path);
  ~TransferLookahead();
  TransferLookahead(const TransferLookahead&) = delete;
  TransferLookahead& operator=(const TransferLookahead&) = delete;

  // The walk enters the folder (the path's last), before its first record.
  void Enter(const SynchronizedFolder& folder);
  // The walk is at record `index` of the folder entered last; offers what follows it.
  void OfferFrom(std::size_t index);
  // The walk gave every record of the folder entered last its turn.
  void FolderDone();
  void WalkedEveryFolder() { walkedEverything_ = true; }

 private:
  void Plan(FolderPath& path);
  bool Offer(const SynchronizedFolder& folder, const SynchronizedFile& file, std::size_t group);

  IFileTransferStrategy* const strategy_;
  std::vector<boost::shared_ptr<SynchronizedFolder>> order_;
  std::size_t entered_ = 0;      // the folder the walk is in, an index into order_
  bool started_ = false;         // a folder was entered
  bool inOrder_ = true;          // the walk has kept to order_
  std::size_t nextFolder_ = 0;   // the next record to offer: folder index and record index
  std::size_t nextFile_ = 0;
  bool walkedEverything_ = false;
};

}  // namespace ZEV
