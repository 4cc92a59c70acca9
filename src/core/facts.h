// Typed facts about the PC: what the readiness block, the paste line and the JSON
// report are made of. Each check that reads one of these sets it beside its row, from
// the same parse that makes the row; a fact is known only when its query succeeded
// (no error, no time-out, an answer the check recognised). Every value starts
// Unknown, and nothing outside a check turns a row's texts back into a fact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

enum class WindowsRelease : std::uint8_t { Unknown, Windows10, Windows11 };

enum class SecureBootState : std::uint8_t { Unknown, On, Off, NotSupported };

// The TPM as Get-Tpm (elevated) or, without it, the TPM service's registry keys see it.
enum class TpmState : std::uint8_t {
  Unknown,
  Ready,            // Get-Tpm: present, enabled and ready
  NotReady,         // Get-Tpm: present, but disabled or not ready
  Absent,           // Get-Tpm: no TPM
  FoundByRegistry,  // no Get-Tpm answer; the TPM service has a device
  NoneInRegistry,   // no Get-Tpm answer; the TPM service has no device
};

// The TPM device the Plug and Play manager lists (present devices only).
enum class Tpm20State : std::uint8_t {
  Unknown,
  Present,        // a working device with the TPM 2.0 ID
  NotWorking,     // a TPM 2.0 device with a device manager error
  Version12Only,  // a TPM 1.2 device, no TPM 2.0
  None,           // no present TPM device
};

enum class OnOff : std::uint8_t { Unknown, On, Off };

enum class Availability : std::uint8_t { Unknown, Available, NotAvailable };

enum class Running : std::uint8_t { Unknown, Running, NotRunning };

// Virtualization-based security and Memory Integrity.
enum class ProtectionState : std::uint8_t { Unknown, Off, Configured, Running };

struct Facts {
  WindowsRelease windows = WindowsRelease::Unknown;
  std::string windowsName;  // as the version row shows it; empty while unknown
  SecureBootState secureBoot = SecureBootState::Unknown;
  TpmState tpm = TpmState::Unknown;
  Tpm20State tpm20 = Tpm20State::Unknown;
  OnOff testSigning = OnOff::Unknown;
  OnOff kernelDebugging = OnOff::Unknown;
  OnOff driverSignatureChecks = OnOff::Unknown;
  Availability dmaProtection = Availability::Unknown;  // Win32_DeviceGuard: the hardware can protect
  // Win32_DeviceGuard: the hardware can run VBS (virtualization support with SLAT)
  Availability vbsSupport = Availability::Unknown;
  OnOff kernelDmaProtection = OnOff::Unknown;          // the kernel's own word: protection is on
  Running kernelStackProtection = Running::Unknown;
  ProtectionState vbs = ProtectionState::Unknown;
  ProtectionState memoryIntegrity = ProtectionState::Unknown;

  bool operator==(const Facts&) const = default;
};

// What support staff ask for beyond the checks: the firmware, the board, the TPM's
// maker and firmware. Not shown on the results screen; each text is empty while it
// could not be read.
enum class FirmwareMode : std::uint8_t { Unknown, Uefi, Legacy };

struct SupportFacts {
  FirmwareMode firmware = FirmwareMode::Unknown;
  std::string boardMaker;
  std::string boardModel;
  std::string biosVersion;
  std::string biosDate;     // YYYY-MM-DD
  std::string tpmMaker;     // read only when elevated
  std::string tpmFirmware;  // read only when elevated

  bool operator==(const SupportFacts&) const = default;
};

// The facts of a whole scan: each field from the first fact that knows it (every
// field has one check that sets it).
template <class Results>
Facts factsOf(const Results& results);

// The fixed English word of each value, as the JSON report writes it; "unknown" for
// Unknown.
constexpr std::string_view kUnknownWord = "unknown";
constexpr std::string_view factWord(WindowsRelease v) {
  switch (v) {
    case WindowsRelease::Windows10: return "10";
    case WindowsRelease::Windows11: return "11";
    case WindowsRelease::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(SecureBootState v) {
  switch (v) {
    case SecureBootState::On: return "on";
    case SecureBootState::Off: return "off";
    case SecureBootState::NotSupported: return "not supported";
    case SecureBootState::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(TpmState v) {
  switch (v) {
    case TpmState::Ready: return "ready";
    case TpmState::NotReady: return "not ready";
    case TpmState::Absent: return "absent";
    case TpmState::FoundByRegistry: return "present";
    case TpmState::NoneInRegistry: return "not found";
    case TpmState::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(Tpm20State v) {
  switch (v) {
    case Tpm20State::Present: return "present";
    case Tpm20State::NotWorking: return "not working";
    case Tpm20State::Version12Only: return "1.2 only";
    case Tpm20State::None: return "none";
    case Tpm20State::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(OnOff v) {
  switch (v) {
    case OnOff::On: return "on";
    case OnOff::Off: return "off";
    case OnOff::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(Availability v) {
  switch (v) {
    case Availability::Available: return "available";
    case Availability::NotAvailable: return "not available";
    case Availability::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(Running v) {
  switch (v) {
    case Running::Running: return "running";
    case Running::NotRunning: return "not running";
    case Running::Unknown: break;
  }
  return kUnknownWord;
}
constexpr std::string_view factWord(ProtectionState v) {
  switch (v) {
    case ProtectionState::Off: return "off";
    case ProtectionState::Configured: return "configured";
    case ProtectionState::Running: return "running";
    case ProtectionState::Unknown: break;
  }
  return kUnknownWord;
}

constexpr std::string_view factWord(FirmwareMode v) {
  switch (v) {
    case FirmwareMode::Uefi: return "UEFI";
    case FirmwareMode::Legacy: return "legacy";
    case FirmwareMode::Unknown: break;
  }
  return kUnknownWord;
}

namespace detail {
template <class E>
void takeKnown(E& into, E from) {
  if (into == E::Unknown && from != E::Unknown) into = from;
}
}  // namespace detail

template <class Results>
Facts factsOf(const Results& results) {
  Facts all;
  for (const auto& r : results) {
    const Facts& f = r.facts;
    detail::takeKnown(all.windows, f.windows);
    if (all.windowsName.empty()) all.windowsName = f.windowsName;
    detail::takeKnown(all.secureBoot, f.secureBoot);
    detail::takeKnown(all.tpm, f.tpm);
    detail::takeKnown(all.tpm20, f.tpm20);
    detail::takeKnown(all.testSigning, f.testSigning);
    detail::takeKnown(all.kernelDebugging, f.kernelDebugging);
    detail::takeKnown(all.driverSignatureChecks, f.driverSignatureChecks);
    detail::takeKnown(all.dmaProtection, f.dmaProtection);
    detail::takeKnown(all.vbsSupport, f.vbsSupport);
    detail::takeKnown(all.kernelDmaProtection, f.kernelDmaProtection);
    detail::takeKnown(all.kernelStackProtection, f.kernelStackProtection);
    detail::takeKnown(all.vbs, f.vbs);
    detail::takeKnown(all.memoryIntegrity, f.memoryIntegrity);
  }
  return all;
}

}  // namespace kv
