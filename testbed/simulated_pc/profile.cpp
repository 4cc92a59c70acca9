#include "profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <stdexcept>

#include "answers.h"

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
  for (std::string_view prefix : kNamedIdPrefixes) {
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

// One AntiVirusProduct instance: its display name alone, or an object.
AntivirusProduct getAntivirusProduct(const json& item, const std::string& where) {
  AntivirusProduct product;
  if (item.is_string()) {
    product.displayName = item.get<std::string>();
    return product;
  }
  forEachKey(item, where, {"displayName", "productState", "path", "fileExists"}, {"displayName", "productState"},
             [&](const std::string& k, const json& x) {
               const std::string at = where + "." + k;
               if (k == "displayName") {
                 product.displayName = getString(x, at);
               } else if (k == "path") {
                 product.path = getString(x, at);
               } else if (k == "fileExists") {
                 product.fileExists = getBool(x, at);
               } else {
                 const std::int64_t state = getInteger(x, at);
                 if (state < 0 || state > 0xFFFFFFFF) fail(at, "expected a 32-bit productState");
                 product.productState = static_cast<std::uint32_t>(state);
               }
             });
  return product;
}

// What the handlers of the profile's keys fill: the profile, and whether the keys
// whose default is worked out from others were given.
struct Reading {
  Profile& p;
  bool installedGiven = false;
  bool kernelDmaGiven = false;
};

// One key of a profile: whether every profile must give it, and its handler, which
// reads the value (`at` names the key in an error) into the profile.
struct ProfileKey {
  std::string_view name;
  bool required;
  void (*read)(const json& v, const std::string& at, Reading& r);
};

std::uint64_t getByteCount(const json& v, const std::string& at) {
  if (!v.is_number_unsigned()) fail(at, "expected a byte count");
  return v.get<std::uint64_t>();
}

// Every key a profile may hold, and nothing else: a key not here is an error.
constexpr auto kProfileKeys = std::to_array<ProfileKey>({
    {"description", false, [](const json& v, const std::string& at, Reading& r) { r.p.description = getString(v, at); }},
    {"admin", true, [](const json& v, const std::string& at, Reading& r) { r.p.admin = getBool(v, at); }},
    {"windowsVersion", true,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.windowsVersion = getRecord(v, at, {"ProductName", "DisplayVersion", "CurrentBuild", "UBR", "EditionID"});
     }},
    {"memoryBytes", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.memoryBytes = getByteCount(v, at); }},
    {"installedMemoryBytes", false,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.installedMemoryBytes = getByteCount(v, at);
       r.installedGiven = true;
     }},
    {"firmware", false,
     [](const json& v, const std::string& at, Reading& r) {
       const std::string firmware = getString(v, at);
       if (firmware != "UEFI" && firmware != "BIOS") fail(at, "expected UEFI or BIOS");
       r.p.legacyBios = firmware == "BIOS";
     }},
    {"decimalComma", false,
     [](const json& v, const std::string& at, Reading& r) { r.p.decimalComma = getBool(v, at); }},
    {"decimalSymbol", false,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.decimalSymbol = getString(v, at);
       if (r.p.decimalSymbol.empty() || r.p.decimalSymbol.find_first_of("0123456789") != std::string::npos) {
         fail(at, "expected a decimal symbol without digits");
       }
     }},
    {"bootDiskPartitionStyle", true,
     [](const json& v, const std::string& at, Reading& r) {
       if (!v.is_null()) r.p.bootDiskPartitionStyle = getString(v, at);
     }},
    {"dism", true,
     [](const json& v, const std::string& at, Reading& r) {
       forEachKey(v, at, {"exitCode", "output"}, {"exitCode", "output"}, [&](const std::string& k, const json& x) {
         if (k == "exitCode") {
           r.p.dismExitCode = static_cast<int>(getInteger(x, at + "." + k));
         } else {
           r.p.dismOutput = getString(x, at + "." + k);
         }
       });
     }},
    {"serviceStartModes", true,
     [](const json& v, const std::string& at, Reading& r) {
       forEachKey(v, at, {kSystemServices.begin(), kSystemServices.end()}, {}, [&](const std::string& k, const json& x) {
         if (!x.is_null()) r.p.serviceStartModes[k] = getString(x, at + "." + k);
       });
     }},
    {"policies", true,
     [](const json& v, const std::string& at, Reading& r) {
       forEachKey(v, at, {kPolicyLabels.begin(), kPolicyLabels.end()}, {}, [&](const std::string& k, const json& x) {
         if (auto value = getPrintable(x, at + "." + k)) r.p.policies[k] = *value;
       });
     }},
    {"secureBoot", true,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.secureBoot = getString(v, at);
       if (!oneOf(kSecureBootAnswers, r.p.secureBoot)) fail(at, "expected Enabled, Disabled, NotSupported or Unavailable");
     }},
    {"secureBootRegistry", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.secureBootRegistry = getPrintable(v, at); }},
    {"tpm", true,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.tpm = getRecord(v, at, {"TpmPresent", "TpmReady", "TpmEnabled", "TpmActivated", "ManufacturerIdTxt"});
     }},
    {"tpmRegistry", true,
     [](const json& v, const std::string& at, Reading& r) {
       forEachKey(v, at, {"EnumCount", "TaskReadyForStorage"}, {}, [&](const std::string& k, const json& x) {
         (k == "EnumCount" ? r.p.tpmEnumCount : r.p.tpmTaskReadyForStorage) = getPrintable(x, at + "." + k);
       });
     }},
    {"defender", true,
     [](const json& v, const std::string& at, Reading& r) {
       if (v.is_null()) {
         r.p.defender.reset();
       } else {
         r.p.defender = getRecord(v, at, {"RealTimeProtectionEnabled", "AntivirusEnabled", "AMEngineVersion"});
       }
     }},
    {"smartScreen", true,
     [](const json& v, const std::string& at, Reading& r) {
       forEachKey(v, at, {"Explorer", "AppHost"}, {}, [&](const std::string& k, const json& x) {
         (k == "Explorer" ? r.p.smartScreenExplorer : r.p.smartScreenAppHost) = getPrintable(x, at + "." + k);
       });
     }},
    {"tamperProtection", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.tamperProtection = getPrintable(v, at); }},
    {"antivirusProducts", true,
     [](const json& v, const std::string& at, Reading& r) {
       if (!v.is_array()) fail(at, "expected an array");
       for (const json& item : v) r.p.antivirusProducts.push_back(getAntivirusProduct(item, at + "[]"));
     }},
    {"processor", true,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.processor =
           getRecord(v, at, {"Name", "VirtualizationFirmwareEnabled", "SecondLevelAddressTranslationExtensions"});
     }},
    {"hypervisorPresent", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.hypervisorPresent = getBool(v, at); }},
    {"deviceGuard", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.deviceGuard = getDeviceGuard(v, at, r.p); }},
    {"vbsRegistry", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.vbsRegistry = getPrintable(v, at); }},
    {"hvciRegistry", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.hvciRegistry = getPrintable(v, at); }},
    {"bootOptions", false,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.bootOptions = v.is_null() ? std::nullopt : std::optional<std::string>(getString(v, at));
     }},
    {"tpmDevices", true,
     [](const json& v, const std::string& at, Reading& r) {
       if (!v.is_array()) fail(at, "expected an array of devices");
       for (const json& item : v) r.p.tpmDevices.push_back(getPnpDevice(item, at + "[]"));
     }},
    {"kernelDmaProtection", false,
     [](const json& v, const std::string& at, Reading& r) {
       // true or false; "invalid-class" for a build that does not know the class.
       r.kernelDmaGiven = true;
       if (v.is_string() && v == "invalid-class") {
         r.p.kernelDmaProtection.reset();
       } else {
         r.p.kernelDmaProtection = getBool(v, at);
       }
     }},
    {"baseBoard", false,
     [](const json& v, const std::string& at, Reading& r) { r.p.baseBoard = getRecord(v, at, {"Manufacturer", "Product"}); }},
    {"computerSystem", false,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.computerSystem = getRecord(v, at, {"Manufacturer", "Model"});
     }},
    {"languageMode", false,
     [](const json& v, const std::string& at, Reading& r) {
       const std::string mode = getString(v, at);
       if (mode != "FullLanguage" && mode != "ConstrainedLanguage") fail(at, "expected FullLanguage or ConstrainedLanguage");
       r.p.constrainedLanguage = mode == "ConstrainedLanguage";
     }},
    {"bios", false,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.bios = getRecord(v, at, {"SMBIOSBIOSVersion", "ReleaseDate"});
     }},
    {"win32Tpm", false,
     [](const json& v, const std::string& at, Reading& r) {
       r.p.win32Tpm = getRecord(v, at, {"ManufacturerId", "ManufacturerVersion"});
     }},
    {"optionalFeatures", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.optionalFeatures = getStringMap(v, at); }},
    {"services", true, [](const json& v, const std::string& at, Reading& r) { r.p.services = getStringMap(v, at); }},
    {"processes", true,
     [](const json& v, const std::string& at, Reading& r) { r.p.processes = getStringList(v, at); }},
    {"timing", false,
     [](const json& v, const std::string& at, Reading& r) {
       if (const std::string error = parseTiming(v, r.p.timing); !error.empty()) fail(at, error);
     }},
    {"faults", false,
     [](const json& v, const std::string& at, Reading& r) {
       requireObject(v, at);
       for (auto it = v.begin(); it != v.end(); ++it) {
         if (!validFaultKey(it.key())) fail(at, "unknown script id \"" + it.key() + "\"");
         r.p.faults[it.key()] = getFault(it.value(), at + "." + it.key());
       }
     }},
});

