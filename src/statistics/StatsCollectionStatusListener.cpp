/*
 * Feeds a statistics database from the events of synchronisation passes. A pass start writes a
 * begin record and sets the start time; its ending runs EndOfCycle, which writes the duration with
 * fresh file and folder counts. In between, the failure handlers sort errors three ways:
 * LocalError stores the given type, TransferError stores the direction, and DoFileError picks a
 * server or a local record from the exception. The analysis flag goes along with local and
 * transfer errors. Initialize has to run first, as without a database the handlers drop what they
 * receive.
 */
#include "statistics/StatsCollectionStatusListener.h"

#include <boost/thread/thread_time.hpp>

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "statistics/SQLitePhoneHomeDatabase.h"

namespace ZEV {

namespace {

// Both outputs have the same type, so swapping them would compile and quietly exchange the two
// counts. Folders are queried first here, although files come first in the signature.
void CountConfiguredLocalView(std::uint64_t& files, std::uint64_t& folders) {
  // The object lives only for this call, and the path is read from the configuration each time.
  SQLiteSelectiveSyncLWVDatabase lwv(AppManager()->GetConfiguration()->GetLWVDatabasePath());
  lwv.GetFoldersCount(folders);
  lwv.GetFilesCount(files);
}

}  // namespace

// An empty function is replaced here, because calling it at the end of a pass would throw
// std::bad_function_call.
StatsCollectionStatusListener::StatsCollectionStatusListener(LocalViewCounter counter)
    : counter_(counter ? std::move(counter) : LocalViewCounter(CountConfiguredLocalView)) {}

StatsCollectionStatusListener::~StatsCollectionStatusListener() {
  // Releases the context before the database; counter_ goes afterwards, with the other members.
  context_.reset();
  database_.reset();
}

void StatsCollectionStatusListener::Initialize(ContextPtr context) {
  IFileSynchronizationStatusListener::Initialize(context);
  context_ = context;
  // Holding this shared pointer keeps the process-wide object alive, which PhoneHomeDatabase
  // itself tracks only weakly. When it is empty, the error is logged here and later events record
  // nothing; it isn't asked for again until the next Initialize.
  database_ = SQLitePhoneHomeDatabase::PhoneHomeDatabase();
  if (!database_) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStatistics, L"failed to obtain phone home database");
  }
}

void StatsCollectionStatusListener::OnSynchronizationStart(bool) {
  if (!database_) {
    return;
  }
  database_->AddSyncBeginRecord();
  // Taken after the begin record is written, so the time of that write is not part of the pass. If
  // the write throws, the earlier start time stays.
  cycleStart_ = boost::get_system_time();
}

void StatsCollectionStatusListener::EndOfCycle() {
  if (!database_) {
    return;
  }
  // Measured before counting, so a slow count of the local view doesn't lengthen the recorded
  // pass. It relies on the time set by OnSynchronizationStart: a start at 10:00:00 and an end at
  // 10:01:30 give 90 seconds.
  const boost::posix_time::time_duration duration = boost::get_system_time() - cycleStart_;
  std::uint64_t files = 0;
  std::uint64_t folders = 0;
  counter_(files, folders);
  database_->AddSyncEndRecord(duration, static_cast<std::int64_t>(files),
                              static_cast<std::int64_t>(folders));
}

// For failures where the type alone is kept: the exception's text and status don't reach the
// database.
void StatsCollectionStatusListener::LocalError(PhoneHomeFileErrorType type) {
  if (database_) {
    database_->AddLocalFileError(type, analysing_);
  }
}

void StatsCollectionStatusListener::TransferError(bool upload, const std::exception& e) {
  if (database_) {
    database_->AddFileXferError(upload, e, analysing_);
  }
}

void StatsCollectionStatusListener::DoFileError(PhoneHomeFileErrorType type,
                                                const std::exception& e) {
  if (!database_) {
    return;
  }
  const ServerException* server = dynamic_cast<const ServerException*>(&e);
  // Status 0 stands for an exception that isn't a ServerException. It falls below 200, so a plain
  // std::runtime_error gives a server record, just as a 403 does, while a ServerException with 200
  // gives a local one.
  const unsigned long status = server != nullptr ? server->GetHTTPResponse() : 0;
  if (status < 200 || status > 299) {
    database_->AddServerErrorRecord(e);
  } else {
    database_->AddLocalFileError(type, analysing_);
  }
}

