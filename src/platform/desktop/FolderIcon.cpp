/*
 * Stores an image's file URI as a GIO metadata attribute on a folder, after making sure that both
 * exist and that the attribute can be kept there. GIO objects and texts are held by smart pointers
 * that release them on each return path, while the attribute list and the error are released by
 * hand.
 */
#include "platform/desktop/FolderIcon.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

bool FolderIcon::KeepsMetadata(const std::string& folder) {
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(folder.c_str()),
                                                         &g_object_unref);
  GFileAttributeInfoList* spaces = g_file_query_writable_namespaces(file.get(), nullptr, nullptr);
  // The list names the attribute namespaces that can be written for this folder. A failed query
  // gives null and counts as no metadata.
  const bool keeps =
      spaces != nullptr && g_file_attribute_info_list_lookup(spaces, "metadata") != nullptr;
  if (spaces != nullptr) {
    g_file_attribute_info_list_unref(spaces);
  }
  return keeps;
}

bool FolderIcon::SetCustomIcon(const std::string& folder, const std::string& imageFile) {
  struct stat info;
  // The image is tested first, so it is the one named in the log when both are missing.
  for (const std::string* path : {&imageFile, &folder}) {
    if (stat(path->c_str(), &info) != 0) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils,
                   L"Folder icon not set: " << UTF8ToWide(*path) << L" is missing");
      return false;
    }
  }
  // Asked before writing, so a desktop without the service leaves a detail line instead of a
  // warning.
  if (!KeepsMetadata(folder)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUtils, L"No file metadata service: folder icon not set");
    return false;
  }
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(folder.c_str()),
                                                         &g_object_unref);
  std::unique_ptr<gchar, decltype(&g_free)> uri(
      g_filename_to_uri(imageFile.c_str(), nullptr, nullptr), &g_free);
  GError* error = nullptr;
  if (!uri || !g_file_set_attribute_string(file.get(), "metadata::custom-icon", uri.get(),
                                           G_FILE_QUERY_INFO_NONE, nullptr, &error)) {
    // A failed URI conversion, as for a relative image path, skips the GIO call and leaves error
    // null.
    if (error != nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils,
                   L"Folder icon not set: " << UTF8ToWide(error->message));
      g_error_free(error);
    }
    return false;
  }
  return true;
}

}  // namespace ZEV
