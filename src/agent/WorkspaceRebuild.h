#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace ZEV {

class IConfiguration;
class ISynchronizationController;

// Moves the server mirror, the synchronisation state, the ID map and the transfer jobs out of
// the administration folder, so that the next passes rebuild them; the local workspace view,
// the contacts and the statistics stay.
//
// Each database goes with its "-wal", "-shm" and "-journal" files (the side files first, so
// that no journal is ever left beside a missing database, where SQLite would replay it into a
// new one). The files go to a fresh private scratch folder inside the administration folder
// (the same file system, so every move is one rename), which is deleted when all moved; when
// a move fails, whatever moved goes back.
//
// Nothing moves while a pass runs or while this process holds any of the files open (the
// synchronisation engine keeps its database connections while its session lives): moving a
// database under an open connection would corrupt it.
//
// Thread contract: main thread; the caller has paused synchronisation.
class WorkspaceRebuild {
 public:
  WorkspaceRebuild(boost::shared_ptr<IConfiguration> configuration,
                   boost::shared_ptr<ISynchronizationController> controller);

  // True when every present database (with its side files) left the administration folder.
  // Failures of the move are logged and rolled back; failures of the checks throw.
  bool Run();

  // Inside a catch handler: logs the exception being handled as a failure of the rebuild step
  // `what` ("Exception in <signature>: <exception>. <what>").
  static void LogFailure(const wchar_t* what);

  // The suffixes of the files that belong to a database file, side files first.
  static const std::vector<std::wstring>& FileSuffixes();

 private:
  struct Move {
    std::wstring from;
    std::wstring to;
  };

  // True when none of the files is open in this process.
  bool FilesClosed(const std::vector<std::wstring>& paths) const;
  void RollBack(const std::vector<Move>& moved);

  boost::shared_ptr<IConfiguration> mConfiguration;
  boost::shared_ptr<ISynchronizationController> mController;
};

}  // namespace ZEV
