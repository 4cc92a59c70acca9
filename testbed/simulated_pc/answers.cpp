#include "answers.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace kv::simpc {
namespace {

using nlohmann::json;

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return asciiLower(a) == asciiLower(b); }

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

// Select-Object -Unique: the first of each run of equal texts, compared with
// letter case (Windows PowerShell 5.1 has no case-insensitive form).
std::vector<std::string> unique(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  for (const std::string& s : items) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  }
  return out;
}

// Get-Process -Name: any running process of that name, letter case ignored.
bool processRuns(const Profile& p, std::string_view name) {
  return std::any_of(p.processes.begin(), p.processes.end(),
                     [&](const std::string& running) { return equalsIgnoreCase(running, name); });
}

Answer line(std::string text) { return Answer{std::move(text) + "\n", "", 0}; }

// Services whose security descriptor refuses a standard user: Win32_Service leaves
// them out for a process that is not elevated.
bool hiddenFromStandardUsers(std::string_view service) { return equalsIgnoreCase(service, "WaaSMedicSvc"); }

// Win32_Service StartMode -> the service key's Start value; any other text is
// printed as it stands.
std::string registryStartValue(const std::string& mode) {
  static const std::pair<const char*, const char*> kValues[] = {
      {"Boot", "0"}, {"System", "1"}, {"Auto", "2"}, {"Manual", "3"}, {"Disabled", "4"}};
  for (const auto& [name, value] : kValues) {
    if (equalsIgnoreCase(mode, name)) return value;
  }
  return mode;
}

Answer boolean(bool value) { return line(value ? "True" : "False"); }

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
      case '\'': {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
        break;
      }
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// [math]::Round(x, 1) written with the invariant culture: 15.9 or 16, with a point
// whatever decimal symbol the machine's culture (decimalComma, decimalSymbol) has.
std::string formatGigabytes(std::uint64_t bytes) {
  const double gb = static_cast<double>(bytes) / 1073741824.0;
  const double tenths = std::nearbyint(gb * 10);  // ties to even, as Math.Round does
  char buf[64];
  if (std::fmod(tenths, 10) == 0) {
    std::snprintf(buf, sizeof buf, "%.0f", tenths / 10);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f", tenths / 10);
  }
  return buf;
}

// Get-ItemProperty ... -ErrorAction SilentlyContinue followed by string
// concatenation: an absent value adds nothing.
std::string orEmpty(const std::optional<std::string>& v) { return v.value_or(""); }

Answer dism(const Profile& p) {
  if (!p.admin) {
    // Real DISM would refuse with error 740; the program must not even ask.
    return Answer{"",
                  "simulated-pc: the DISM script was sent to a PowerShell that is not elevated; "
                  "the component-store check must skip it without administrator rights\n",
                  67, true};
  }
  // $t -replace '[\r\n]+',' '
  std::string folded;
  bool inBreak = false;
  for (char c : p.dismOutput) {
    if (c == '\r' || c == '\n') {
      if (!inBreak) folded += ' ';
      inBreak = true;
    } else {
      folded += c;
      inBreak = false;
    }
  }
  return line(std::to_string(p.dismExitCode) + "|" + folded);
}

Answer services(const Profile& p) {
  static const char* const kNames[] = {
      "wuauserv", "BITS",      "TrustedInstaller", "WaaSMedicSvc", "SecurityHealthService",
      "mpssvc",   "WinDefend", "WdNisSvc"};
  static const char* const kLabels[] = {"WU.DisableAccess", "WU.NoAutoUpdate", "Defender.DisableAntiSpyware",
                                        "Defender.DisableRealtime", "Security.DisableNotifications"};
  std::vector<std::string> svc;
  for (const char* n : kNames) {
    auto it = p.serviceStartModes.find(n);
    const bool visible = it != p.serviceStartModes.end() && (p.admin || !hiddenFromStandardUsers(n));
    svc.push_back(std::string(n) + "=" + (visible ? it->second : "Missing"));
  }
  std::vector<std::string> pol;
  for (const char* label : kLabels) {
    auto it = p.policies.find(label);
    if (it != p.policies.end()) pol.push_back(std::string(label) + "=" + it->second);
  }
  return line("Services=" + join(svc, ",") + "; Policies=" + join(pol, ","));
}

