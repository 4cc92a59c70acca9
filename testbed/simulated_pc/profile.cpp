#include "profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>

#include "scripts.h"

namespace kv::simpc {
namespace {

using nlohmann::json;

// Thrown inside this file only; parseProfile turns it into an error text.
struct ProfileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) { throw ProfileError(where + ": " + what); }

constexpr std::array<std::string_view, 8> kSystemServices = {
    "wuauserv", "BITS", "TrustedInstaller", "WaaSMedicSvc", "SecurityHealthService", "mpssvc", "WinDefend", "WdNisSvc"};
constexpr std::array<std::string_view, 5> kPolicyLabels = {"WU.DisableAccess", "WU.NoAutoUpdate",
                                                           "Defender.DisableAntiSpyware", "Defender.DisableRealtime",
                                                           "Security.DisableNotifications"};
constexpr std::array<std::string_view, 4> kSecureBootAnswers = {"Enabled", "Disabled", "NotSupported", "Unavailable"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

const json& requireObject(const json& v, const std::string& where) {
  if (!v.is_object()) fail(where, "expected an object");
  return v;
}

// Calls `handle` for every key of the object; a key without a handler is an error.
// Keys in `required` must all be present.
void forEachKey(const json& obj, const std::string& where, const std::set<std::string>& known,
                const std::set<std::string>& required,
                const std::function<void(const std::string&, const json&)>& handle) {
  requireObject(obj, where);
  for (const std::string& key : required) {
    if (!obj.contains(key)) fail(where, "missing key \"" + key + "\"");
  }
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (!known.contains(it.key())) fail(where, "unknown key \"" + it.key() + "\"");
    handle(it.key(), it.value());
  }
}

bool getBool(const json& v, const std::string& where) {
  if (!v.is_boolean()) fail(where, "expected true or false");
  return v.get<bool>();
}

std::string getString(const json& v, const std::string& where) {
  if (!v.is_string()) fail(where, "expected a string");
  return v.get<std::string>();
}

// A registry value or a CIM property as PowerShell prints it; null means absent.
std::optional<std::string> getPrintable(const json& v, const std::string& where) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return v.dump();
  fail(where, "expected null, an integer or a string");
}

std::int64_t getInteger(const json& v, const std::string& where) {
  if (!v.is_number_integer()) fail(where, "expected an integer");
  return v.get<std::int64_t>();
}

// A Select-Object record: the members in their fixed order; a member missing
// from the profile is null, as Select-Object gives for a property that is not there.
Record getRecord(const json& v, const std::string& where, const std::vector<std::string>& members) {
  Record record;
  for (const std::string& m : members) record.emplace_back(m, json());
  const std::set<std::string> known(members.begin(), members.end());
  forEachKey(v, where, known, {}, [&](const std::string& key, const json& value) {
    if (!(value.is_null() || value.is_boolean() || value.is_number() || value.is_string())) {
      fail(where + "." + key, "expected null, a boolean, a number or a string");
    }
    for (auto& [name, slot] : record) {
      if (name == key) slot = value;
    }
  });
  return record;
}

std::vector<std::string> getStringList(const json& v, const std::string& where) {
  if (!v.is_array()) fail(where, "expected an array of strings");
  std::vector<std::string> out;
  for (const json& item : v) out.push_back(getString(item, where + "[]"));
  return out;
}

std::vector<std::pair<std::string, std::string>> getStringMap(const json& v, const std::string& where) {
  requireObject(v, where);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    out.emplace_back(it.key(), getString(it.value(), where + "." + it.key()));
  }
  return out;
}

// Win32_PnPEntity's ID lists are string arrays; null (or an empty list, which WMI gives
// as null) for none.
std::optional<std::vector<std::string>> getIdList(const json& v, const std::string& where) {
  if (v.is_null()) return std::nullopt;
  std::vector<std::string> ids = getStringList(v, where);
  if (ids.empty()) return std::nullopt;
  return ids;
}

