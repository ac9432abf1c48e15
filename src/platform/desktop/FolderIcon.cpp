#include "platform/desktop/FolderIcon.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <memory>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

bool FolderIcon::SetCustomIcon(const std::string& folder, const std::string& imageFile) {
  struct stat info;
  if (stat(imageFile.c_str(), &info) != 0 || stat(folder.c_str(), &info) != 0) {
    return false;
  }
  std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(folder.c_str()),
                                                         &g_object_unref);
  GFileAttributeInfoList* spaces = g_file_query_writable_namespaces(file.get(), nullptr, nullptr);
  const bool keepsMetadata =
      spaces != nullptr && g_file_attribute_info_list_lookup(spaces, "metadata") != nullptr;
  if (spaces != nullptr) {
    g_file_attribute_info_list_unref(spaces);
  }
  if (!keepsMetadata) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUtils, L"No file metadata service: folder icon not set");
    return false;
  }
  std::unique_ptr<gchar, decltype(&g_free)> uri(
      g_filename_to_uri(imageFile.c_str(), nullptr, nullptr), &g_free);
  GError* error = nullptr;
  if (!uri || !g_file_set_attribute_string(file.get(), "metadata::custom-icon", uri.get(),
                                           G_FILE_QUERY_INFO_NONE, nullptr, &error)) {
    if (error != nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kUtils,
                   L"Folder icon not set: " << UTF8ToWide(error->message));
      g_error_free(error);
    }
    return false;
  }
  return true;
}

}  // namespace ZEV