// The registry follow-up: each service key's Start value, readable by any user.
Answer serviceStart(const Profile& p, const Request& r) {
  std::vector<std::string> out;
  for (const std::string& n : r.names) {
    std::string entry = n + "=Missing";
    for (const auto& [service, mode] : p.serviceStartModes) {
      if (equalsIgnoreCase(service, n)) entry = n + "=" + registryStartValue(mode);
    }
    out.push_back(std::move(entry));
  }
  return line(join(out, ","));
}

Answer secureBoot(const Profile& p) {
  // Confirm-SecureBootUEFI needs elevation ("Unable to set proper privileges"),
  // and on a legacy-BIOS boot it is "not supported on this platform".
  if (!p.admin) return line("Unavailable");
  if (p.legacyBios) return line("NotSupported");
  return line(p.secureBoot);
}

// A cmdlet's error record on standard error; the failed last statement makes
// powershell.exe exit with 1.
Answer failedLastStatement(std::string errorRecord) { return Answer{"", std::move(errorRecord), 1}; }

// The position lines of an error record, as Windows PowerShell 5.1 lays them out for a
// one-line command: the column of `extent` (whose text starts with `command`) in the
// whole command line, the prefix included, then a window of the line around it with
// the extent underlined.
std::string errorPosition(std::string_view script, std::string_view command, std::string_view extent) {
  const std::size_t inScript = script.find(command);
  const std::size_t column = kPrefix.size() + (inScript == std::string_view::npos ? 0 : inScript);
  const std::string whole = std::string(kPrefix) + std::string(script);
  constexpr std::size_t kBefore = 12;
  constexpr std::size_t kWidth = 74;
  const std::size_t from = column > kBefore ? column - kBefore : 0;
  std::string window = whole.substr(from, kWidth);
  const bool cutEnd = from + window.size() < whole.size();
  const std::string lead = from > 0 ? "... " : "";
  const std::size_t shown = std::min(extent.size(), window.size() - (column - from));
  return "At line:1 char:" + std::to_string(column + 1) + "\n+ " + lead + window + (cutEnd ? " ..." : "") + "\n+ " +
         std::string(lead.size() + column - from, ' ') + std::string(shown, '~') + "\n";
}

Answer tpm(const Profile& p) {
  if (!p.admin) {
    // Get-Tpm needs elevation.
    return failedLastStatement(
        "Get-Tpm : Access denied.\n"
        "At line:1 char:143\n"
        "+ ... tinue'; Get-Tpm | Select-Object TpmPresent,TpmReady,TpmEnabled,TpmAc ...\n"
        "+             ~~~~~~~\n"
        "    + CategoryInfo          : NotSpecified: (:) [Get-Tpm], UnauthorizedAccessException\n"
        "    + FullyQualifiedErrorId : System.UnauthorizedAccessException,Microsoft.Tpm.Commands.GetTpmCommand\n");
  }
  return line(toPowerShellJson(p.tpm));
}

Answer defender(const Profile& p) {
  if (!p.defender) {
    // The Defender module's CIM call fails; the text is Windows' own for this HRESULT
    // (reported with CrowdStrike, Kaspersky and other products active), a
    // non-terminating error on the last statement.
    return failedLastStatement(
        "Get-MpComputerStatus : A general error occurred that is not covered by a more specific error code.\n" +
        errorPosition(kDefenderScript, "Get-MpComputerStatus", "Get-MpComputerStatus") +
        "    + CategoryInfo          : NotSpecified: (MSFT_MpComputerStatus:ROOT\\Microsoft\\...pComputerStatus) "
        "[Get-MpComputerStatus], CimException\n"
        "    + FullyQualifiedErrorId : HRESULT 0x800106ba,Get-MpComputerStatus\n");
  }
  return line(toPowerShellJson(*p.defender));
}

