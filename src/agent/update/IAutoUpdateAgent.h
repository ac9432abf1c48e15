#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "agent/update/IUpdateNotification.h"
#include "agent/update/UpdateInstallRoute.h"
#include "agent/update/UpdateSignatureVerifier.h"
#include "localmodel/streams/IProgressListener.h"
#include "serverapi/SUpdateManifest.h"

namespace ZEV {

class IInputStream;
class ILoginSession;

// Keeps the agent current: asks the service for the newest version, downloads the archive of a
// newer one into the application updates folder and keeps the manifest for the user interface.
// An archive counts as downloaded only once its detached Ed25519 signature (the download URL
// with ".sig" added to its path) has been checked against the key the agent was built with;
// until then it lives under a temporary name in the updates folder and is deleted when
// anything fails. The signature is fetched first, and the archive is read only up to its bound
// (the manifest's size, never more than the setting "MaxUpdateArchiveBytes"), so that a server
// cannot fill the disk before the check refuses what it sent.
//
// Thread contract:
// - ProcessUpdate, DownloadManifest and DownloadUpdate run on the update thread.
// - mutex_ guards manifest_ only; it is never held during a request or a download. Readers
//   (IsUpdateAvailable, GetUpdateDescription, GetUpdateReleaseNotesURL, IsMandatory) may run
//   on any thread.
// - stopped_ is written by the platform agent's Start and Stop and read by OnProgress on the
//   update thread.
// - SetUpdateNotification belongs to the main thread, before Start.
class IAutoUpdateAgent : public IProgressListener {
 public:
  static constexpr const wchar_t* kUpdateIntervalKey = L"NewVersionUpdateInterval";
  // The largest archive the agent downloads, in bytes (decimal); a missing, malformed or zero
  // value means kDefaultArchiveLimit.
  static constexpr const wchar_t* kArchiveLimitKey = L"MaxUpdateArchiveBytes";
  static constexpr unsigned long long kDefaultArchiveLimit = 256ULL * 1024 * 1024;

  // The agent of this platform, built with the installed version and the signing key of this
  // build. Without a built-in key checks run but no archive is ever downloaded.
  static boost::shared_ptr<IAutoUpdateAgent> CreateUpdateAgent(
      boost::shared_ptr<ILoginSession> session);

  ~IAutoUpdateAgent() override;

  // Throws OperationAbortedException once the agent is stopped: this ends a download under way
  // at its next block.
  void OnProgress(std::uint64_t bytesSoFar) override;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // A newer version than the installed one is known and checks are not switched off.
  virtual bool IsUpdateAvailable();
  virtual bool InstallUpdate() = 0;
  // Whether InstallUpdate can install an available update here, and if not, where it comes
  // from instead.
  virtual UpdateInstallRoute GetInstallRoute() = 0;
  // The current manifest's description when an update is available, else empty.
  virtual std::wstring GetUpdateDescription();
  // The current manifest's release notes link and mandatory flag (empty and false before the
  // first manifest).
  virtual std::wstring GetUpdateReleaseNotesURL();
  virtual bool IsMandatory();
  // One check. Every failure passes to the caller and leaves the current manifest, the
  // recorded version and the archives on disk as they were.
  virtual void ProcessUpdate();
  // Removes every entry of the updates folder but the archive at `installerPath` and its
  // signature; failures are ignored.
  virtual void RemoveOldVersions(const std::wstring& installerPath) = 0;
  // The name the service knows this platform's agent by.
  virtual std::wstring GetManifestName() = 0;

  // The preference "AutoUpdate" exists (whatever its value).
  bool IsInhibited();
  // Dotted decimal numbers, each piece converted strictly to int (bad_lexical_cast otherwise);
  // empty text reads as "0.0.0.0".
  static void ParseVersionString(const std::wstring& version, std::vector<int>& parts);
  // -1, 0 or 1; missing trailing parts count as 0.
  static int CompareVersionStrings(const std::wstring& a, const std::wstring& b);
  std::wstring GetDownloadedVersion();
  void SetDownloadedVersion(const std::wstring& version);
  static std::wstring GetDefaultUpdateIntervalInMinutes();
  // The updates folder joined with the dashed version, "-" and the URL's last path segment
  // (query and fragment dropped). Throws bad_lexical_cast for a version that does not parse and
  // UnexpectedServerResponseException when the segment is not a plain file name.
  std::wstring GetInstallerPath(const std::wstring& downloadUrl, const std::wstring& version);
  boost::shared_ptr<SUpdateManifest> DownloadManifest();
  // Fetches the signature, downloads the archive up to its bound and verifies it, then puts
  // it and its signature into place. False (nothing downloaded) when no signing key is built
  // in; failures are exceptions.
  bool DownloadUpdate(boost::shared_ptr<SUpdateManifest> manifest);
  void SetUpdateNotification(boost::shared_ptr<IUpdateNotification> notification);

 protected:
  // Drops a stored "MandatoryUpdate" that is not newer than `installedVersion`, or that is not
  // a version at all (with a warning). `publicKeyPem` is the key archives must be signed with.
  IAutoUpdateAgent(boost::shared_ptr<ILoginSession> session, const std::wstring& installedVersion,
                   const std::string& publicKeyPem);

  const std::wstring& InstalledVersion() const { return installedVersion_; }
  boost::shared_ptr<IUpdateNotification> GetUpdateNotification() const { return notification_; }
  // The current manifest's mandatory flag, read under the lock (false without a manifest).
  bool CurrentManifestIsMandatory();
  // The current manifest (empty before the first check), taken under the lock.
  boost::shared_ptr<SUpdateManifest> CurrentManifest();
  const UpdateSignatureVerifier& Verifier() const { return verifier_; }
  static std::wstring GetUpdatesFolder();

  std::atomic<bool> stopped_{true};

 private:
  // The response body of a GET of a public file, sent without credentials.
  boost::shared_ptr<IInputStream> OpenPublicFile(const std::wstring& url);
  // The detached signature at `url`, at most a few kilobytes.
  std::string ReadSignature(const std::wstring& url);
  // The most bytes the archive of `manifest` may have.
  static unsigned long long ArchiveLimit(const SUpdateManifest& manifest);
  // Writes the signature next to the archive's final name, through a temporary file.
  void PlaceSignature(const std::wstring& folder, const std::wstring& installerPath,
                      const std::string& signature);

  boost::shared_ptr<IUpdateNotification> notification_;
  boost::shared_ptr<SUpdateManifest> manifest_;  // guarded by mutex_
  boost::shared_ptr<ILoginSession> session_;
  boost::mutex mutex_;
  const std::wstring installedVersion_;
  const UpdateSignatureVerifier verifier_;
};

}  // namespace ZEV
