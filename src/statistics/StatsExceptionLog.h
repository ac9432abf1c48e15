#pragma once

namespace ZEV {

// Call only inside a catch block: logs the exception being handled at level
// Error in the statistics area as "Exception in <signature>: <exception>.
// <message>", or "Exception of unknown type in <signature><message>" for an
// exception that is no std::exception. Throws nothing.
void LogStatsException(const wchar_t* signature, const wchar_t* message) noexcept;

}  // namespace ZEV
