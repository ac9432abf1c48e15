/*
 * Builds the wording of the notifications from names, counts and flags. File names go through F,
 * folder names through D and summary counts through Count, which add the bold span; the fixed
 * words around them stay plain. Folder messages choose their form from whether the folder is
 * shared and whether it sits at the top, while the summaries join only the parts whose count is
 * above zero. The functions keep no state between calls, and their results carry markup that has
 * to be parsed before it is shown as plain text.
 */
#include "agent/notify/NotificationMessages.h"

#include "agent/notify/NotificationMarkup.h"
#include "foundation/FileSystemPaths.h"

namespace ZEV {
namespace {

// Applies to the name before escaping, so entities do not use up any of the length.
constexpr unsigned int kShownNameLength = 25;
// Has to stay the same as the opening tag that NotificationMarkup searches for; with any
// difference the tag would be shown as text.
const std::wstring kBold = L"<b class=\"highlighted\">";
const std::wstring kBoldEnd = L"</b>";

// Shortens first and escapes second. In the other order the cut could fall inside an entity and
// leave half of it in the text.
std::wstring F(const std::wstring& name) {
  return kBold + NotificationMarkup::Escape(TruncateFileName(name, kShownNameLength)) + kBoldEnd;
}

std::wstring D(const std::wstring& name) {
  return kBold + NotificationMarkup::Escape(TruncateFolderName(name, kShownNameLength)) +
         kBoldEnd;
}

// The noun brings its own leading space: 3 with " files" gives "3 files" inside one bold span.
std::wstring Count(long count, const wchar_t* noun) {
  return kBold + std::to_wstring(count) + noun + kBoldEnd;
}

// "Shared Folder F was added to Tarnwick", "Folder F was added to shared folder P in
// Tarnwick" or "Folder F was added to Tarnwick", with " was added to" as the change.
std::wstring FolderChange(const std::wstring& folderName, const std::wstring& parentName,
                          bool atTop, bool shared, const std::wstring& change) {
  // The parent's name is used only for a shared folder below the top. Without sharing, atTop makes
  // no difference and the text names just the folder.
  if (shared && atTop) {
    return L"Shared Folder " + D(folderName) + change + L" Tarnwick";
  }
  if (shared) {
    return L"Folder " + D(folderName) + change + L" shared folder " + D(parentName) +
           L" in Tarnwick";
  }
  return L"Folder " + D(folderName) + change + L" Tarnwick";
}

}  // namespace

std::wstring FileAddedMessage(const std::wstring& fileName, const std::wstring& folderName,
                              bool shared) {
  return shared ? F(fileName) + L" was added to shared folder " + D(folderName) + L" in Tarnwick"
                : F(fileName) + L" was added to Tarnwick";
}

std::wstring FileModifiedMessage(const std::wstring& fileName, const std::wstring& folderName,
                                 bool shared) {
  return shared ? F(fileName) + L" was modified in shared folder " + D(folderName) +
                      L" in Tarnwick"
                : F(fileName) + L" was modified in Tarnwick";
}

std::wstring FileDeletedMessage(const std::wstring& fileName, const std::wstring& folderName,
                                bool shared) {
  return shared ? F(fileName) + L" in shared folder " + D(folderName) +
                      L" was deleted from Tarnwick"
                : F(fileName) + L" was deleted from Tarnwick";
}

std::wstring FileRenamedMessage(const std::wstring& fileName, const std::wstring& folderName,
                                bool shared) {
  return shared ? F(fileName) + L" was renamed in shared folder " + D(folderName) +
                      L" in Tarnwick"
                : F(fileName) + L" was renamed in Tarnwick";
}

std::wstring FolderAddedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                bool parentIsRoot, bool shared) {
  // The change text starts with a space and ends without one, because FolderChange adds the space
  // that follows it.
  return FolderChange(folderName, parentName, parentIsRoot, shared, L" was added to");
}

std::wstring FolderModifiedMessage(const std::wstring& folderName,
                                   const std::wstring& parentName, bool parentIsRoot,
                                   bool shared) {
  return FolderChange(folderName, parentName, parentIsRoot, shared, L" was modified in");
}

std::wstring FolderDeletedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                  bool topLevel, bool shared) {
  // Written out here instead of through FolderChange, since the parent share stands before the
  // verb: "Folder F in shared folder P was deleted".
  if (shared && topLevel) {
    return L"The shared folder " + D(folderName) + L" was deleted in Tarnwick";
  }
  if (shared) {
    return L"Folder " + D(folderName) + L" in shared folder " + D(parentName) +
           L" was deleted from Tarnwick";
  }
  return L"Folder " + D(folderName) + L"  was deleted from Tarnwick";
}

std::wstring FolderRenamedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                  bool topLevel, bool shared) {
  return FolderChange(folderName, parentName, topLevel, shared, L" was renamed in");
}

std::wstring FolderMovedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                bool topLevel, bool shared) {
  // Sharing is tested before the level, so a move into a share names that share even when topLevel
  // is set. Here shared has to describe the destination, not the moved folder.
  if (shared) {
    return L"Folder " + D(folderName) + L" was moved to shared folder " + D(parentName);
  }
  if (topLevel) {
    return L"Folder " + D(folderName) + L" was moved to Tarnwick";
  }
  // Unlike the other folder messages, this one names the parent even when it is not shared, as the
  // destination is the point of the message.
  return L"Folder " + D(folderName) + L" was moved to folder " + D(parentName);
}

