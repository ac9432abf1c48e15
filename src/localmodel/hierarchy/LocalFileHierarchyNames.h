#pragma once

// Fixed texts of the local file hierarchy.

namespace ZEV {
namespace String {

// The process-wide named lock that keeps the reconciliation of the local view
// and the selective-sync schedule operations of every hierarchy apart.
inline constexpr const wchar_t* kLFHSystemMutexName = L"ZEV-LFHSystemMutexName";

}  // namespace String

// Tag of the numbered name an item gets when it becomes local-only content.
inline constexpr const wchar_t* kLocalContentNameTag = L"Local Content ";

}  // namespace ZEV
