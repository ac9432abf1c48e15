/*
 * Judges and describes workspace states, names the database files and creates random identifiers.
 * CreateUUID reformats what CreateGUID returns, and CreateGUID draws on a generator and a buffer
 * of kernel random words that each thread has for itself, so no lock is needed. A fork handler,
 * registered before the first identifier is made, empties the buffer in a child process.
 */
#include "foundation/IConfiguration.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <pthread.h>
#include <sys/random.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

// The kernel's random words, fetched a buffer at a time: boost's own generator asks the
// kernel for every identifier (or, seeding a pseudo-random one, for every word of its
// state), a system call for each file and request. The words are the kernel's all the
// same; only the calls are fewer.
class KernelRandomWords {
 public:
  using result_type = std::uint32_t;
  // Together with result_type and the call operator, these bounds make the class a standard random
  // bit generator; the full 32-bit range means that no word has to be rejected.
  static constexpr result_type min() { return 0; }
  static constexpr result_type max() { return UINT32_MAX; }

  result_type operator()() {
    // An index at the end means that the buffer is used up, discarded or not yet filled.
    if (next_ == words_.size()) {
      Refill();
    }
    return words_[next_++];
  }

  // A forked child would otherwise hand out the very words its parent goes on with.
  void Discard() { next_ = words_.size(); }

 private:
  // Fills all 1024 bytes. getrandom may return fewer than asked for above 256 bytes, or be
  // interrupted by a signal, so the loop continues from `filled`.
  void Refill() {
    auto* bytes = reinterpret_cast<unsigned char*>(words_.data());
    std::size_t filled = 0;
    const std::size_t size = sizeof(words_);
    while (filled < size) {
      const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        // Leaves next_ at the end, so a partly filled buffer is never handed out and the next call
        // starts the refill again.
        throw std::system_error(errno, std::generic_category(), "getrandom");
      }
      filled += static_cast<std::size_t>(got);
    }
    next_ = 0;
  }

  // 64 identifiers' worth.
  std::array<result_type, 256> words_{};
  // Starts at the end so that the first call fetches words and the initial zeros are never used.
  std::size_t next_ = words_.size();
};

// Gives the generator and the fork handler the same buffer for a thread; with separate ones,
// discarding would have no effect on identifiers.
KernelRandomWords& ThreadRandomWords() {
  thread_local KernelRandomWords words;
  return words;
}

// Runs in the child on the thread that called fork, the only one that exists there, so emptying
// this one buffer is enough.
void DiscardRandomWordsInChild() { ThreadRandomWords().Discard(); }

}  // namespace

bool IConfiguration::IsAcceptableWorkspaceStatus(Status status) {
  switch (status) {
    case WorkspaceDoesNotExist:
    case WorkspaceFoldersEmpty:
    case WorkspaceComplete:
      return true;
    case UserFolderWithContentNoDatabases:
    case UserFolderEmptyNoAdminFolder:
    case FlexibleConfigSomeDatabases:
      // Acceptable only while the flexible configuration preference is on; it is asked for on
      // every call, so the answer can change.
      return IPreferences::Instance()->GetBoolSetting(WS::kFlexibleConfig,
                                                      WS::kFlexibleConfigDefault);
    case DatabasesIncompleteNotRecoverable:
    case AdminFolderWithoutUserFolder:
      return false;
    case StatusNotSet:
      // Shares the path below with values outside the enumeration: both are logged and refused.
      break;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
               L"Unrecognized IConfiguration Status " << static_cast<int>(status));
  return false;
}

std::wstring IConfiguration::SynchronizationDatabaseFilename() { return L"sync.db"; }

std::wstring IConfiguration::LWVDatabaseFilename() { return L"lwv.db"; }

std::wstring IConfiguration::ServerHierarchyDatabaseFilename() { return L"server.db"; }

std::wstring IConfiguration::SynchronizationIDDatabaseFilename() { return L"syncid.db"; }

std::wstring IConfiguration::ParticipantDatabaseFilename() { return L"participants.db"; }

std::wstring IConfiguration::FileJobDatabaseFilename() { return L"filexferjob.db"; }

std::wstring IConfiguration::PhoneHomeDatabaseFilename() { return L"stats.db"; }

std::wstring IConfiguration::StatusDescription(Status status) {
  switch (status) {
    case StatusNotSet:
      return L"Status has not been set";
    case WorkspaceDoesNotExist:
      return L"The workspace does not exist";
    case WorkspaceFoldersEmpty:
      return L"The workspace folders exist but are empty";
    case WorkspaceComplete:
      return L"The workspace exists and is complete";
    case UserFolderWithContentNoDatabases:
      return L"The workspace user folder exists and has content, but the key database files do "
             L"not exist";
    case UserFolderEmptyNoAdminFolder:
      return L"The workspace user folder exists but is empty and the admin folder does not exist";
    case FlexibleConfigSomeDatabases:
      return L"User and admin folders exist, some of the DB files exist (meets flexible config "
             L"rules)";
    case DatabasesIncompleteNotRecoverable:
      return L"The workspace exists but the DB files are incomplete and not recoverable";
    case AdminFolderWithoutUserFolder:
      return L"The workspace admin folder exists, but the user folder does not exist";
  }
  // Reached only by a value that matches no case above; StatusNotSet has its own text here.
  return L"Unknown error";
}

std::wstring IConfiguration::CreateGUID() {
  // A generator is not safe to share between threads; each thread keeps its own.
  static std::once_flag registered;
  // Once per process is enough, as a child inherits the handler and later forks run it too.
  std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, DiscardRandomWordsInChild); });
  // The generator refers to the thread's buffer and does not copy it. The buffer is constructed
  // first and therefore destroyed after the generator when the thread ends.
  thread_local boost::uuids::basic_random_generator<KernelRandomWords> generator(
      ThreadRandomWords());
  const std::string text = boost::uuids::to_string(generator());
  std::wstring guid;
  guid.reserve(text.size());
  for (char c : text) {
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    // Digits and hyphens pass through unchanged.
    guid.push_back(static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c))));
  }
  return guid;
}

std::wstring IConfiguration::CreateUUID() {
  std::wstring uuid;
  for (wchar_t c : CreateGUID()) {
    if (c == L'-') {
      continue;
    }
    // Lowercases by offset from 'A': "1B4E28BA-2FA1-..." becomes "1b4e28ba2fa1...", and the 36
    // characters shrink to 32 without the four hyphens.
    uuid.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
  }
  return uuid;
}

}  // namespace ZEV