std::wstring AddedSharedFolderMessage(const std::wstring& folderName) {
  return L"Shared folder " + D(folderName) + L" was added to Tarnwick";
}

std::wstring RecentlyAddedFolderMessage(const std::wstring& folderName) {
  // NotificationManager drops a queued repeat of this type by comparing texts, so two long folder
  // names that shorten to the same text count as one.
  return D(folderName) + L" was added to Tarnwick. Click to sync the folders";
}

// Joins up to three parts in the fixed order added, deleted, modified. Counts of 2, 1 and 3 give
// "2 files were added, 1 files were deleted, and 3 files were modified in Tarnwick". If all are
// zero only the ending is left, so callers check first.
std::wstring FileSummaryMessage(long added, long deleted, long modified) {
  const bool all = added > 0 && deleted > 0 && modified > 0;
  std::wstring text;
  if (added > 0) {
    text += Count(added, L" files") + L" were added";
  }
  if (all) {
    text += L", ";
  } else if (added > 0 && (deleted > 0 || modified > 0)) {
    text += L" and ";
  }
  if (deleted > 0) {
    text += Count(deleted, L" files") + L" were deleted";
  }
  if (all) {
    text += L", and ";
  } else if (added <= 0 && deleted > 0 && modified > 0) {
    text += L" and ";
  }
  if (modified > 0) {
    text += Count(modified, L" files") + L" were modified";
  }
  return text + L" in Tarnwick";
}

std::wstring FolderSummaryMessage(long added, long deleted) {
  std::wstring text;
  if (added > 0) {
    text += Count(added, L" folders") + L" were added";
  }
  // The joining word needs both counts: 2 and 0 give "2 folders were added in Tarnwick", while 0
  // and 2 start directly with the deleted part.
  if (added > 0 && deleted > 0) {
    text += L" and ";
  }
  if (deleted > 0) {
    text += Count(deleted, L" folders") + L" were deleted";
  }
  return text + L" in Tarnwick";
}

std::wstring RecentlyAddedFolderSummaryMessage(long count) {
  // An empty string means there is nothing to report, unlike the other summaries, which still
  // return their ending.
  if (count <= 0) {
    return std::wstring();
  }
  return Count(count, L" folders") + L" were added" + L" to Tarnwick. Click to sync the folders";
}

std::wstring OverQuotaMessage() {
  // The span only makes the words bold. The text holds no link; the click action travels
  // separately as a handler.
  return L"You have exceeded the available storage space in your Tarnwick account. " + kBold +
         L"Click here" + kBoldEnd + L" to upgrade";
}

std::wstring SyncPausedMessage() { return L"Syncing is paused"; }

std::wstring NoInternetConnectionMessage() {
  return L"There is no internet connection.  Please reconnect to the Internet";
}

std::wstring InternetTimeoutMessage() {
  return L"Failed to connect to Tarnwick. An attempt will be made to reconnect";
}

std::wstring FileSizeOverLimitMessage(const std::wstring& fileName) {
  return F(fileName) + L" exceeds your max allowed file size. Upgrade to increase your limit.";
}

// The aggregate forms, here and below, name no file or folder, so one text can stand for several.
std::wstring FileSizeOverLimitAggregateMessage() {
  return L"Some files exceed your max allowed file size. Upgrade to increase your limit.";
}

std::wstring FileInUseLimitMessage(const std::wstring& fileName) {
  return L"There's a new version of file " + F(fileName) +
         L" in the cloud. We can't sync it until the file is closed.";
}

std::wstring FileInUseAggregateMessage() {
  return L"There are new versions of some files in the cloud. We can't sync them until the "
         L"files are closed.";
}

// The limit arrives as finished text, so the caller decides how the number is written. It is
// inserted as it is, without shortening or escaping, and therefore must not contain markup
// characters.
std::wstring FolderFileLimitMessage(const std::wstring& folderName, const std::wstring& limit) {
  return L"You have more than " + limit + L" files in " + D(folderName) +
         L". Please move some files to another folder to continue sync.";
}

std::wstring FolderFileLimitAggregateMessage(const std::wstring& limit) {
  return L"You have more than " + limit +
         L" files in some folders. Please move some files to another folder to continue sync.";
}

std::wstring FolderFolderLimitMessage(const std::wstring& folderName,
                                      const std::wstring& limit) {
  return L"You have more than " + limit + L" folders in " + D(folderName) +
         L" folder. Please move some folders to another folder to continue sync.";
}

std::wstring FolderFolderLimitAggregateMessage(const std::wstring& limit) {
  return L"You have more than " + limit +
         L" folders in some folders. Please move some folders to another folder to continue "
         L"sync.";
}

std::wstring FileZeroByteMessage(const std::wstring& fileName) {
  return L"File " + F(fileName) + L" has 0 bytes. Please remove it or add content to it.";
}

std::wstring FileZeroByteAggregateMessage() {
  return L"You have 0-byte files that cannot be uploaded. Please remove it or add content to "
         L"it. ";
}

// Only the optional update invites a click for more information; the required one just states that
// it is ready.
std::wstring UpdateAvailableMessage(bool mandatory) {
  return mandatory ? L"A required update for Tarnwick is ready to be installed."
                   : L"An update for Tarnwick is ready to be installed. Click here for more "
                     L"information.";
}

}  // namespace ZEV
