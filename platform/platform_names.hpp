#pragma once
// The operating-system and processor names this build reports (user agent, device id, update
// feed). The Windows build says "windows" and "x86_64"; others say what they were built for.

#include <string_view>

namespace hushmark::platform {

#if defined(_WIN32)
inline constexpr std::string_view kOsName = "windows";
#elif defined(__linux__)
inline constexpr std::string_view kOsName = "linux";
#elif defined(__APPLE__)
inline constexpr std::string_view kOsName = "macos";
#else
inline constexpr std::string_view kOsName = "unknown";
#endif

#if defined(_WIN32)
inline constexpr std::string_view kArchName = "x86_64";
#elif defined(__x86_64__)
inline constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchName = "aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kArchName = "x86";
#elif defined(__arm__)
inline constexpr std::string_view kArchName = "arm";
#else
inline constexpr std::string_view kArchName = "unknown";
#endif

}  // namespace hushmark::platform