// [Environment]::ExpandEnvironmentVariables for the variables an antivirus path
// uses; an unknown %name% stays as it is.
std::string expandEnvironment(const std::string& path) {
  static const std::pair<const char*, const char*> kVariables[] = {
      {"%programfiles%", "C:\\Program Files"},
      {"%programfiles(x86)%", "C:\\Program Files (x86)"},
      {"%programw6432%", "C:\\Program Files"},
      {"%programdata%", "C:\\ProgramData"},
      {"%systemroot%", "C:\\Windows"},
      {"%windir%", "C:\\Windows"},
      {"%systemdrive%", "C:"},
  };
  std::string out;
  std::size_t i = 0;
  while (i < path.size()) {
    bool replaced = false;
    if (path[i] == '%') {
      const std::size_t close = path.find('%', i + 1);
      if (close != std::string::npos) {
        const std::string name = asciiLower(path.substr(i, close - i + 1));
        for (const auto& [variable, value] : kVariables) {
          if (name == variable) {
            out += value;
            i = close + 1;
            replaced = true;
            break;
          }
        }
      }
    }
    if (!replaced) out += path[i++];
  }
  return out;
}

// The filter both antivirus scripts share: Defender's own entry by its English name
// or its "windowsdefender:" path, and an entry whose expanded path is an absolute
// file path (drive letter, colon, backslash) naming no existing file, are left out.
bool listedAsThirdParty(const AntivirusProduct& product) {
  const std::string lower = asciiLower(product.displayName);
  if (lower.find("windows defender") != std::string::npos || lower.find("microsoft defender") != std::string::npos) {
    return false;
  }
  const std::string path = expandEnvironment(product.path);
  if (asciiLower(path).rfind("windowsdefender:", 0) == 0) return false;
  const bool drivePath =
      path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && path[2] == '\\';
  return !(drivePath && !product.fileExists);
}

// Select-Object -ExpandProperty displayName -Unique, joined by ", ".
Answer antivirusNames(const Profile& p, bool activeOnly) {
  std::vector<std::string> names;
  for (const AntivirusProduct& product : p.antivirusProducts) {
    if (!listedAsThirdParty(product)) continue;
    if (activeOnly && (product.productState & 0xF000) != 0x1000) continue;
    names.push_back(product.displayName);
  }
  names = unique(names);
  return line(names.empty() ? "NOT FOUND" : join(names, ", "));
}

Answer cpu(const Profile& p) {
  Record r = p.processor;
  if (p.hypervisorPresent) {
    // With the Windows hypervisor running, Win32_Processor sees the root
    // partition's virtual CPU: both flags read False.
    for (auto& [name, value] : r) {
      if (name == "VirtualizationFirmwareEnabled" || name == "SecondLevelAddressTranslationExtensions") value = false;
    }
  }
  return line(toPowerShellJson(r));
}

// The Device Guard query, as the script writes it (-ErrorAction Stop: a refusal ends
// the script with the error record, exit status 1).
constexpr std::string_view kDeviceGuardQuery =
    R"(Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop)";

// WMI refuses the query (WBEM_E_ACCESS_DENIED), as Get-CimInstance reports it.
Answer deviceGuardDenied(std::string_view script) {
  return failedLastStatement(
      "Get-CimInstance : Access denied \n" + errorPosition(script, "Get-CimInstance -Namespace", kDeviceGuardQuery) +
      "    + CategoryInfo          : PermissionDenied: (root\\Microsoft\\...n32_DeviceGuard:String) "
      "[Get-CimInstance], CimException\n"
      "    + FullyQualifiedErrorId : HRESULT "
      "0x80041003,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand\n");
}

