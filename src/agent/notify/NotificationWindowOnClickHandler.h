#pragma once

#include <memory>
#include <string>

namespace ZEV {

// What clicking a notification does. A desktop notification carries its action as text
// (serialize), from which deserializeNotification rebuilds it when the click arrives.
class NotificationWindowOnClickHandler {
 public:
  virtual ~NotificationWindowOnClickHandler() = default;

  virtual void NotificationWindowOnClick() = 0;
  virtual std::wstring name() const = 0;
  // name() + ":" + the argument, if any.
  virtual std::wstring serialize() const;

  // The action of a serialised text, or none. Only the first ":" separates name and
  // argument, so a path holding colons comes back whole.
  static std::unique_ptr<NotificationWindowOnClickHandler> deserializeNotification(
      const std::wstring& text);
};

class OnNotificationClickNULL : public NotificationWindowOnClickHandler {
 public:
  void NotificationWindowOnClick() override {}
  std::wstring name() const override { return L"NotificationClickNULL"; }
};

class OnNotificationClickOpenRootFolder : public NotificationWindowOnClickHandler {
 public:
  void NotificationWindowOnClick() override;
  std::wstring name() const override { return L"NotificationClickOpenRootFolder"; }
};

class OnNotificationClickOpenFolder : public NotificationWindowOnClickHandler {
 public:
  explicit OnNotificationClickOpenFolder(std::wstring path) : mPath(std::move(path)) {}
  void NotificationWindowOnClick() override;
  std::wstring name() const override { return L"NotificationClickOpenFolder"; }
  std::wstring serialize() const override;
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

// Shows the file or folder selected in its folder.
class OnNotificationClickOpenFile : public NotificationWindowOnClickHandler {
 public:
  explicit OnNotificationClickOpenFile(std::wstring path) : mPath(std::move(path)) {}
  void NotificationWindowOnClick() override;
  std::wstring name() const override { return L"NotificationClickOpenFile"; }
  std::wstring serialize() const override;
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

// Opens the upgrade page signed in. The token is fetched off the main thread; the page opens
// when it arrives, without it after a failure.
class OnNotificationClickViewAccount : public NotificationWindowOnClickHandler {
 public:
  void NotificationWindowOnClick() override;
  std::wstring name() const override { return L"NotificationClickViewAccount"; }
};

class OnNotificationClickSSRAFolderAgg : public NotificationWindowOnClickHandler {
 public:
  void NotificationWindowOnClick() override {}
  std::wstring name() const override { return L"NotificationClickSSRAFolderAgg"; }
};

}  // namespace ZEV
