#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

namespace ZEV {

class IAbortOperationCheck;
class IFileSynchronizationDatabase;
class IFileSynchronizationStatusListener;
class SyncEngineExceptionHandler;
class SynchronizedFolder;

// The per-file half of a synchronisation pass, as the context holds it. path
// is the pass's folder path: the records from the root down to the folder
// worked on, which is the last element.
//
// Thread contract: used on the synchronisation thread of its context only.
class IFileSynchronizationDelegate {
 public:
  typedef std::vector<boost::shared_ptr<SynchronizedFolder>> FolderPath;

  virtual ~IFileSynchronizationDelegate() = default;

  virtual void AnalyzeFiles(FolderPath& path) = 0;
  virtual bool SynchronizeFiles(FolderPath& path) = 0;
  virtual void SetStatusListener(
      boost::shared_ptr<IFileSynchronizationStatusListener> listener) = 0;
  virtual void SetAbortCheck(boost::shared_ptr<IAbortOperationCheck> check) = 0;
  virtual void SetExceptionHandler(boost::shared_ptr<SyncEngineExceptionHandler> handler) = 0;
  // The database of the last synchronised states; a plain getter.
  virtual boost::shared_ptr<IFileSynchronizationDatabase> GetFileSynchronizationDatabase() = 0;
};

}  // namespace ZEV
