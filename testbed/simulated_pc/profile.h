// A simulated machine: what Windows PowerShell 5.1 would find on it. Loaded from a
// JSON file; the format is described in README.md next to this file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "timing.h"

namespace kv::simpc {

// What goes wrong with one script on this machine.
// A fault with a hang only delays the real answer; any other fault replaces it
// with its own output and exit status.
struct Fault {
  std::optional<std::string> stdoutText;  // printed instead of the answer, before any hang
  std::string stderrText;                 // printed on standard error, before any hang
  double hangSeconds = 0;                 // pause after the text above, output flushed
  std::optional<int> exitCode;            // 0 when not given
};

// The members of a Select-Object record in their order. A value is null, a
// boolean, a number or a string.
using Record = std::vector<std::pair<std::string, nlohmann::json>>;

// One AntiVirusProduct instance in root/SecurityCenter2.
struct AntivirusProduct {
  std::string displayName;
  std::uint32_t productState = 0x41000;  // nibble 0xF000: 0x0000 off, 0x1000 on, 0x2000 snoozed, 0x3000 expired
  std::string path;                      // pathToSignedProductExe, environment variables unexpanded
  bool fileExists = true;                // whether the expanded path names an existing file
};

// One Plug and Play device the TPM driver serves: a Win32_PnPEntity instance with
// Service 'TPM'. Windows makes the hardware IDs from the ACPI _HID ("ACPI\\<id>" and
// "*<id>") and the compatible IDs from _CID; WMI gives an empty string array as null
// (nothing here). Present is false for a device Windows remembers but no longer sees,
// and ConfigManagerErrorCode is then 45; 0 means the device works.
struct PnpDevice {
  std::string deviceId;
  std::optional<std::vector<std::string>> hardwareIds;
  std::optional<std::vector<std::string>> compatibleIds;
  bool present = true;
  std::uint32_t configManagerErrorCode = 0;
};

// How root\Microsoft\Windows\DeviceGuard answers a query of Win32_DeviceGuard. The
// class exists on every Windows 10 and 11 build.
enum class DeviceGuardAnswer {
  Instance,      // one instance, with the profile's values
  NoInstance,    // the query succeeds with no instance
  AccessDenied,  // the query is refused: CimException "Access denied", HRESULT 0x80041003
};

struct Profile {
  std::string description;
  bool admin = false;
  // "languageMode": "ConstrainedLanguage" rather than "FullLanguage": Windows
  // PowerShell runs every command in Constrained Language Mode (App Control or
  // AppLocker), which refuses the elevation query's method calls and leaves the
  // output in the console's code page.
  bool constrainedLanguage = false;

  Record windowsVersion;                              // ProductName, DisplayVersion, CurrentBuild, UBR, EditionID
  std::uint64_t memoryBytes = 0;                      // usable: Win32_ComputerSystem TotalPhysicalMemory
  std::uint64_t installedMemoryBytes = 0;             // installed: Win32_PhysicalMemory Capacity summed
  bool legacyBios = false;                            // "firmware": "BIOS" rather than "UEFI"
  bool decimalComma = false;                          // a culture that writes 15,9 (ru-RU)
  std::string decimalSymbol;                          // the user's own decimal symbol in that culture, if set
  std::optional<std::string> bootDiskPartitionStyle;  // nothing: no boot or system disk

  int dismExitCode = 0;
  std::string dismOutput;  // DISM's text with its own CR LF line ends

  // Registry values and CIM strings: nothing when absent, otherwise the text
  // PowerShell prints for them (a DWORD in decimal).
  std::map<std::string, std::string> serviceStartModes;  // Win32_Service StartMode; absent: no such service
  std::map<std::string, std::string> policies;           // label -> value, present values only

  std::string secureBoot;  // Enabled, Disabled, NotSupported or Unavailable
  std::optional<std::string> secureBootRegistry;

  Record tpm;  // TpmPresent, TpmReady, TpmEnabled, TpmActivated, ManufacturerIdTxt
  std::optional<std::string> tpmEnumCount;
  std::optional<std::string> tpmTaskReadyForStorage;

  // RealTimeProtectionEnabled, AntivirusEnabled, AMEngineVersion. Nothing ("defender":
  // null): Get-MpComputerStatus fails with HRESULT 0x800106ba, as it often does while
  // another antivirus has Defender's service stopped.
  std::optional<Record> defender = Record{};
  std::optional<std::string> smartScreenExplorer;
  std::optional<std::string> smartScreenAppHost;
  std::optional<std::string> tamperProtection;
  std::vector<AntivirusProduct> antivirusProducts;  // as registered, Windows Defender included

  Record processor;  // Name, VirtualizationFirmwareEnabled, SecondLevelAddressTranslationExtensions (firmware truth)
  bool hypervisorPresent = false;
  DeviceGuardAnswer deviceGuard = DeviceGuardAnswer::Instance;
  nlohmann::json vbsStatus;                           // VirtualizationBasedSecurityStatus
  std::vector<std::int64_t> securityServicesRunning;  // empty: null, as WMI gives an empty array
  std::optional<std::string> vbsRegistry;
  std::optional<std::string> hvciRegistry;
  std::vector<std::int64_t> availableSecurityProperties = {1, 2};  // Win32_DeviceGuard AvailableSecurityProperties

  // NtQuerySystemInformation(SystemDmaGuardPolicyInformation): the kernel's own word
  // on DMA protection. Nothing: the class is unknown to this build
  // (STATUS_INVALID_INFO_CLASS). Not given in the profile: on exactly when
  // Win32_DeviceGuard lists DMA protection (3) as available, as Windows turns it on
  // by itself wherever the firmware supports it.
  std::optional<bool> kernelDmaProtection;

  // The support facts: Win32_BaseBoard Manufacturer and Product, Win32_ComputerSystem
  // Manufacturer and Model, Win32_BIOS
  // SMBIOSBIOSVersion and ReleaseDate (WMI's own form, "YYYYMMDDHHMMSS.MMMMMM+UUU"), and,
  // elevated only, Win32_Tpm ManufacturerId and ManufacturerVersion. A record not
  // given: the class has no instance, as on some virtual machines.
  std::optional<Record> baseBoard;
  std::optional<Record> computerSystem;  // Win32_ComputerSystem Manufacturer and Model
  std::optional<Record> bios;
  std::optional<Record> win32Tpm;

  // SystemStartOptions as the registry holds it; nothing: the value is absent.
  // Not given in the profile: " NOEXECUTE=OPTIN".
  std::optional<std::string> bootOptions = std::string(" NOEXECUTE=OPTIN");
  // The Plug and Play devices the TPM driver serves; every profile lists them (an
  // empty list: none), so no device is made up from Get-Tpm's answer.
  std::vector<PnpDevice> tpmDevices;

  std::vector<std::pair<std::string, std::string>> optionalFeatures;  // name -> State
  std::vector<std::pair<std::string, std::string>> services;          // Get-Service: name -> Status
  std::vector<std::string> processes;                                 // running process names

  std::map<std::string, Fault> faults;  // by script id
  Timing timing;                        // nothing given: every answer comes at once
};

// Fills `out` from the JSON text. Returns the error text, or "" on success. Unknown
// keys and values of the wrong kind are errors, so a typo in a profile is loud.
std::string parseProfile(std::string_view jsonText, Profile& out);

}  // namespace kv::simpc
