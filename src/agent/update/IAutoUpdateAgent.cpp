/*
 * Fetches an update manifest, downloads the archive it names when that is newer than the installed
 * version, and answers questions from the last manifest kept. ProcessUpdate drives this: it checks
 * the version and file name, compares versions, lets DownloadUpdate fetch and verify, and then
 * records the version. The manifest is stored under mutex_ as the last step, so a pass that throws
 * leaves the former one in place. Preferences carry what must outlast a run: the mandatory version
 * and the downloaded one.
 */
#include "agent/update/IAutoUpdateAgent.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/thread/lock_guard.hpp>

#include <algorithm>

#include "foundation/AppManagerBase.h"
#include "foundation/DecimalText.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystemChanges.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/FileSystemQueries.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/IInputStream.h"
#include "localmodel/streams/LocalFileOutputStream.h"
#include "localmodel/streams/StreamFunctions.h"
#include "platform/http/CredentialPolicy.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/UpdateManifestQuery.h"
#include "session/ILoginSession.h"

namespace ZEV {

namespace {

// Used both for the address of the signature and for its local file beside the archive.
constexpr const wchar_t* kSignatureSuffixW = L".sig";
// An installer's name starts with its version, whose dots become hyphens, so it cannot begin with
// a dot as these temporary names do.
constexpr const wchar_t* kDownloadPrefix = L".download-";
// An Ed25519 signature is 64 bytes; anything much longer is not one.
constexpr std::size_t kSignatureReadLimit = 4096;
// With the usual limit of 255 bytes for a file name, this leaves 55 for the version, the hyphens
// and the signature suffix.
constexpr std::size_t kLongestArchiveName = 200;

// The name becomes part of a path in the updates folder: only letters, digits and ".-_+", and
// no leading dot (which would also admit "." and "..").
bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name.size() > kLongestArchiveName || name[0] == L'.') {
    return false;
  }
  for (wchar_t c : name) {
    // The ranges are spelled out so that the result does not depend on the locale; slashes,
    // percent signs, spaces and accented letters are all refused.
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                       (c >= L'0' && c <= L'9') || c == L'.' || c == L'-' || c == L'_' ||
                       c == L'+';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// Ends the copy of an archive once it passes its bound; otherwise passes the progress on.
class ArchiveBound : public IProgressListener {
 public:
  ArchiveBound(IProgressListener& next, unsigned long long limit, const std::wstring& url)
      : next_(next), limit_(limit), url_(url) {}

  void OnProgress(std::uint64_t bytesSoFar) override {
    // The limit itself is allowed: with a limit of 1000, a report of 1000 passes and 1001 throws.
    // The exception ends CopyData and reaches the handler in DownloadUpdate, which deletes the
    // partial file.
    if (bytesSoFar > limit_) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                   L"The update archive " << url_ << L" is larger than " << limit_
                                          << L" bytes: not downloaded");
      throw UnexpectedServerResponseException();
    }
    next_.OnProgress(bytesSoFar);
  }

 private:
  // The listener and the address are held by reference, so both must outlive this object;
  // DownloadUpdate keeps it inside its try block for that reason.
  IProgressListener& next_;
  const unsigned long long limit_;
  const std::wstring& url_;
};

// The signature sits beside the archive: its name takes ".sig" at the end of the path, before
// any query or fragment, so that an address with a query string still names the right file.
std::wstring SignatureUrl(const std::wstring& archiveUrl) {
  // With neither mark present the search gives npos, the largest value, and min turns it into the
  // full length. For "a/agent.tar?x=1" the path ends at 11 and the result is
  // "a/agent.tar.sig?x=1".
  const std::size_t pathEnd = std::min(archiveUrl.find_first_of(L"?#"), archiveUrl.size());
  return archiveUrl.substr(0, pathEnd) + kSignatureSuffixW + archiveUrl.substr(pathEnd);
}

// Called from handlers that rethrow the first error; an exception leaving here would take that
// error's place.
void DeleteQuietly(const std::wstring& path) {
  try {
    ZEVFS::DeleteFilespec(path, false);
  } catch (const std::exception&) {
    // The temporary name is never taken for an archive; the next clean-up removes it.
  }
}

}  // namespace

