// GetFirmwareType and NtQuerySystemInformation(202), both looked up at run time:
// GetFirmwareType exists from Windows 8 and the information class from Windows 10
// 1803, and neither may keep the program from starting on a system without it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/firmware.h"
#include "platform/win32.h"

namespace kv::firmware_detail {
namespace {

// SystemDmaGuardPolicyInformation: one BOOLEAN, non-zero while the kernel's DMA
// protection is on.
constexpr ULONG kDmaGuardPolicyClass = 202;

using GetFirmwareTypeFn = BOOL(WINAPI*)(PFIRMWARE_TYPE);
using NtQuerySystemInformationFn = LONG(NTAPI*)(ULONG, PVOID, ULONG, PULONG);

// Wine stands in for Windows in the tests; it answers neither question as the
// simulated machine would, so the simulated readings are taken there.
bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

template <typename Fn>
Fn lookUp(const wchar_t* module, const char* name) {
  const HMODULE m = GetModuleHandleW(module);
  if (m == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

std::string hex8(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", value);
  return text;
}

}  // namespace

FirmwareReading readPlatform() {
  if (underWine()) {
    // The process's own environment block, not the C runtime's copy of it taken at
    // start-up: a test in this process sets the variable after the program started.
    const wchar_t* name = L"KV_SIMULATED_FIRMWARE";
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
      return FirmwareReading{FirmwareKind::Unknown, KernelDma::Unknown, "Wine: not simulated", "Wine: not simulated"};
    }
    std::wstring simulated(size, L'\0');
    simulated.resize(GetEnvironmentVariableW(name, simulated.data(), size));
    return parseSimulatedFirmware(narrow(simulated));
  }
  FirmwareReading r;
  if (const auto getType = lookUp<GetFirmwareTypeFn>(L"kernel32.dll", "GetFirmwareType")) {
    FIRMWARE_TYPE type = FirmwareTypeUnknown;
    if (getType(&type)) {
      if (type == FirmwareTypeBios) r.firmware = FirmwareKind::Bios;
      if (type == FirmwareTypeUefi) r.firmware = FirmwareKind::Uefi;
      r.firmwareDetail = "FirmwareType=" + std::to_string(static_cast<int>(type));
    } else {
      r.firmwareDetail = "GetFirmwareType: " + systemMessage(GetLastError());
    }
  } else {
    r.firmwareDetail = "GetFirmwareType: not available";
  }
  if (const auto query = lookUp<NtQuerySystemInformationFn>(L"ntdll.dll", "NtQuerySystemInformation")) {
    unsigned char enabled = 0;
    ULONG returned = 0;
    const LONG status = query(kDmaGuardPolicyClass, &enabled, sizeof enabled, &returned);
    if (status == 0) r.kernelDma = enabled != 0 ? KernelDma::On : KernelDma::Off;
    r.kernelDmaDetail =
        "Status=" + hex8(static_cast<unsigned long>(status)) + ";Enabled=" + std::to_string(static_cast<int>(enabled));
  } else {
    r.kernelDmaDetail = "NtQuerySystemInformation: not available";
  }
  return r;
}

}  // namespace kv::firmware_detail
