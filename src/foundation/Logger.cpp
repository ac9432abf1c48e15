#include "foundation/Logger.h"

#include <cwchar>
#include <ctime>

#include "foundation/LogFile.h"
#include "foundation/OSProcessInfo.h"

namespace ZEVLOG {

namespace {

constexpr const wchar_t* kFallbackText = L"Exception in datastream expression";
constexpr std::size_t kTagBufferSize = 200;
constexpr std::size_t kSourceTagBufferSize = 2048;

// Warnings and worse make sure the log file at the path is the one they go
// to (one fstat each); the many detail lines of a pass let the log file look
// now and then (LogFile::kLinkCheckInterval).
bool ChecksLink(Level level) { return level <= kWarn; }

// "YYYY-MM-DDTHH:MM:SS" and six fraction digits, the fraction left out when
// zero. The calendar part is made once a second per thread: a pass writes
// thousands of lines a second.
void AppendTimestamp(std::wstring& out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  thread_local time_t cachedSecond = -1;
  thread_local wchar_t cachedText[32];
  if (now.tv_sec != cachedSecond) {
    struct tm parts;
    gmtime_r(&now.tv_sec, &parts);
    std::swprintf(cachedText, sizeof cachedText / sizeof cachedText[0],
                  L"%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    cachedSecond = now.tv_sec;
  }
  out += cachedText;
  const long micros = now.tv_nsec / 1000;
  if (micros != 0) {
    wchar_t fraction[8] = L".000000";
    long rest = micros;
    for (int i = 6; i >= 1; --i, rest /= 10) {
      fraction[i] = static_cast<wchar_t>(L'0' + rest % 10);
    }
    out += fraction;
  }
}

}  // namespace

Logger::Logger(const wchar_t* baseName)
    : fallbackText_(kFallbackText), logFile_(std::make_unique<LogFile>(baseName)) {}

Logger::Logger(const std::wstring& folder, const wchar_t* baseName)
    : fallbackText_(kFallbackText), logFile_(std::make_unique<LogFile>(folder, baseName)) {}

Logger::~Logger() = default;

bool Logger::IsEnabled(Level level, const wchar_t* area) const {
  return LogAreas::Data()->IsEnabled(level, area);
}

std::wstring Logger::FormatTag(Level level, const wchar_t* area) {
  std::wstring now;
  now.reserve(32);
  AppendTimestamp(now);
  wchar_t buffer[kTagBufferSize];
  const int n = std::swprintf(buffer, kTagBufferSize, L"[%ls] %5u:%5u KTS: [%ls:%ls] ", now.c_str(),
                              ZEV::OSGetCurrentProcessId(), ZEV::OSGetCurrentThreadId(),
                              LogAreas::LevelStr(level), LogAreas::AreaIdStr(area));
  if (n < 0) {
    // Too long for the buffer: swprintf leaves it unterminated.
    buffer[kTagBufferSize - 1] = L'\0';
  }
  return buffer;
}

std::wstring Logger::FormatSourceTag(const wchar_t* sourceFile, unsigned long line) {
  const wchar_t* name = sourceFile ? sourceFile : L"";
  if (const wchar_t* slash = std::wcsrchr(name, L'/')) {
    name = slash + 1;
  }
  wchar_t buffer[kSourceTagBufferSize];
  if (std::swprintf(buffer, kSourceTagBufferSize, L"{%ls,%lu}", name, line) < 0) {
    buffer[kSourceTagBufferSize - 1] = L'\0';
  }
  return buffer;
}

void Logger::Log(Level level, const wchar_t* area, const wchar_t* message) {
  if (!IsEnabled(level, area)) {
    return;
  }
  logFile_->WriteToFile(FormatTag(level, area).c_str(), nullptr, message, ChecksLink(level));
}

void Logger::LogSource(Level level, const wchar_t* area, const wchar_t* sourceFile,
                       unsigned long line, const wchar_t* message) {
  if (!IsEnabled(level, area)) {
    return;
  }
  logFile_->WriteToFile(FormatTag(level, area).c_str(), FormatSourceTag(sourceFile, line).c_str(),
                        message, ChecksLink(level));
}

void Logger::LogFallback(const wchar_t* sourceFile, unsigned long line) {
  LogSource(kError, kLogger, sourceFile, line, fallbackText_);
}

Level Logger::GetOverride() const {
  return LogAreas::Data()->GetAreaLevel(LogAreas::kGlobalOverride);
}

void Logger::SetOverride(Level level) {
  if (level != GetOverride()) {
    LogAreas::Data()->SetAreaLevel(LogAreas::kGlobalOverride, level);
  }
}

void Logger::StartLogFileRotation() { logFile_->StartLogFileRotation(); }

}  // namespace ZEVLOG