IAutoUpdateAgent::IAutoUpdateAgent(boost::shared_ptr<ILoginSession> session,
                                   const std::wstring& installedVersion,
                                   const std::string& publicKeyPem)
    : session_(std::move(session)), installedVersion_(installedVersion), verifier_(publicKeyPem) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::IAutoUpdateAgent");
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  const std::wstring mandatory = preferences->GetStringSetting(WS::kMandatoryUpdate, L"");
  if (mandatory.empty()) {
    return;
  }
  try {
    // The stored version is dropped once the installed one has reached it: a stored 5.2 goes when
    // 5.2.0 is installed and stays while 5.1 is.
    if (CompareVersionStrings(mandatory, installedVersion_) != 1) {
      preferences->DeleteSetting(WS::kMandatoryUpdate);
    }
  } catch (const boost::bad_lexical_cast&) {
    // Kept, it would make every start of the agent fail.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                 L"Deleting MandatoryUpdate \"" << mandatory << L"\": not a version");
    preferences->DeleteSetting(WS::kMandatoryUpdate);
  }
}

IAutoUpdateAgent::~IAutoUpdateAgent() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::~IAutoUpdateAgent");
}

// The agent is the last listener in the chain during an archive download, so a stop takes effect
// at the next progress report, by exception.
void IAutoUpdateAgent::OnProgress(std::uint64_t) {
  if (stopped_) {
    throw OperationAbortedException();
  }
}

bool IAutoUpdateAgent::IsUpdateAvailable() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::IsUpdateAvailable");
  boost::lock_guard<boost::mutex> lock(mutex_);
  const std::wstring newest = manifest_ ? manifest_->NewestVersion : std::wstring();
  // An empty version is ruled out here because the comparison would read it as 0.0.0.0.
  if (newest.empty() || IsInhibited()) {
    return false;
  }
  return CompareVersionStrings(installedVersion_, newest) == -1;
}

std::wstring IAutoUpdateAgent::GetUpdateDescription() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::GetUpdateDescription");
  // This call takes and releases mutex_ itself, so it must come before the lock below; the mutex
  // is not recursive.
  if (!IsUpdateAvailable()) {
    return std::wstring();
  }
  boost::lock_guard<boost::mutex> lock(mutex_);
  return manifest_->UpdateDescription;
}

std::wstring IAutoUpdateAgent::GetUpdateReleaseNotesURL() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate,
               L"IAutoUpdateAgent::GetUpdateReleaseNotesURL");
  // The address is given whenever a manifest is held, even if updates are inhibited or the
  // installed version is current.
  boost::lock_guard<boost::mutex> lock(mutex_);
  return manifest_ ? manifest_->WhatsNewUrl : std::wstring();
}

bool IAutoUpdateAgent::IsMandatory() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::IsMandatory");
  return CurrentManifestIsMandatory();
}

bool IAutoUpdateAgent::CurrentManifestIsMandatory() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return manifest_ && manifest_->ForceUpdate;
}

// The caller gets a share in the manifest, which stays alive if a later pass replaces it.
boost::shared_ptr<SUpdateManifest> IAutoUpdateAgent::CurrentManifest() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return manifest_;
}

void IAutoUpdateAgent::ProcessUpdate() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::ProcessUpdate");
  // An inhibited pass fetches nothing and leaves the manifest of an earlier pass as it was.
  if (IsInhibited()) {
    return;
  }
  // The transfers run without mutex_, so the questions above are not held up by a download.
  const boost::shared_ptr<SUpdateManifest> manifest = DownloadManifest();
  const std::wstring& newest = manifest->NewestVersion;
  // Checks the version and the archive name before either is used.
  const std::wstring installerPath = GetInstallerPath(manifest->DownloadUrl, newest);
  if (CompareVersionStrings(newest, installedVersion_) == 1) {
    const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
    // The preference follows the latest newer manifest: a forced update is remembered, and a later
    // one that is not forced clears it.
    if (manifest->ForceUpdate) {
      preferences->SetSetting(WS::kMandatoryUpdate, newest);
    } else if (preferences->SettingExists(WS::kMandatoryUpdate)) {
      preferences->DeleteSetting(WS::kMandatoryUpdate);
    }
    // Both the recorded version and the file must agree. A record without its file, for instance
    // after the folder was emptied, leads to a new download.
    const bool downloaded = CompareVersionStrings(newest, GetDownloadedVersion()) == 0 &&
                            ZEVFS::FileExists(installerPath);
    if (!downloaded && DownloadUpdate(manifest)) {
      // Recorded only after success, so a failed download is tried again on the next pass. Old
      // versions are removed last, when the new archive is already in place.
      SetDownloadedVersion(newest);
      RemoveOldVersions(installerPath);
    }
  }
  // Reached also when the version is not newer or DownloadUpdate returned false, so the manifest
  // held may describe an archive that is not on disk.
  boost::lock_guard<boost::mutex> lock(mutex_);
  manifest_ = manifest;
}

bool IAutoUpdateAgent::IsInhibited() {
  // The setting's presence alone inhibits updates; its value is not read.
  return IPreferences::Instance()->SettingExists(kAutoupdate);
}

