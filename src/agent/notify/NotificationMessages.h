#pragma once

#include <string>

namespace ZEV {

// The texts of every notification. Parts shown in bold are wrapped in
// <b class="highlighted">...</b>; file and folder names are shortened to 25 characters and
// have "&", "<" and ">" written as entities, so that a name can never open or close a span.
// The counts of the summaries are followed by the plural word even when they are 1.

std::wstring FileAddedMessage(const std::wstring& fileName, const std::wstring& folderName,
                              bool shared);
std::wstring FileModifiedMessage(const std::wstring& fileName, const std::wstring& folderName,
                                 bool shared);
std::wstring FileDeletedMessage(const std::wstring& fileName, const std::wstring& folderName,
                                bool shared);
std::wstring FileRenamedMessage(const std::wstring& fileName, const std::wstring& folderName,
                                bool shared);
std::wstring FolderAddedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                bool parentIsRoot, bool shared);
std::wstring FolderModifiedMessage(const std::wstring& folderName,
                                   const std::wstring& parentName, bool parentIsRoot,
                                   bool shared);
std::wstring FolderDeletedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                  bool topLevel, bool shared);
std::wstring FolderRenamedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                  bool topLevel, bool shared);
std::wstring FolderMovedMessage(const std::wstring& folderName, const std::wstring& parentName,
                                bool topLevel, bool shared);
std::wstring AddedSharedFolderMessage(const std::wstring& folderName);
std::wstring RecentlyAddedFolderMessage(const std::wstring& folderName);

std::wstring FileSummaryMessage(long added, long deleted, long modified);
std::wstring FolderSummaryMessage(long added, long deleted);
std::wstring RecentlyAddedFolderSummaryMessage(long count);

std::wstring OverQuotaMessage();
std::wstring SyncPausedMessage();
std::wstring NoInternetConnectionMessage();
std::wstring InternetTimeoutMessage();
std::wstring FileSizeOverLimitMessage(const std::wstring& fileName);
std::wstring FileSizeOverLimitAggregateMessage();
std::wstring FileInUseLimitMessage(const std::wstring& fileName);
std::wstring FileInUseAggregateMessage();
std::wstring FolderFileLimitMessage(const std::wstring& folderName, const std::wstring& limit);
std::wstring FolderFileLimitAggregateMessage(const std::wstring& limit);
std::wstring FolderFolderLimitMessage(const std::wstring& folderName, const std::wstring& limit);
std::wstring FolderFolderLimitAggregateMessage(const std::wstring& limit);
std::wstring FileZeroByteMessage(const std::wstring& fileName);
std::wstring FileZeroByteAggregateMessage();
std::wstring UpdateAvailableMessage(bool mandatory);

}  // namespace ZEV