void StatsCollectionStatusListener::SetReadOnlyFolderError(FolderPtr, ESynchronizationDirection,
                                                           const std::exception& e) {
  DoFileError(kPhoneHomeReadOnlyFolderError, e);
}
void StatsCollectionStatusListener::SetTypeFolderError(FolderPtr, ESynchronizationDirection,
                                                       const std::exception&) {
  LocalError(kPhoneHomeFolderTypeError);
}
void StatsCollectionStatusListener::SetShareFlagFolderError(FolderPtr, ESynchronizationDirection,
                                                            const std::exception&) {
  LocalError(kPhoneHomeShareFlagError);
}
void StatsCollectionStatusListener::CreateFolderError(FolderPtr, FolderPtr,
                                                      ESynchronizationDirection,
                                                      const std::exception&) {
  LocalError(kPhoneHomeCreateFolderError);
}
void StatsCollectionStatusListener::SetNewFolderError(FolderPtr, FolderPtr, const std::exception&) {
  LocalError(kPhoneHomeCreateFolderError);
}
void StatsCollectionStatusListener::PutFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                                                   const std::exception&) {
  LocalError(kPhoneHomePutFolderError);
}
void StatsCollectionStatusListener::DeleteFolderError(FolderPtr, ESynchronizationDirection,
                                                      const std::exception& e) {
  DoFileError(kPhoneHomeDeleteFolderError, e);
}
// Shares its type with DeleteFolderError, so a local record doesn't show which of the two failed.
void StatsCollectionStatusListener::RemoveFolderError(FolderPtr, ESynchronizationDirection,
                                                      const std::exception& e) {
  DoFileError(kPhoneHomeDeleteFolderError, e);
}
void StatsCollectionStatusListener::RenameFolderError(FolderPtr, ESynchronizationDirection,
                                                      const std::exception& e) {
  DoFileError(kPhoneHomeRenameFolderError, e);
}
void StatsCollectionStatusListener::SetLocalContentFolderError(FolderPtr, ESynchronizationDirection,
                                                               const std::exception& e) {
  DoFileError(kPhoneHomeLocalContentError, e);
}
void StatsCollectionStatusListener::MoveFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                                                    const std::exception& e) {
  DoFileError(kPhoneHomeMoveFolderError, e);
}
void StatsCollectionStatusListener::MoveFolderBackError(FolderPtr, FolderPtr,
                                                        ESynchronizationDirection,
                                                        const std::exception& e) {
  DoFileError(kPhoneHomeMoveFolderError, e);
}
void StatsCollectionStatusListener::UploadFileError(FolderPtr, FilePtr, bool,
                                                    const std::exception& e) {
  TransferError(true, e);
}
void StatsCollectionStatusListener::DownloadFileError(FolderPtr, FilePtr, bool,
                                                      const std::exception& e) {
  TransferError(false, e);
}
// Counted as a download error, with nothing to mark it as a repeated one.
void StatsCollectionStatusListener::RedownloadFileError(FolderPtr, FilePtr, bool,
                                                        const std::exception& e) {
  TransferError(false, e);
}
// Goes straight to a local record, whereas the folder counterpart lets DoFileError look at the
// status first.
void StatsCollectionStatusListener::SetLocalContentFileError(FolderPtr, FilePtr, bool,
                                                             const std::exception&) {
  LocalError(kPhoneHomeLocalContentError);
}
void StatsCollectionStatusListener::DeleteFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                                                    const std::exception& e) {
  DoFileError(kPhoneHomeDeleteFileError, e);
}
void StatsCollectionStatusListener::RenameFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                                                    const std::exception& e) {
  DoFileError(kPhoneHomeRenameFileError, e);
}
// Recorded as a local error whatever the exception, but under the same type as DeleteFileError.
void StatsCollectionStatusListener::RemoveLocalFileError(FolderPtr, FilePtr,
                                                         const std::exception&) {
  LocalError(kPhoneHomeDeleteFileError);
}
void StatsCollectionStatusListener::LocalFileSetParentError(FolderPtr, FilePtr,
                                                            const std::exception&) {
  LocalError(kPhoneHomeLocalContentError);
}
void StatsCollectionStatusListener::MoveFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                                                  const std::exception& e) {
  DoFileError(kPhoneHomeMoveFileError, e);
}
void StatsCollectionStatusListener::MoveFileBackError(FolderPtr, FilePtr, ESynchronizationDirection,
                                                      const std::exception& e) {
  DoFileError(kPhoneHomeMoveFileError, e);
}
void StatsCollectionStatusListener::SetCapabilitesFileError(FolderPtr, FilePtr,
                                                            ESynchronizationDirection,
                                                            const std::exception& e) {
  DoFileError(kPhoneHomeMoveFileError, e);
}

}  // namespace ZEV