// An empty version reads as 0.0.0.0. A piece that is not a whole number, as in "5..1" or "5.1b",
// throws bad_lexical_cast, and callers rely on that to reject malformed versions.
void IAutoUpdateAgent::ParseVersionString(const std::wstring& version, std::vector<int>& parts) {
  parts.clear();
  std::vector<std::wstring> pieces;
  const std::wstring text = version.empty() ? std::wstring(L"0.0.0.0") : version;
  boost::algorithm::split(pieces, text, [](wchar_t c) { return c == L'.'; });
  for (const std::wstring& piece : pieces) {
    parts.push_back(boost::lexical_cast<int>(piece));
  }
}

int IAutoUpdateAgent::CompareVersionStrings(const std::wstring& a, const std::wstring& b) {
  std::vector<int> left;
  std::vector<int> right;
  ParseVersionString(a, left);
  ParseVersionString(b, right);
  // The shorter version is filled up with zeros, so 5.2 equals 5.2.0.0. Parts compare as numbers,
  // so 5.10 is newer than 5.9.
  const std::size_t length = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < length; ++i) {
    const int l = i < left.size() ? left[i] : 0;
    const int r = i < right.size() ? right[i] : 0;
    if (l < r) {
      return -1;
    }
    if (l > r) {
      return 1;
    }
  }
  return 0;
}

std::wstring IAutoUpdateAgent::GetDownloadedVersion() {
  return IPreferences::Instance()->GetStringSetting(WS::kDownloadedVersion, L"");
}

void IAutoUpdateAgent::SetDownloadedVersion(const std::wstring& version) {
  IPreferences::Instance()->SetSetting(WS::kDownloadedVersion, version);
}

std::wstring IAutoUpdateAgent::GetDefaultUpdateIntervalInMinutes() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate,
               L"IAutoUpdateAgent::GetDefaultUpdateIntervalInMinutes");
  // 7 days of 24 hours of 60 minutes.
  return L"10080";
}

std::wstring IAutoUpdateAgent::GetInstallerPath(const std::wstring& downloadUrl,
                                                const std::wstring& version) {
  // The parts are not needed; parsing throws for anything but dotted numbers, which keeps slashes
  // and other text out of the file name built below.
  std::vector<int> parts;
  ParseVersionString(version, parts);
  // The query and fragment go first, since a slash inside them would otherwise be taken for the
  // last one of the path.
  std::wstring name = downloadUrl.substr(0, downloadUrl.find_first_of(L"?#"));
  const std::size_t slash = name.rfind(L'/');
  if (slash != std::wstring::npos) {
    name.erase(0, slash + 1);
  }
  if (!IsPlainFileName(name)) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                 L"The update URL does not end in a plain file name: " << downloadUrl);
    throw UnexpectedServerResponseException();
  }
  // Version 5.2.1 and an address ending in "/agent.tar?x=1" give the name "5-2-1-agent.tar".
  return ZEVFS::AppendPath(GetUpdatesFolder(),
                           boost::algorithm::replace_all_copy(version, L".", L"-") + L"-" + name);
}

std::wstring IAutoUpdateAgent::GetUpdatesFolder() {
  return AppManager()->GetConfiguration()->GetApplicationUpdatesFolderspec();
}

boost::shared_ptr<SUpdateManifest> IAutoUpdateAgent::DownloadManifest() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::DownloadManifest");
  return UpdateManifestQuery::GetUpdateManifest(session_->GetCallManager(), GetManifestName(),
                                                installedVersion_);
}

// Opens both the signature and the archive. A missing body becomes an exception, so callers can
// use the stream without a test.
boost::shared_ptr<IInputStream> IAutoUpdateAgent::OpenPublicFile(const std::wstring& url) {
  const boost::shared_ptr<IServerCall> call = session_->GetCallManager()->CreateCall(
      ServerCallManager::kPublicFileURL, ServerCallManager::kGET, url, std::wstring(),
      boost::shared_ptr<boost::property_tree::wptree>(), boost::shared_ptr<IServerCallback>());
  const boost::shared_ptr<IInputStream> body = call->ExecuteSynchronousInputStreamCall();
  if (!body) {
    throw UnexpectedServerResponseException();
  }
  return body;
}

std::string IAutoUpdateAgent::ReadSignature(const std::wstring& url) {
  const boost::shared_ptr<IInputStream> body = OpenPublicFile(url);
  std::string signature;
  char buffer[1024];
  std::size_t read = 0;
  // Reading stops after the first block that passes the limit, so at most 4096 + 1024 = 5120 bytes
  // are held. An overlong text stays longer than the limit and is not cut down to it.
  while (signature.size() <= kSignatureReadLimit && body->Read(buffer, sizeof buffer, read)) {
    signature.append(buffer, read);
  }
  body->Close();
  return signature;
}