// One Win32_PnPEntity of the TPM driver. The facts and their sources:
// - DeviceID is the device instance path, which starts with the enumerator and the
//   hardware ID it was made from ("ACPI\MSFT0101\1"); HardwareID and CompatibleID are
//   string arrays; Present is false for a device Windows remembers but does not see;
//   ConfigManagerErrorCode 0 is "This device is working properly", 45 "Currently, this
//   hardware device is not connected to the computer".
//   https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-pnpentity
// - An ACPI device's hardware IDs come from its _HID ("ACPI\<_HID>", "*<_HID>"), its
//   compatible IDs from its _CID.
//   https://learn.microsoft.com/en-us/windows-hardware/drivers/bringup/device-management-namespace-objects
// - TPM 2.0: _HID or _CID MSFT0101. Firmware TPMs mostly have _HID MSFT0101; EDK2's
//   Tcg2Acpi (SecurityPkg/Tcg/Tcg2Acpi/Tpm.asl) patches a vendor _HID (NTC0702 Nuvoton,
//   IFX0785 Infineon, STM7304 ST) over "NNNN0000" and keeps _CID MSFT0101.
//   https://github.com/tianocore/edk2/blob/master/SecurityPkg/Tcg/Tcg2Acpi/Tpm.asl
//   https://learn.microsoft.com/en-us/windows-hardware/test/hlk/testref/trusted-execution-environment-acpi-profile
// - TPM 1.2: compatible ID PNP0C31 beside the maker's _HID (IFX0102 Infineon), as the
//   Trusted Computing Group's ACPI document (trustedcomputinggroup.org, "TCG ACPI")
//   names the TPM 1.2 device.
PnpDevice getPnpDevice(const json& v, const std::string& where) {
  PnpDevice d;
  forEachKey(v, where, {"DeviceID", "HardwareID", "CompatibleID", "Present", "ConfigManagerErrorCode"}, {"DeviceID"},
             [&](const std::string& k, const json& x) {
               const std::string at = where + "." + k;
               if (k == "DeviceID") {
                 d.deviceId = getString(x, at);
               } else if (k == "HardwareID") {
                 d.hardwareIds = getIdList(x, at);
               } else if (k == "CompatibleID") {
                 d.compatibleIds = getIdList(x, at);
               } else if (k == "Present") {
                 d.present = getBool(x, at);
               } else {
                 const std::int64_t code = getInteger(x, at);
                 if (code < 0 || code > 0xFFFFFFFF) fail(at, "expected a uint32 error code");
                 d.configManagerErrorCode = static_cast<std::uint32_t>(code);
               }
             });
  return d;
}

// Win32_DeviceGuard (root\Microsoft\Windows\DeviceGuard): the class is on every
// Windows 10 and 11 build; Microsoft documents querying it from an elevated session.
// VirtualizationBasedSecurityStatus 0 off, 1 enabled but not running, 2 running;
// AvailableSecurityProperties 0 none, 1 hypervisor support, 2 Secure Boot, 3 DMA
// protection, ...; SecurityServicesRunning 0 none, 1 Credential Guard, 2 HVCI, ...,
// 5 kernel-mode hardware-enforced stack protection.
// https://learn.microsoft.com/en-us/windows/security/hardware-security/enable-virtualization-based-protection-of-code-integrity
// A refused query is WMI's WBEM_E_ACCESS_DENIED (0x80041003):
// https://learn.microsoft.com/en-us/windows/win32/wmisdk/wmi-error-constants
// The profile gives an object for the one instance (a list that is null or [] is
// empty, as WMI gives an empty array), "no-instance" or "access-denied".
DeviceGuardAnswer getDeviceGuard(const json& v, const std::string& where, Profile& p) {
  if (v.is_string()) {
    if (v == "no-instance") return DeviceGuardAnswer::NoInstance;
    if (v == "access-denied") return DeviceGuardAnswer::AccessDenied;
  }
  if (!v.is_object()) {
    fail(where,
         "expected an object, \"no-instance\" or \"access-denied\" (Win32_DeviceGuard exists on every Windows 10 "
         "and 11)");
  }
  forEachKey(v, where, {"VirtualizationBasedSecurityStatus", "SecurityServicesRunning", "AvailableSecurityProperties"},
             {}, [&](const std::string& k, const json& x) {
               if (k == "VirtualizationBasedSecurityStatus") {
                 if (!x.is_null()) p.vbsStatus = getInteger(x, where + "." + k);
                 return;
               }
               std::vector<std::int64_t>& list =
                   k == "SecurityServicesRunning" ? p.securityServicesRunning : p.availableSecurityProperties;
               list.clear();
               if (x.is_null()) return;
               if (!x.is_array()) fail(where + "." + k, "expected an array of integers or null");
               for (const json& n : x) list.push_back(getInteger(n, where + "." + k + "[]"));
             });
  return DeviceGuardAnswer::Instance;
}

