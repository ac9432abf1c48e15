/*
 * Decides whether a log message is written, by comparing its level with that of its area.
 * IsEnabled finds the area's record, refreshes it from the preferences if it is stale, and tries
 * the global override when the area refuses. Levels are thus cached in the records: MakeAllStale
 * makes later queries read the preferences again, while SetAreaLevel puts in a level directly.
 * Areas are told apart by the address of their name constant, not by its text.
 */
#include "foundation/LogAreas.h"

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"

namespace ZEVLOG {

// constexpr so that the table below is constant-initialised: code running
// during static initialisation of other files may already log.
constexpr const wchar_t* kAgentCOM = L"AgentCOM ";
// Names are padded with blanks to nine characters; GetRefreshAreaLevel strips the blanks when it
// builds a preference key.
constexpr const wchar_t* kApplication = L"Applicatn";
constexpr const wchar_t* kClient = L"Client   ";
constexpr const wchar_t* kConfig = L"Config   ";
constexpr const wchar_t* kDatabase = L"Database ";
constexpr const wchar_t* kDebug = L"Debug    ";
constexpr const wchar_t* kDSC = L"DSC      ";
constexpr const wchar_t* kExceptGen = L"ExceptGen";
constexpr const wchar_t* kFile = L"File     ";
constexpr const wchar_t* kFileXfer = L"FileXfer ";
constexpr const wchar_t* kLogger = L"Logger   ";
constexpr const wchar_t* kNotifications = L"Notifcate";
constexpr const wchar_t* kOutlook = L"Outlook  ";
constexpr const wchar_t* kPearl = L"Pearl    ";
constexpr const wchar_t* kPerformance = L"Perform  ";
constexpr const wchar_t* kROLocker = L"ROLocker ";
constexpr const wchar_t* kSelectiveSync = L"SelSync  ";
constexpr const wchar_t* kServerAPI = L"ServerAPI";
constexpr const wchar_t* kServerCall = L"ServrCall";
constexpr const wchar_t* kShareInterface = L"ShareFace";
constexpr const wchar_t* kShell = L"Shell    ";
constexpr const wchar_t* kShellCOM = L"ShellCOM ";
constexpr const wchar_t* kSignIn = L"SignIn   ";
constexpr const wchar_t* kSRT = L"SRT      ";
constexpr const wchar_t* kStartup = L"Startup  ";
constexpr const wchar_t* kStatistics = L"Stats    ";
constexpr const wchar_t* kSyncEngine = L"SyncEng  ";
constexpr const wchar_t* kSyncListener = L"SyncListn";
constexpr const wchar_t* kSystem = L"System   ";
constexpr const wchar_t* kTaskbar = L"Taskbar  ";
constexpr const wchar_t* kTestBed = L"TestBed  ";
constexpr const wchar_t* kUpdate = L"Update   ";
constexpr const wchar_t* kUtils = L"Utils    ";
constexpr const wchar_t* kWinError = L"WinError ";

constexpr const wchar_t* LogAreas::kGlobalOverride = L"GlobalOverride";

namespace {

constexpr const wchar_t* kPreferencePrefix = L"Debug\\Log\\";

// In search order; every record starts stale at its default level.
AreaRecord gAreas[LogAreas::mAreaCount] = {
    {kAgentCOM, 3, {3}, {true}},      {kApplication, 3, {3}, {true}},
    {kClient, 4, {4}, {true}},        {kConfig, 4, {4}, {true}},
    {kDatabase, 3, {3}, {true}},      {kDebug, 0, {0}, {true}},
    {kDSC, 3, {3}, {true}},           {kExceptGen, 4, {4}, {true}},
    {kFile, 3, {3}, {true}},          {kFileXfer, 4, {4}, {true}},
    {kLogger, 2, {2}, {true}},        {kNotifications, 3, {3}, {true}},
    {kOutlook, 4, {4}, {true}},       {kPearl, 4, {4}, {true}},
    {kPerformance, 5, {5}, {true}},   {kROLocker, 3, {3}, {true}},
    {kSelectiveSync, 4, {4}, {true}}, {kServerAPI, 4, {4}, {true}},
    {kServerCall, 4, {4}, {true}},    {kShareInterface, 4, {4}, {true}},
    {kShell, 3, {3}, {true}},         {kShellCOM, 2, {2}, {true}},
    {kSignIn, 4, {4}, {true}},        {kSRT, 4, {4}, {true}},
    {kStartup, 4, {4}, {true}},       {kStatistics, 4, {4}, {true}},
    {kSyncEngine, 4, {4}, {true}},    {kSyncListener, 4, {4}, {true}},
    {kSystem, 4, {4}, {true}},        {kTaskbar, 2, {2}, {true}},
    {kTestBed, 5, {5}, {true}},       {kUpdate, 4, {4}, {true}},
    {kUtils, 3, {3}, {true}},         {kWinError, 3, {3}, {true}},
};

// A lower number is more severe: with a record at 3, kError (2) passes and level 4 does not. kOff
// never passes.
bool Passes(Level level, int recordLevel) { return level != kOff && level <= recordLevel; }

}  // namespace

// The override is kept outside the table, so Find tests it separately; it starts at 2.
LogAreas::LogAreas() : mGlobalOverride{kGlobalOverride, 2, {2}, {true}} {}

LogAreas* LogAreas::Data() {
  static LogAreas mLogAreas;
  return &mLogAreas;
}

AreaRecord* LogAreas::Find(const wchar_t* area) {
  if (area == mGlobalOverride.name) {
    return &mGlobalOverride;
  }
  // Every log statement asks, also those of the per-file paths whose level is
  // off, and a thread's statements mostly name the area it asked for last:
  // that one is tried before the table (whose records never move).
  thread_local const wchar_t* lastArea = nullptr;
  thread_local AreaRecord* lastRecord = nullptr;
  if (area == lastArea) {
    return lastRecord;
  }
  // Compares addresses, so a copy of a name with the same text ends in the exception.
  for (AreaRecord& record : gAreas) {
    if (record.name == area) {
      lastArea = area;
      lastRecord = &record;
      return &record;
    }
  }
  throw ZEV::ApplicationException("AreaRecord not found");
}

// Only the first character counts: "4" and "42" both give 4, "Debug" gives kDetail and "x" gives
// kDebugLevel. Empty text, "7" or a leading blank keeps current.
int LogAreas::LevelFromPreferenceText(const std::wstring& text, int current) {
  if (text.empty()) {
    return current;
  }
  const wchar_t first = text[0];
  if (first >= L'0' && first <= L'6') {
    return first - L'0';
  }
  switch (first) {
    case L'O':
    case L'o':
      return kOff;
    case L'F':
    case L'f':
      return kFatal;
    case L'E':
    case L'e':
      return kError;
    case L'W':
    case L'w':
      return kWarn;
    case L'D':
    case L'd':
      return kDetail;
    case L'V':
    case L'v':
      return kVerbose;
    case L'X':
    case L'x':
      return kDebugLevel;
    default:
      return current;
  }
}

int LogAreas::GetRefreshAreaLevel(AreaRecord& record) {
  if (!record.stale.load()) {
    return record.level.load();
  }
  std::wstring key = std::wstring(kPreferencePrefix) + record.name;
  // Cuts the padding, so the kFile area is looked up as Debug\Log\File. The prefix is not blank,
  // so something always remains.
  key.erase(key.find_last_not_of(L' ') + 1);
  std::wstring value;
  if (boost::shared_ptr<ZEV::IPreferences> prefs = ZEV::IPreferences::Instance()) {
    value = prefs->GetStringSetting(key, L"");
  }
  // No preference brings back the default, even over a level set by SetAreaLevel; unrecognised
  // text leaves the level as it is.
  if (value.empty()) {
    record.level = record.defaultLevel;
  } else {
    record.level = LevelFromPreferenceText(value, record.level.load());
  }
  // Cleared after the level is stored; the other way round, another thread could take the early
  // return with the old level.
  record.stale = false;
  return record.level.load();
}

bool LogAreas::IsEnabled(Level level, const wchar_t* area) {
  AreaRecord* record = Find(area);
  if (Passes(level, GetRefreshAreaLevel(*record))) {
    return true;
  }
  // The override can only let more through: kError in kDebug, whose default is 0, fails there but
  // passes the override at its default of 2.
  return Passes(level, GetRefreshAreaLevel(mGlobalOverride));
}

// Gives the area's own level without the override, so IsEnabled may accept messages above it.
Level LogAreas::GetAreaLevel(const wchar_t* area) {
  return static_cast<Level>(GetRefreshAreaLevel(*Find(area)));
}

Level LogAreas::SetAreaLevel(const wchar_t* area, Level level) {
  AreaRecord* record = Find(area);
  const int previous = record->level.exchange(level);
  // Keeps the next query from replacing this level with the preference; it holds until
  // MakeAllStale.
  record->stale = false;
  return static_cast<Level>(previous);
}

void LogAreas::MakeAllStale() {
  mGlobalOverride.stale = true;
  for (AreaRecord& record : gAreas) {
    record.stale = true;
  }
}

const wchar_t* LogAreas::LevelStr(Level level) {
  switch (level) {
    case kOff:
      return L"  Off";
    case kFatal:
      return L"Fatal";
    case kError:
      return L"Error";
    case kWarn:
      return L" Warn";
    case kDetail:
      return L"Dtail";
    case kVerbose:
      return L"Verby";
    case kDebugLevel:
      return L"Debug";
  }
  // Reached by a value outside the cases, such as a number cast to Level.
  return L"!!! Unknown !!!";
}

}  // namespace ZEVLOG