Answer vbs(const Profile& p) {
  if (p.deviceGuard == DeviceGuardAnswer::AccessDenied) return deviceGuardDenied(kVbsScript);
  std::string status = "-1";
  if (p.deviceGuard == DeviceGuardAnswer::Instance) status = p.vbsStatus.is_null() ? "" : p.vbsStatus.dump();
  return line("Configured=" + orEmpty(p.vbsRegistry) + ";Status=" + status);
}

Answer hvci(const Profile& p) {
  if (p.deviceGuard == DeviceGuardAnswer::AccessDenied) return deviceGuardDenied(kHvciScript);
  // No instance: the script leaves Running empty.
  if (p.deviceGuard != DeviceGuardAnswer::Instance) return line("Configured=" + orEmpty(p.hvciRegistry) + ";Running=");
  const bool running = std::find(p.securityServicesRunning.begin(), p.securityServicesRunning.end(), 2) !=
                       p.securityServicesRunning.end();
  return line("Configured=" + orEmpty(p.hvciRegistry) + ";Running=" + (running ? "True" : "False"));
}

Answer bootOptions(const Profile& p) {
  return line(p.bootOptions ? "Options=" + *p.bootOptions : std::string("Missing"));
}

void appendIdList(std::string& out, const std::optional<std::vector<std::string>>& ids) {
  if (!ids) {
    out += "null";
    return;
  }
  out += '[';
  for (std::size_t i = 0; i < ids->size(); ++i) {
    if (i) out += ',';
    appendJsonString(out, (*ids)[i]);
  }
  out += ']';
}

// ConvertTo-Json -InputObject of the Select-Object records, an array even of one;
// '[]' for none.
Answer tpmDevices(const Profile& p) {
  if (p.tpmDevices.empty()) return line("[]");
  std::string out = "[";
  for (std::size_t i = 0; i < p.tpmDevices.size(); ++i) {
    const PnpDevice& d = p.tpmDevices[i];
    if (i) out += ',';
    out += "{\"DeviceID\":";
    appendJsonString(out, d.deviceId);
    out += ",\"HardwareID\":";
    appendIdList(out, d.hardwareIds);
    out += ",\"CompatibleID\":";
    appendIdList(out, d.compatibleIds);
    out += std::string(",\"Present\":") + (d.present ? "true" : "false");
    out += ",\"ConfigManagerErrorCode\":" + std::to_string(d.configManagerErrorCode) + "}";
  }
  return line(out + "]");
}

std::string joinNumbers(const std::vector<std::int64_t>& numbers) {
  std::vector<std::string> texts;
  texts.reserve(numbers.size());
  for (std::int64_t n : numbers) texts.push_back(std::to_string(n));
  return join(texts, ",");
}

Answer deviceGuard(const Profile& p) {
  switch (p.deviceGuard) {
    case DeviceGuardAnswer::AccessDenied: return deviceGuardDenied(kDeviceGuardScript);
    case DeviceGuardAnswer::NoInstance: {
      // The script's own throw: a string thrown ends the script as a RuntimeException.
      constexpr std::string_view kThrow = "throw ('Win32_DeviceGuard instances: '+$dg.Count)";
      return failedLastStatement("Win32_DeviceGuard instances: 0\n" +
                                 errorPosition(kDeviceGuardScript, kThrow, kThrow) +
                                 "    + CategoryInfo          : OperationStopped: (Win32_DeviceGuard instances: "
                                 "0:String) [], RuntimeException\n"
                                 "    + FullyQualifiedErrorId : Win32_DeviceGuard instances: 0\n");
    }
    case DeviceGuardAnswer::Instance: break;
  }
  // @($null) -join ',' is empty, as for a list WMI gives as null.
  return line("Available=" + joinNumbers(p.availableSecurityProperties) +
              ";Running=" + joinNumbers(p.securityServicesRunning));
}

// NtQuerySystemInformation's NTSTATUS as the script prints it; STATUS_INVALID_INFO_CLASS
// (0xC0000003) on a build that does not know the class, the byte left 0.
// https://learn.microsoft.com/en-us/openspecs/windows_protocols/ms-erref/596a1078-e883-4972-9bbc-49e60bebca55
// A member of a profile record as ConvertTo-Json writes the property itself: null for
// a record not given or a member that is absent, otherwise the value as it is.
nlohmann::json memberValue(const std::optional<Record>& record, std::string_view name) {
  if (!record) return nullptr;
  for (const auto& [member, value] : *record) {
    if (member == name) return value;
  }
  return nullptr;
}