bool validFaultKey(const std::string& key) {
  for (std::string_view id : fixedScriptIds()) {
    if (key == id) return true;
  }
  for (std::string_view prefix : {"feature:", "anticheat:", "overlay:"}) {
    if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

Fault getFault(const json& v, const std::string& where) {
  Fault f;
  forEachKey(v, where, {"stdout", "stderr", "hangSeconds", "exit"}, {}, [&](const std::string& key, const json& value) {
    const std::string at = where + "." + key;
    if (key == "stdout") {
      f.stdoutText = getString(value, at);
    } else if (key == "stderr") {
      f.stderrText = getString(value, at);
    } else if (key == "hangSeconds") {
      if (!value.is_number() || value.get<double>() < 0 || !std::isfinite(value.get<double>())) {
        fail(at, "expected a number of seconds, 0 or more");
      }
      f.hangSeconds = value.get<double>();
    } else {
      const std::int64_t code = getInteger(value, at);
      if (code < 0 || code > 255) fail(at, "expected an exit status from 0 to 255");
      f.exitCode = static_cast<int>(code);
    }
  });
  return f;
}

void readProfile(const json& root, Profile& p) {
  const std::set<std::string> known = {"description",
                                       "admin",
                                       "windowsVersion",
                                       "memoryBytes",
                                       "decimalComma",
                                       "decimalSymbol",
                                       "bootDiskPartitionStyle",
                                       "dism",
                                       "serviceStartModes",
                                       "policies",
                                       "secureBoot",
                                       "secureBootRegistry",
                                       "tpm",
                                       "tpmRegistry",
                                       "defender",
                                       "smartScreen",
                                       "tamperProtection",
                                       "antivirusProducts",
                                       "processor",
                                       "hypervisorPresent",
                                       "deviceGuard",
                                       "vbsRegistry",
                                       "hvciRegistry",
                                       "optionalFeatures",
                                       "services",
                                       "processes",
                                       "faults",
                                       "firmware",
                                       "installedMemoryBytes",
                                       "bootOptions",
                                       "tpmDevices",
                                       "kernelDmaProtection",
                                       "baseBoard",
                                       "bios",
                                       "win32Tpm",
                                       "timing"};
  std::set<std::string> required = known;
  required.erase("description");
  required.erase("decimalComma");
  required.erase("decimalSymbol");
  required.erase("faults");
  required.erase("timing");
  required.erase("firmware");
  required.erase("installedMemoryBytes");
  required.erase("bootOptions");
  required.erase("tpmDevices");
  required.erase("kernelDmaProtection");
  required.erase("baseBoard");
  required.erase("bios");
  required.erase("win32Tpm");
  bool kernelDmaGiven = false;
  bool installedGiven = false;
  bool tpmDevicesGiven = false;

  forEachKey(root, "profile", known, required, [&](const std::string& key, const json& v) {
    const std::string at = key;
    if (key == "description") {
      p.description = getString(v, at);
    } else if (key == "admin") {
      p.admin = getBool(v, at);
    } else if (key == "windowsVersion") {
      p.windowsVersion = getRecord(v, at, {"ProductName", "DisplayVersion", "CurrentBuild", "UBR", "EditionID"});
    } else if (key == "memoryBytes") {
      if (!v.is_number_unsigned()) fail(at, "expected a byte count");
      p.memoryBytes = v.get<std::uint64_t>();
    } else if (key == "installedMemoryBytes") {
      if (!v.is_number_unsigned()) fail(at, "expected a byte count");
      p.installedMemoryBytes = v.get<std::uint64_t>();
      installedGiven = true;
    } else if (key == "firmware") {
      const std::string firmware = getString(v, at);
      if (firmware != "UEFI" && firmware != "BIOS") fail(at, "expected UEFI or BIOS");
      p.legacyBios = firmware == "BIOS";
    } else if (key == "decimalComma") {
      p.decimalComma = getBool(v, at);
    } else if (key == "decimalSymbol") {
      p.decimalSymbol = getString(v, at);
      if (p.decimalSymbol.empty() || p.decimalSymbol.find_first_of("0123456789") != std::string::npos) {
        fail(at, "expected a decimal symbol without digits");
      }
    } else if (key == "bootDiskPartitionStyle") {
      if (!v.is_null()) p.bootDiskPartitionStyle = getString(v, at);
    } else if (key == "dism") {
      forEachKey(v, at, {"exitCode", "output"}, {"exitCode", "output"}, [&](const std::string& k, const json& x) {
        if (k == "exitCode") {
          p.dismExitCode = static_cast<int>(getInteger(x, at + "." + k));
        } else {
          p.dismOutput = getString(x, at + "." + k);
        }
      });
    } else if (key == "serviceStartModes") {
      forEachKey(v, at, {kSystemServices.begin(), kSystemServices.end()}, {}, [&](const std::string& k, const json& x) {
        if (!x.is_null()) p.serviceStartModes[k] = getString(x, at + "." + k);
      });
    } else if (key == "policies") {
      forEachKey(v, at, {kPolicyLabels.begin(), kPolicyLabels.end()}, {}, [&](const std::string& k, const json& x) {
        if (auto value = getPrintable(x, at + "." + k)) p.policies[k] = *value;
      });
    } else if (key == "secureBoot") {
      p.secureBoot = getString(v, at);
      if (!oneOf(kSecureBootAnswers, p.secureBoot)) {
        fail(at, "expected Enabled, Disabled, NotSupported or Unavailable");
      }
    } else if (key == "secureBootRegistry") {
      p.secureBootRegistry = getPrintable(v, at);
    } else if (key == "tpm") {
      p.tpm = getRecord(v, at, {"TpmPresent", "TpmReady", "TpmEnabled", "TpmActivated", "ManufacturerIdTxt"});
    } else if (key == "tpmRegistry") {
      forEachKey(v, at, {"EnumCount", "TaskReadyForStorage"}, {}, [&](const std::string& k, const json& x) {
        (k == "EnumCount" ? p.tpmEnumCount : p.tpmTaskReadyForStorage) = getPrintable(x, at + "." + k);
      });
    } else if (key == "defender") {
      if (v.is_null()) {
        p.defender.reset();
      } else {
        p.defender = getRecord(v, at, {"RealTimeProtectionEnabled", "AntivirusEnabled", "AMEngineVersion"});
      }
    } else if (key == "smartScreen") {
      forEachKey(v, at, {"Explorer", "AppHost"}, {}, [&](const std::string& k, const json& x) {
        (k == "Explorer" ? p.smartScreenExplorer : p.smartScreenAppHost) = getPrintable(x, at + "." + k);
      });
    } else if (key == "tamperProtection") {
      p.tamperProtection = getPrintable(v, at);
    } else if (key == "antivirusProducts") {
      if (!v.is_array()) fail(at, "expected an array");
      for (const json& item : v) {
        AntivirusProduct product;
        if (item.is_string()) {
          product.displayName = item.get<std::string>();
        } else {
          forEachKey(item, at + "[]", {"displayName", "productState", "path", "fileExists"},
                     {"displayName", "productState"}, [&](const std::string& k, const json& x) {
                       if (k == "displayName") {
                         product.displayName = getString(x, at + "[]." + k);
                       } else if (k == "path") {
                         product.path = getString(x, at + "[]." + k);
                       } else if (k == "fileExists") {
                         product.fileExists = getBool(x, at + "[]." + k);
                       } else {
                         const std::int64_t state = getInteger(x, at + "[]." + k);
                         if (state < 0 || state > 0xFFFFFFFF) fail(at + "[]." + k, "expected a 32-bit productState");
                         product.productState = static_cast<std::uint32_t>(state);
                       }
                     });
        }
        p.antivirusProducts.push_back(std::move(product));
      }
    } else if (key == "processor") {
      p.processor =
          getRecord(v, at, {"Name", "VirtualizationFirmwareEnabled", "SecondLevelAddressTranslationExtensions"});
    } else if (key == "hypervisorPresent") {
      p.hypervisorPresent = getBool(v, at);
    } else if (key == "deviceGuard") {
      p.deviceGuard = getDeviceGuard(v, at, p);
    } else if (key == "bootOptions") {
      p.bootOptions = v.is_null() ? std::nullopt : std::optional<std::string>(getString(v, at));
    } else if (key == "tpmDevices") {
      if (!v.is_array()) fail(at, "expected an array of devices");
      for (const json& item : v) p.tpmDevices.push_back(getPnpDevice(item, at + "[]"));
      tpmDevicesGiven = true;
    } else if (key == "kernelDmaProtection") {
      // true or false; "invalid-class" for a build that does not know the class.
      kernelDmaGiven = true;
      if (v.is_string() && v == "invalid-class") {
        p.kernelDmaProtection.reset();
      } else {
        p.kernelDmaProtection = getBool(v, at);
      }
    } else if (key == "baseBoard") {
      p.baseBoard = getRecord(v, at, {"Manufacturer", "Product"});
    } else if (key == "bios") {
      p.bios = getRecord(v, at, {"SMBIOSBIOSVersion", "ReleaseDate"});
    } else if (key == "win32Tpm") {
      p.win32Tpm = getRecord(v, at, {"ManufacturerId", "ManufacturerVersion"});
    } else if (key == "vbsRegistry") {
      p.vbsRegistry = getPrintable(v, at);
    } else if (key == "hvciRegistry") {
      p.hvciRegistry = getPrintable(v, at);
    } else if (key == "optionalFeatures") {
      p.optionalFeatures = getStringMap(v, at);
    } else if (key == "services") {
      p.services = getStringMap(v, at);
    } else if (key == "processes") {
      p.processes = getStringList(v, at);
    } else if (key == "timing") {
      if (const std::string error = parseTiming(v, p.timing); !error.empty()) fail(at, error);
    } else if (key == "faults") {
      requireObject(v, at);
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!validFaultKey(it.key())) fail(at, "unknown script id \"" + it.key() + "\"");
        p.faults[it.key()] = getFault(it.value(), at + "." + it.key());
      }
    }
  });
  // Not given: one TPM 2.0 device when Get-Tpm or the TPM service sees a TPM.
  if (!tpmDevicesGiven) {
    bool present = p.tpmEnumCount.has_value() && *p.tpmEnumCount != "0";
    for (const auto& [name, value] : p.tpm) {
      if (name == "TpmPresent" && value.is_boolean() && value.get<bool>()) present = true;
    }
    if (present) p.tpmDevices = {firmwareTpm()};
  }
  // Not given: on exactly when the hardware can protect.
  if (!kernelDmaGiven) {
    p.kernelDmaProtection = p.deviceGuard == DeviceGuardAnswer::Instance &&
                            std::find(p.availableSecurityProperties.begin(), p.availableSecurityProperties.end(), 3) !=
                                p.availableSecurityProperties.end();
  }
  // Not given: the usable amount rounded up to whole GiB, as modules are sized.
  if (!installedGiven) {
    constexpr std::uint64_t kGiB = 1073741824;
    p.installedMemoryBytes = (p.memoryBytes / kGiB + (p.memoryBytes % kGiB != 0 ? 1 : 0)) * kGiB;
  }
}

}  // namespace

PnpDevice firmwareTpm() {
  PnpDevice d;
  d.deviceId = "ACPI\\MSFT0101\\1";
  d.hardwareIds = std::vector<std::string>{"ACPI\\MSFT0101", "*MSFT0101"};
  return d;
}

std::string parseProfile(std::string_view jsonText, Profile& out) {
  try {
    const json root = json::parse(jsonText.begin(), jsonText.end());
    Profile p;
    readProfile(root, p);
    out = std::move(p);
    return "";
  } catch (const ProfileError& e) {
    return e.what();
  } catch (const json::exception& e) {
    return e.what();
  }
}

}  // namespace kv::simpc
