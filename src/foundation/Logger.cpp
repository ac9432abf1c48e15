#include "foundation/Logger.h"

#include <cwchar>
#include <ctime>
#include <string_view>

#include "foundation/DecimalText.h"
#include "foundation/LogFile.h"
#include "foundation/OSProcessInfo.h"

namespace ZEVLOG {

namespace {

constexpr const wchar_t* kFallbackText = L"Exception in datastream expression";
// Room for a tag with the longest level and area names, and for a source tag
// with a file name of usual length.
constexpr std::size_t kTagReserve = 80;
constexpr std::size_t kSourceTagReserve = 64;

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

// The decimal digits of a number, blanks before them up to the width, as
// "%*u" prints them.
void AppendNumber(std::wstring& out, unsigned long number, std::size_t width) {
  const std::size_t start = out.size();
  ZEV::AppendDecimal(out, static_cast<unsigned long long>(number));
  const std::size_t count = out.size() - start;
  if (count < width) {
    out.insert(start, width - count, L' ');
  }
}

// A text given to "%ls": "(null)" for null.
void AppendText(std::wstring& out, const wchar_t* text) { out += text ? text : L"(null)"; }

// The tag and the source tag are appended to one text: each line is built
// with as few pieces as can be, thousands of them a second in a pass.
void AppendTag(std::wstring& out, Level level, const wchar_t* area) {
  out += L'[';
  AppendTimestamp(out);
  out.append(L"] ", 2);
  AppendNumber(out, ZEV::OSGetCurrentProcessId(), 5);
  out += L':';
  AppendNumber(out, ZEV::OSGetCurrentThreadId(), 5);
  out.append(L" KTS: [", 7);
  AppendText(out, LogAreas::LevelStr(level));
  out += L':';
  AppendText(out, LogAreas::AreaIdStr(area));
  out.append(L"] ", 2);
}

// "{<last path component>,<line>}"
void AppendSourceTag(std::wstring& out, const wchar_t* sourceFile, unsigned long line) {
  const wchar_t* name = sourceFile ? sourceFile : L"";
  if (const wchar_t* slash = std::wcsrchr(name, L'/')) {
    name = slash + 1;
  }
  out += L'{';
  out += name;
  out += L',';
  AppendNumber(out, line, 0);
  out += L'}';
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
  std::wstring tag;
  tag.reserve(kTagReserve);
  AppendTag(tag, level, area);
  return tag;
}

std::wstring Logger::FormatSourceTag(const wchar_t* sourceFile, unsigned long line) {
  std::wstring tag;
  AppendSourceTag(tag, sourceFile, line);
  return tag;
}

void Logger::Log(Level level, const wchar_t* area, const wchar_t* message) {
  if (!IsEnabled(level, area)) {
    return;
  }
  logFile_->WriteToFile(FormatTag(level, area).c_str(), nullptr, message, ChecksLink(level));
}

void Logger::LogSource(Level level, const wchar_t* area, const wchar_t* sourceFile,
                       unsigned long line, const wchar_t* message) {
  if (!IsEnabled(level, area) || message == nullptr) {
    return;
  }
  std::wstring tags;
  tags.reserve(kTagReserve + kSourceTagReserve);
  AppendTag(tags, level, area);
  const std::size_t tagLength = tags.size();
  AppendSourceTag(tags, sourceFile, line);
  const std::wstring_view both(tags);
  logFile_->WriteLine(both.substr(0, tagLength), message, both.substr(tagLength),
                      ChecksLink(level));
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