void readProfile(const json& root, Profile& p) {
  requireObject(root, "profile");
  for (const ProfileKey& key : kProfileKeys) {
    if (key.required && !root.contains(std::string(key.name))) {
      fail("profile", "missing key \"" + std::string(key.name) + "\"");
    }
  }
  Reading reading{p};
  for (auto it = root.begin(); it != root.end(); ++it) {
    const auto* const key =
        std::find_if(kProfileKeys.begin(), kProfileKeys.end(), [&](const ProfileKey& k) { return k.name == it.key(); });
    if (key == kProfileKeys.end()) fail("profile", "unknown key \"" + it.key() + "\"");
    key->read(it.value(), it.key(), reading);
  }
  // Not given: on exactly when the hardware can protect.
  if (!reading.kernelDmaGiven) {
    p.kernelDmaProtection = p.deviceGuard == DeviceGuardAnswer::Instance &&
                            std::find(p.availableSecurityProperties.begin(), p.availableSecurityProperties.end(), 3) !=
                                p.availableSecurityProperties.end();
  }
  // Not given: the usable amount rounded up to whole GiB, as modules are sized.
  if (!reading.installedGiven) {
    constexpr std::uint64_t kGiB = 1073741824;
    p.installedMemoryBytes = (p.memoryBytes / kGiB + (p.memoryBytes % kGiB != 0 ? 1 : 0)) * kGiB;
  }
}

}  // namespace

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
