#pragma once

#include <atomic>
#include <string>

namespace ZEVLOG {

// Message and area levels: 0 lets nothing through, 1 (Fatal) to 6 (Debug).
enum Level : int {
  kOff = 0,
  kFatal = 1,
  kError = 2,
  kWarn = 3,
  kDetail = 4,
  kVerbose = 5,
  kDebugLevel = 6,
};

// Areas are identified by the address of these constants, not by their text.
// Each text is nine characters so that the area column of the log lines up.
extern const wchar_t* const kAgentCOM;
extern const wchar_t* const kApplication;
extern const wchar_t* const kClient;
extern const wchar_t* const kConfig;
extern const wchar_t* const kDatabase;
extern const wchar_t* const kDebug;
extern const wchar_t* const kDSC;
extern const wchar_t* const kExceptGen;
extern const wchar_t* const kFile;
extern const wchar_t* const kFileXfer;
extern const wchar_t* const kLogger;
extern const wchar_t* const kNotifications;
extern const wchar_t* const kOutlook;
extern const wchar_t* const kPearl;
extern const wchar_t* const kPerformance;
extern const wchar_t* const kROLocker;
extern const wchar_t* const kSelectiveSync;
extern const wchar_t* const kServerAPI;
extern const wchar_t* const kServerCall;
extern const wchar_t* const kShareInterface;
extern const wchar_t* const kShell;
extern const wchar_t* const kShellCOM;
extern const wchar_t* const kSignIn;
extern const wchar_t* const kSRT;
extern const wchar_t* const kStartup;
extern const wchar_t* const kStatistics;
extern const wchar_t* const kSyncEngine;
extern const wchar_t* const kSyncListener;
extern const wchar_t* const kSystem;
extern const wchar_t* const kTaskbar;
extern const wchar_t* const kTestBed;
extern const wchar_t* const kUpdate;
extern const wchar_t* const kUtils;
extern const wchar_t* const kWinError;

// One area's level: its default, the level in force and whether the level
// must be read again from the preference "Debug\Log\<area>".
struct AreaRecord {
  const wchar_t* name;
  int defaultLevel;
  std::atomic<int> level;
  std::atomic<bool> stale;
};

// The area table and the decision whether a message is written. Process-wide,
// reached through Data().
//
// Thread contract: any thread may call every operation. The fields of a record
// are atomics, so several threads refreshing the same stale record at once only
// repeat the same preference read. No operation holds a lock while it reads
// the preference store.
class LogAreas {
 public:
  static constexpr int mAreaCount = 34;
  // The global override record: looked up like an area, never a message's area.
  static const wchar_t* const kGlobalOverride;

  static LogAreas* Data();

  // True when a message of this level is written in the area: the area's own
  // level lets it through, or else the global override does. Level 0 never
  // passes. Throws ZEV::ApplicationException("AreaRecord not found") for a
  // pointer that is not one of the area constants.
  bool IsEnabled(Level level, const wchar_t* area);
  Level GetAreaLevel(const wchar_t* area);
  // Sets the level in force and stops the preference from overriding it until
  // the next MakeAllStale(). Returns the previous level. Memory only.
  Level SetAreaLevel(const wchar_t* area, Level level);
  // Every record re-reads its preference at its next use.
  void MakeAllStale();

  static const wchar_t* LevelStr(Level level);
  static const wchar_t* AreaIdStr(const wchar_t* area) { return area; }

  // The level that a preference text selects, judged by its first character:
  // "0".."6", or O F E W D V X (either case) for 0..6. Anything else (also an
  // empty text) returns `current` unchanged.
  static int LevelFromPreferenceText(const std::wstring& text, int current);

 private:
  LogAreas();
  AreaRecord* Find(const wchar_t* area);
  static int GetRefreshAreaLevel(AreaRecord& record);

  AreaRecord mGlobalOverride;
};

}  // namespace ZEVLOG