// With a bound of 500, a manifest size of 80 gives 80, one of 900 gives 500, and 0 counts as no
// size and gives 500.
unsigned long long IAutoUpdateAgent::ArchiveLimit(const SUpdateManifest& manifest) {
  unsigned long long limit = 0;
  const std::wstring text =
      IPreferences::Instance()->GetStringSetting(kArchiveLimitKey, std::wstring());
  // A setting that is missing, not a number or zero falls back to the default, so the setting
  // cannot switch the bound off.
  if (!ParseDecimalUInt64(text, limit) || limit == 0) {
    limit = kDefaultArchiveLimit;
  }
  // The manifest's size narrows the bound; it never widens it, as the manifest comes from the
  // same server as the archive.
  return manifest.ArchiveSize != 0 ? std::min(limit, manifest.ArchiveSize) : limit;
}

// Writes to a temporary name and then moves the file, so the signature's final name never holds a
// half-written text.
void IAutoUpdateAgent::PlaceSignature(const std::wstring& folder,
                                      const std::wstring& installerPath,
                                      const std::string& signature) {
  const boost::shared_ptr<LocalFileOutputStream> output =
      LocalFileOutputStream::CreateUnique(folder, kDownloadPrefix);
  try {
    output->Write(signature.data(), signature.size());
    // Closed before the move, so that the file is complete when it takes its final name.
    output->Close();
    ZEVFS::MoveFilespec(output->GetFilePath(), installerPath + kSignatureSuffixW, true, false);
  } catch (...) {
    output->Abort();
    DeleteQuietly(output->GetFilePath());
    throw;
  }
}

// Returns false only when no key is built in; other failures throw.
bool IAutoUpdateAgent::DownloadUpdate(boost::shared_ptr<SUpdateManifest> manifest) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kUpdate, L"IAutoUpdateAgent::DownloadUpdate");
  const std::wstring& url = manifest->DownloadUrl;
  const std::wstring installerPath = GetInstallerPath(url, manifest->NewestVersion);
  // Tested before the first request, so neither the signature nor the archive is asked for over an
  // unprotected address.
  if (!IsProtectedTransport(WideToUTF8(url))) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                 L"Refusing to download an update over plain http from " << url);
    throw UnexpectedServerResponseException();
  }
  if (!verifier_.HasKey()) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                 L"No update signing key is built in: version " << manifest->NewestVersion
                                                                << L" is not downloaded");
    return false;
  }
  // The signature first: an archive that has none, or none of a signature's form, is never
  // fetched.
  const std::string signature = ReadSignature(SignatureUrl(url));
  // Only the form is tested here; whether the signature fits the archive is known after the
  // download.
  if (!UpdateSignatureVerifier::HasSignatureForm(signature)) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                 L"The signature of the update archive " << url
                                                         << L" does not hold: not downloaded");
    throw ApplicationException("update archive signature check failed");
  }
  const std::wstring folder = GetUpdatesFolder();
  ZEVFS::CreateFolder(folder, false, true);
  // The archive takes its final name only once its signature holds, so that nothing
  // unverified ever sits where the installation looks.
  const boost::shared_ptr<LocalFileOutputStream> output =
      LocalFileOutputStream::CreateUnique(folder, kDownloadPrefix);
  const std::wstring temporary = output->GetFilePath();
  try {
    const boost::shared_ptr<IInputStream> input = OpenPublicFile(url);
    // Each report passes the size test first and then this agent's OnProgress, so one listener
    // enforces both the bound and a stop.
    ArchiveBound bound(*this, ArchiveLimit(*manifest), url);
    CopyData(input.get(), output.get(), &bound);
    // Verifies the file on disk under its temporary name, the same file that is moved below.
    if (!verifier_.Verify(temporary, signature)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                   L"The signature of the update archive " << url
                                                           << L" does not hold: deleted");
      throw ApplicationException("update archive signature check failed");
    }
    // The signature goes first, so an archive under its final name already has its signature
    // beside it.
    PlaceSignature(folder, installerPath, signature);
    ZEVFS::MoveFilespec(temporary, installerPath, true, false);
  } catch (...) {
    // Reached by a stop, an oversized archive, a bad signature or a failed move alike: the
    // temporary file goes and the first error is passed on.
    output->Abort();
    DeleteQuietly(temporary);
    throw;
  }
  return true;
}

void IAutoUpdateAgent::SetUpdateNotification(
    boost::shared_ptr<IUpdateNotification> notification) {
  // One listener is held; a later call replaces the earlier one.
  notification_ = std::move(notification);
}

}  // namespace ZEV