// The support script's own ConvertTo-Json of its ordered table.
Answer support(const Profile& p) {
  const Record r = {{"BoardManufacturer", memberValue(p.baseBoard, "Manufacturer")},
                    {"BoardProduct", memberValue(p.baseBoard, "Product")},
                    {"SystemManufacturer", memberValue(p.computerSystem, "Manufacturer")},
                    {"SystemModel", memberValue(p.computerSystem, "Model")},
                    {"BiosVersion", memberValue(p.bios, "SMBIOSBIOSVersion")},
                    {"BiosDate", memberValue(p.bios, "ReleaseDate")}};
  return line(toPowerShellJson(r));
}

// Win32_Tpm refuses a standard user (WBEM_E_ACCESS_DENIED); with no instance the
// pipeline prints nothing.
Answer supportTpm(const Profile& p) {
  if (!p.admin) {
    constexpr std::string_view kQuery =
        R"(Get-CimInstance -Namespace root\cimv2\Security\MicrosoftTpm -ClassName Win32_Tpm -ErrorAction Stop)";
    return failedLastStatement(
        "Get-CimInstance : Access denied \n" + errorPosition(kSupportTpmScript, "Get-CimInstance -Namespace", kQuery) +
        "    + CategoryInfo          : PermissionDenied: (root\\cimv2\\Secu...ftTpm:Win32_Tpm:String) "
        "[Get-CimInstance], CimException\n"
        "    + FullyQualifiedErrorId : HRESULT "
        "0x80041003,Microsoft.Management.Infrastructure.CimCmdlets.GetCimInstanceCommand\n");
  }
  if (!p.win32Tpm) return Answer{"", "", 0};
  return line(toPowerShellJson(*p.win32Tpm));
}

Answer feature(const Profile& p, const std::string& name) {
  if (!p.admin) {
    // Without elevation Get-WindowsOptionalFeature throws a terminating error that
    // -ErrorAction SilentlyContinue does not hide: the error record comes first,
    // then the script goes on with no object and says Unavailable.
    Answer a = line("Unavailable");
    a.err =
        "Get-WindowsOptionalFeature : The requested operation requires elevation.\n"
        "At line:1 char:146\n"
        "+ ... ntinue'; $f=Get-WindowsOptionalFeature -Online -FeatureName '" +
        name.substr(0, 12) +
        " ...\n"
        "+                 ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~\n"
        "    + CategoryInfo          : NotSpecified: (:) [Get-WindowsOptionalFeature], COMException\n"
        "    + FullyQualifiedErrorId : Microsoft.Dism.Commands.GetWindowsOptionalFeatureCommand\n";
    a.errFirst = true;
    return a;
  }
  for (const auto& [feature, state] : p.optionalFeatures) {
    if (equalsIgnoreCase(feature, name)) return line(state);
  }
  return line("Unavailable");
}

Answer antiCheat(const Profile& p, const Request& r) {
  std::vector<std::string> fs;
  for (const std::string& n : r.names) {
    for (const auto& [service, status] : p.services) {
      if (equalsIgnoreCase(service, n)) {
        fs.push_back(service + "[" + status + "]");
        break;
      }
    }
  }
  std::vector<std::string> fp;
  for (const std::string& n : r.processNames) {
    if (processRuns(p, n)) fp.push_back(n);
  }
  if (fs.empty() && fp.empty()) return line("NOT FOUND");
  return line("Services=" + join(unique(fs), ",") + "; Processes=" + join(unique(fp), ","));
}

Answer overlay(const Profile& p, const Request& r) {
  std::vector<std::string> found;
  for (const std::string& n : r.names) {
    if (processRuns(p, n)) found.push_back(n);
  }
  return line(found.empty() ? "NOT RUNNING" : join(unique(found), ", "));
}

}  // namespace

