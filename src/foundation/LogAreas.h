#pragma once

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

}  // namespace ZEVLOG
