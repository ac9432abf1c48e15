/*
 * Answers each over-limit question by passing it to the shared UI controller, which is fetched
 * again on each call, so no answer is kept here. The yes-or-no, count and path questions go
 * through Ask, which gives false, 0 or an empty list when there is no controller. The two folder
 * limits go through Limit, which reads the controller's options and otherwise takes the value of a
 * newly built OptionInformation.
 */
#include "agent/notify/UIControllerOverLimitConditions.h"

#include "agent/UIControllerCommon.h"
#include "foundation/options/OptionInformation.h"
#include "foundation/options/OptionManagement.h"
#include "session/ISessionSynchronizationController.h"

namespace ZEV {
namespace {

boost::shared_ptr<UIControllerCommon> CommonController() {
  return UIControllerCommon::InstanceCommon();
}

// Answer is deduced from quiet alone, and the query's result is converted to it: false makes the
// call return bool, 0 makes it return int.
template <typename Answer, typename Query>
Answer Ask(Query query, Answer quiet) {
  // The local pointer keeps the controller alive until the query has returned, and the null test
  // and the call use the same instance.
  const boost::shared_ptr<UIControllerCommon> controller = CommonController();
  return controller ? query(*controller) : quiet;
}

unsigned long long Limit(OptionType type) {
  const boost::shared_ptr<UIControllerCommon> controller = CommonController();
  const boost::shared_ptr<OptionManagement> options =
      controller ? controller->GetOptions() : boost::shared_ptr<OptionManagement>();
  return options ? options->GetOptionByType(type).GetValue()
                 : OptionInformation(type).GetValue();
}

}  // namespace

bool UIControllerOverLimitConditions::HasExceededAvailableStorage() {
  return Ask([](UIControllerCommon& c) { return c.HasExceededAvailableStorage(); }, false);
}

bool UIControllerOverLimitConditions::IsPaused() {
  return Ask(
      [](UIControllerCommon& c) {
        // The synchronisation controller is tested separately, as it can be absent while the UI
        // controller exists; that counts as not paused.
        const boost::shared_ptr<ISessionSynchronizationController> sync = c.GetSyncController();
        return sync && sync->IsPaused();
      },
      false);
}

int UIControllerOverLimitConditions::GetConnectionRetries() {
  return Ask([](UIControllerCommon& c) { return c.GetConnectionRetries(); }, 0);
}

int UIControllerOverLimitConditions::GetTimeoutRetries() {
  return Ask([](UIControllerCommon& c) { return c.GetTimeoutRetries(); }, 0);
}

bool UIControllerOverLimitConditions::HasUploadFolderFileLimitError() {
  return Ask([](UIControllerCommon& c) { return c.HasUploadFolderFileLimitError(); }, false);
}

bool UIControllerOverLimitConditions::HasDownloadAccessDeniedError() {
  return Ask([](UIControllerCommon& c) { return c.HasDownloadAccessDeniedError(); }, false);
}

bool UIControllerOverLimitConditions::HasUploadFolderFolderLimitError() {
  return Ask([](UIControllerCommon& c) { return c.HasUploadFolderFolderLimitError(); }, false);
}

bool UIControllerOverLimitConditions::HasUploadFileSizeExceededError() {
  return Ask([](UIControllerCommon& c) { return c.HasUploadFileSizeExceededError(); }, false);
}

IOverLimitConditions::PathList
UIControllerOverLimitConditions::GetSessionUploadFolderFileLimitErrorPaths() {
  // The fallback has to be written as PathList(), because Ask could not deduce its return type
  // from empty braces.
  return Ask([](UIControllerCommon& c) { return c.GetSessionUploadFolderFileLimitErrorPaths(); },
             PathList());
}

IOverLimitConditions::PathList
UIControllerOverLimitConditions::GetSessionDownloadAccessDeniedFilePaths() {
  return Ask([](UIControllerCommon& c) { return c.GetSessionDownloadAccessDeniedFilePaths(); },
             PathList());
}

IOverLimitConditions::PathList
UIControllerOverLimitConditions::GetSessionUploadFolderFolderLimitErrorPaths() {
  return Ask(
      [](UIControllerCommon& c) { return c.GetSessionUploadFolderFolderLimitErrorPaths(); },
      PathList());
}

IOverLimitConditions::PathList
UIControllerOverLimitConditions::GetSessionUploadFileSizeExceededErrorPaths() {
  return Ask(
      [](UIControllerCommon& c) { return c.GetSessionUploadFileSizeExceededErrorPaths(); },
      PathList());
}

// Limit is used here and not Ask, since a quiet 0 would read as a limit of no files at all.
unsigned long long UIControllerOverLimitConditions::MaxFilesInFolder() {
  return Limit(kOptionMaxFilesInFolder);
}

unsigned long long UIControllerOverLimitConditions::MaxFoldersInFolder() {
  return Limit(kOptionMaxFoldersInFolder);
}

}  // namespace ZEV
