#pragma once

#include <string>

namespace hushmark::platform {

// The machine's identifier as UTF-8, trimmed of Unicode white space; empty when it cannot be
// read. Linux: /etc/machine-id. Windows: the MachineGuid value under
// HKLM\SOFTWARE\Microsoft\Cryptography in the 64-bit registry view. Read once per process.
const std::string& machine_guid();

#if !defined(_WIN32)
// The uncached reading behind machine_guid(), from a file, for tests.
std::string read_machine_id_file(const char* path);
#endif

}  // namespace hushmark::platform