std::string toPowerShellJson(const Record& record) {
  std::string out = "{";
  bool first = true;
  for (const auto& [name, value] : record) {
    if (!first) out += ',';
    first = false;
    appendJsonString(out, name);
    out += ':';
    if (value.is_string()) {
      appendJsonString(out, value.get<std::string>());
    } else {
      out += value.dump();  // null, true, false, numbers
    }
  }
  out += '}';
  return out;
}

namespace {

// Windows PowerShell 5.1 in Constrained Language Mode on the elevation query: the
// static method call is refused, then the method call on the null it left; both
// records on standard error and the failed last statement's exit status 1.
Answer elevationRefused() {
  const std::string first = "$p=[Security.Principal.WindowsPrincipal]";
  return Answer{"",
                "Cannot invoke method. Method invocation is supported only on core types in this language mode.\n" +
                    errorPosition(kAdminScript, first, first) +
                    "    + CategoryInfo          : InvalidOperation: (:) [], RuntimeException\n"
                    "    + FullyQualifiedErrorId : MethodInvocationNotSupportedInConstrainedLanguage\n"
                    "\n"
                    "You cannot call a method on a null-valued expression.\n" +
                    errorPosition(kAdminScript, "$p.IsInRole", "$p.IsInRole(") +
                    "    + CategoryInfo          : InvalidOperation: (:) [], RuntimeException\n"
                    "    + FullyQualifiedErrorId : InvokeMethodOnNull\n",
                1};
}

// How a fixed script arrives: as it stands, or followed by kJsonSuffix.
enum class Form { Text, Json };

struct FixedScript {
  std::string_view text;
  Form form;
  std::string_view id;  // the call log's word for it and its fault key
  Answer (*answer)(const Profile&);
};

// Every script the program sends as it stands, with the machine's answer to it. The
// simulated PC recognises these texts, takes the ids a profile's faults may name and
// answers from this table alone.
constexpr auto kFixedScripts = std::to_array<FixedScript>({
    {kAdminScript, Form::Text, "admin",
     [](const Profile& p) { return p.constrainedLanguage ? elevationRefused() : boolean(p.admin); }},
    {kLanguageModeScript, Form::Text, "language-mode",
     [](const Profile& p) { return line(p.constrainedLanguage ? "ConstrainedLanguage" : "FullLanguage"); }},
    {kWindowsVersionScript, Form::Json, "windows-version",
     [](const Profile& p) { return line(toPowerShellJson(p.windowsVersion)); }},
    {kRamScript, Form::Text, "ram", [](const Profile& p) { return line(formatGigabytes(p.memoryBytes)); }},
    // The RAM check's follow-up when the usable amount reads below 8 GB. Measure-Object's
    // Sum is a double; a whole byte count prints without a decimal part.
    {kInstalledRamScript, Form::Text, "ram-installed",
     [](const Profile& p) { return line(std::to_string(p.installedMemoryBytes)); }},
    {kDiskScript, Form::Text, "disk",
     [](const Profile& p) { return line(p.bootDiskPartitionStyle.value_or("Unknown")); }},
    {kDismScript, Form::Text, "dism", dism},
    {kServicesScript, Form::Text, "services", services},
    {kSecureBootScript, Form::Text, "secureboot", secureBoot},
    {kSecureBootRegistryScript, Form::Text, "secureboot-registry",
     [](const Profile& p) {
       if (!p.secureBootRegistry) return line("Unknown");
       return line(*p.secureBootRegistry == "1" ? "Enabled" : "Disabled");
     }},
    {kTpmScript, Form::Json, "tpm", tpm},
    {kTpmRegistryScript, Form::Text, "tpm-registry",
     [](const Profile& p) {
       return line("Count=" + p.tpmEnumCount.value_or("0") + ";ReadyForStorage=" + orEmpty(p.tpmTaskReadyForStorage));
     }},
    {kDefenderScript, Form::Json, "defender", defender},
    {kSmartScreenScript, Form::Text, "smartscreen",
     [](const Profile& p) {
       return line("Explorer=" + orEmpty(p.smartScreenExplorer) + ";AppHost=" + orEmpty(p.smartScreenAppHost));
     }},
    {kTamperScript, Form::Text, "tamper",
     [](const Profile& p) { return line(p.tamperProtection.value_or("Unknown")); }},
    {kAntivirusScript, Form::Text, "antivirus", [](const Profile& p) { return antivirusNames(p, false); }},
    // The Defender check's follow-up when a protection is off or its query failed:
    // third-party products whose productState nibble 0xF000 is 0x1000 (on).
    {kActiveAntivirusScript, Form::Text, "antivirus-active", [](const Profile& p) { return antivirusNames(p, true); }},
    {kCpuScript, Form::Json, "cpu", cpu},
    // Sent by the hypervisor check and, with a shorter limit, as the firmware check's
    // fallback. The text is the same and calls overlap, so both are "hypervisor".
    {kHypervisorScript, Form::Text, "hypervisor", [](const Profile& p) { return boolean(p.hypervisorPresent); }},
    {kVbsScript, Form::Text, "vbs", vbs},
    {kHvciScript, Form::Text, "hvci", hvci},
    {kBootOptionsScript, Form::Text, "boot-options", bootOptions},
    {kTpmDeviceScript, Form::Text, "tpm-device", tpmDevices},
    // The DMA and stack protection checks send the same script: both are "deviceguard".
    // The kernel's own word on DMA protection and the firmware type are read by the
    // program itself; `simulated-pc --firmware` prints them for the tests
    // (KV_SIMULATED_FIRMWARE, src/platform/firmware.h).
    {kDeviceGuardScript, Form::Text, "deviceguard", deviceGuard},
    // The support facts, read beside the checks (no catalogue row); the TPM's only elevated.
    {kSupportScript, Form::Text, "support", support},
    {kSupportTpmScript, Form::Json, "support-tpm", supportTpm},
});

// No two rows share an id or a script: either would leave a row that is never used.
constexpr bool rowsDistinct() {
  for (std::size_t i = 0; i < kFixedScripts.size(); ++i) {
    for (std::size_t j = i + 1; j < kFixedScripts.size(); ++j) {
      const FixedScript& a = kFixedScripts[i];
      const FixedScript& b = kFixedScripts[j];
      if (a.id == b.id || (a.text == b.text && a.form == b.form)) return false;
    }
  }
  return true;
}
static_assert(rowsDistinct(), "two fixed scripts share an id or a text");

}  // namespace

std::optional<Request> recogniseScript(std::string_view script) {
  for (const FixedScript& f : kFixedScripts) {
    if (sentAs(script, f.text, f.form == Form::Json)) {
      Request r;
      r.id = std::string(f.id);
      return r;
    }
  }
  return recogniseNamedScript(script);
}

const std::vector<std::string_view>& fixedScriptIds() {
  static const std::vector<std::string_view> ids = [] {
    std::vector<std::string_view> v;
    v.reserve(kFixedScripts.size() + 1);
    for (const FixedScript& f : kFixedScripts) v.push_back(f.id);
    v.push_back(kServiceStartId);
    return v;
  }();
  return ids;
}

Answer answerScript(const Profile& p, const Request& r) {
  switch (r.kind) {
    case ScriptKind::Fixed:
      for (const FixedScript& f : kFixedScripts) {
        if (f.id == r.id) return f.answer(p);
      }
      break;
    case ScriptKind::ServiceStart: return serviceStart(p, r);
    case ScriptKind::Feature: return feature(p, r.names.front());
    case ScriptKind::AntiCheat: return antiCheat(p, r);
    case ScriptKind::Overlay: return overlay(p, r);
  }
  return Answer{"", "simulated-pc: no answer for this script\n", 70};
}

}  // namespace kv::simpc
