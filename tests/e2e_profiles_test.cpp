// Whole runs against the simulated PC: every profile, with the real PowerShell
// stand-in, the real report file and the recording cmd.exe. The program runs in
// this process (so its console output can be captured and its input scripted);
// every PowerShell call and the start command are real child processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "checks/catalogue.h"
#include "fault_support.h"
#include "platform/cpuid.h"
#include "platform/elevation.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/unicode.h"
#include "report_json_support.h"
#include "results/readiness.h"
#include "row_expect.h"
#include "test_support.h"

namespace kv {
namespace {

using test::binDir;
using test::ConsoleCapture;
using test::countOf;
using test::padRight;
using test::readFile;
using test::ScopedEnv;
using test::ScopedPathPrefix;
using test::ScratchDir;
using test::splitLines;
using test::statusOfLabel;
using test::waitForLogLine;

struct ProfileCase {
  std::string profile;
  test::RowStatuses statuses;
  // The simulated PC's log: one script id per PowerShell call (calls(): the healthy
  // PC's with some added or missing). The elevation query comes first; the scan's
  // calls overlap, so their order is not compared. The firmware check's fallback
  // sends the hypervisor query's text: "hypervisor" twice.
  std::vector<std::string> calls;
  // Problems listed in English and in Russian (IDs, in order; the AES row is left out).
  std::vector<std::string> problemsEn, problemsRu;
  // A problem opened from the menu and the target the start command must get: no
  // problem opened when openId is "", no system page to start when openTarget is "".
  std::string openId, openTarget;
  // Shown values the report must hold, in English and in Russian ("State: ..." lines).
  std::vector<std::string> statesEn = {}, statesRu = {};
  // The anti-cheat lines of the readiness block, on the screen and in the report
  // (empty: not compared).
  std::vector<std::string> readinessEn = {}, readinessRu = {};
  // Calls that hang (each listed once in `calls`) and how many repeats they get in
  // all: which of them is repeated depends on which times out first.
  std::vector<std::string> hung = {};
  std::size_t hungRepeats = 0;
  // The JSON's "support" object, key by key (empty: not compared); each value that is
  // not "unknown" also stands in the report's support block after its label.
  std::map<std::string, std::string> support = {};
};

// A profile's calls: the healthy PC's with `added` made as well and `missing` not made.
std::vector<std::string> calls(const std::vector<std::string>& added, const std::vector<std::string>& missing) {
  std::vector<std::string> out = test::healthyCalls();
  out.insert(out.end(), added.begin(), added.end());
  for (const std::string& id : missing) {
    const auto it = std::find(out.begin(), out.end(), id);
    EXPECT_NE(it, out.end()) << id << " is not made on the healthy PC";
    if (it != out.end()) out.erase(it);
  }
  return out;
}

// Each profile's statuses: every row OK but those named, and the AES row as the
// processor running the tests has it (test::hostStatuses). The table keeps its
// hand-made layout.
// clang-format off
const std::vector<ProfileCase>& profileCases() {
  static const std::vector<ProfileCase> cases = {
      {"healthy",
       {"OK", {{"overlay.discord", "INFO"}, {"overlay.steam", "INFO"}}},
       calls({}, {}),
       {},
       {},
       "",
       "",
       {},
       {},
       {"  • FACEIT         cannot tell: for players with compatible hardware (VBS is not running → turn on Memory Integrity in Core isolation and restart the PC)",
        "  • Riot Vanguard  ready; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  ready (the game may add its own requirements)"},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (VBS не работает → включите Memory Integrity в разделе «Изоляция ядра» и перезагрузите компьютер)",
        "  • Riot Vanguard  готов; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  готов (игра может добавить свои требования)"},
       {},
       0,
       {{"bios_mode", "UEFI"},
        {"system_maker", "unknown"},
        {"system_model", "unknown"},
        {"board_maker", "ASUSTeK COMPUTER INC."},
        {"board_model", "ROG STRIX B550-F GAMING"},
        {"bios_version", "3607"},
        {"bios_date", "2024-01-12"},
        {"tpm_manufacturer", "AMD"},
        {"tpm_firmware_version", "3.87.0.5"}}},
      // The healthy PC whose firmware can protect against DMA while the kernel has not
      // turned the protection on: the row tells "available" from "on", and FACEIT asks
      // it of such hardware.
      {"dma-off",
       {"OK", {{"overlay.discord", "INFO"}, {"overlay.steam", "INFO"}, {"boot.dma-protection", "INFO"}}},
       calls({}, {}),
       {},
       {},
       "",
       "",
       {"DMA protection is available, but Kernel DMA Protection is off"},
       {"Защита DMA доступна, но Kernel DMA Protection выключена"},
       {"  • FACEIT         cannot tell: for players with compatible hardware (Kernel DMA Protection is off → turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI, VBS is not running → turn on Memory Integrity in Core isolation and restart the PC)",
        "  • Riot Vanguard  ready; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  ready (the game may add its own requirements)"},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (Kernel DMA Protection выключена → включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI, VBS не работает → включите Memory Integrity в разделе «Изоляция ядра» и перезагрузите компьютер)",
        "  • Riot Vanguard  готов; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  готов (игра может добавить свои требования)"}},
      {"tweaked-build",
       {"OK", {{"system.windows-version", "WARN"}, {"system.windows-integrity", "WARN"},
        {"system.windows-environment", "WARN"}, {"security.secure-boot", "WARN"},
        {"security.defender-realtime", "WARN"}, {"security.smartscreen", "WARN"},
        {"security.tamper-protection", "WARN"}, {"virt.bios-virtualization", "WARN"}, {"virt.sandbox", "INFO"},
        {"virt.hypervisor-platform", "INFO"}, {"anticheat.eac-battleye", "WARN"}, {"overlay.steam", "INFO"},
        {"overlay.rtss", "INFO"}, {"boot.dma-protection", "INFO"}}},
       // Defender is off, so the check asks whether another antivirus is on; none is.
       calls({"antivirus-active", "hypervisor"}, {}),
       {"system.windows-version", "system.windows-integrity", "system.windows-environment", "security.secure-boot",
        "security.defender-realtime", "security.smartscreen", "security.tamper-protection",
        "virt.bios-virtualization", "anticheat.eac-battleye"},
       {"system.windows-version", "system.windows-integrity", "system.windows-environment", "security.secure-boot",
        "security.defender-realtime", "security.smartscreen", "security.tamper-protection",
        "virt.bios-virtualization", "anticheat.eac-battleye"},
       "security.tamper-protection",
       "windowsdefender://devicesecurity"},
      {"hyperv-dev",
       {"OK", {{"security.defender-realtime", "WARN"}, {"security.third-party-av", "INFO"},
        {"virt.hypervisor-present", "INFO"}, {"virt.vbs", "INFO"}, {"virt.memory-integrity", "INFO"},
        {"virt.hyperv-all", "INFO"}, {"virt.virtual-machine-platform", "INFO"}, {"virt.wsl", "INFO"},
        {"virt.sandbox", "WARN"}, {"virt.hypervisor-platform", "INFO"}, {"anticheat.faceit", "WARN"},
        {"anticheat.vanguard", "WARN"}, {"anticheat.eac-battleye", "WARN"}, {"overlay.discord", "INFO"},
        {"overlay.steam", "INFO"}, {"overlay.medal", "INFO"}, {"overlay.xbox", "INFO"}, {"overlay.ea", "INFO"},
        {"overlay.gpu", "INFO"}, {"boot.dma-protection", "INFO"}, {"boot.kernel-stack-protection", "INFO"}}},
       // Defender is off, so the check asks whether another antivirus is on; none is.
       calls({"antivirus-active", "hypervisor"}, {}),
       // VBS and Memory Integrity run, as the anti-cheats ask: not problems.
       {"security.defender-realtime", "security.third-party-av", "virt.hyperv-all", "virt.virtual-machine-platform",
        "virt.wsl", "virt.sandbox", "virt.hypervisor-platform", "anticheat.faceit", "anticheat.vanguard",
        "anticheat.eac-battleye", "boot.kernel-stack-protection"},
       // "Гипервизор активен" carries a keyword that "Hypervisor is active" does not.
       {"security.defender-realtime", "security.third-party-av", "virt.hypervisor-present", "virt.hyperv-all",
        "virt.virtual-machine-platform", "virt.wsl", "virt.sandbox", "virt.hypervisor-platform", "anticheat.faceit",
        "anticheat.vanguard", "anticheat.eac-battleye", "boot.kernel-stack-protection"},
       "virt.wsl",
       "optionalfeatures.exe",
       {},
       {},
       // Kernel-mode stack protection runs (SecurityServicesRunning holds 5).
       {"  • FACEIT         ready", "  • Riot Vanguard  ready",
        "  • BattlEye       not ready: kernel-mode hardware-enforced stack protection is on [11]",
        "  • EasyAntiCheat  ready (the game may add its own requirements)"},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       не готов: включена аппаратная защита стека ядра [12]",
        "  • EasyAntiCheat  готов (игра может добавить свои требования)"}},
      {"old-laptop",
       {"OK", {{"system.admin", "WARN"}, {"system.ram", "WARN"}, {"system.disk-partition", "INFO"},
        {"system.windows-integrity", "INFO"}, {"security.secure-boot", "INFO"}, {"security.tpm", "WARN"},
        {"virt.bios-virtualization", "WARN"}, {"virt.hyperv-all", "INFO"},
        {"virt.virtual-machine-platform", "INFO"}, {"virt.wsl", "INFO"}, {"virt.sandbox", "INFO"},
        {"virt.hypervisor-platform", "INFO"}, {"boot.tpm20", "WARN"}, {"boot.dma-protection", "INFO"}}},
       // Not elevated: no DISM; WaaSMedicSvc is hidden from Win32_Service, so the
       // registry is asked; Confirm-SecureBootUEFI and Get-Tpm fail, so their registry
       // fallbacks run. 3.8 GB usable asks what is installed: 4 GB, still a warning.
       // Not elevated: no DISM, and the TPM's firmware is not asked.
       calls({"hypervisor", "ram-installed", "secureboot-registry", "services-registry", "tpm-registry"},
             {"dism", "support-tpm"}),
       {"system.admin", "system.ram", "security.tpm", "virt.bios-virtualization", "boot.tpm20"},
       {"system.admin", "system.ram", "security.tpm", "virt.bios-virtualization", "boot.tpm20"},
       "security.tpm",
       "tpm.msc",
       {},
       {},
       // Windows 10: Vanguard asks nothing, and Win32_DeviceGuard (on every Windows 10)
       // says no stack protection runs; both are ready with the missing TPM 2.0 beside
       // them. The legacy BIOS boot settles Secure Boot (not supported), and there is no
       // TPM: what EAC asks depends on the game.
       {"  • FACEIT         not ready: Secure Boot is not supported in Legacy/CSM boot mode → switch to UEFI boot from a GPT disk and turn on Secure Boot, no TPM 2.0 [5]",
        "  • Riot Vanguard  ready, but no TPM 2.0; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready, but no TPM 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is not supported in Legacy/CSM boot mode → switch to UEFI boot from a GPT disk and turn on Secure Boot, no TPM 2.0 [5])"},
       {"  • FACEIT         не готов: Secure Boot не поддерживается в режиме загрузки Legacy/CSM → переведите загрузку в режим UEFI с диска GPT и включите Secure Boot, нет TPM 2.0 [5]",
        "  • Riot Vanguard  готов, но нет TPM 2.0; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов, но нет TPM 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot не поддерживается в режиме загрузки Legacy/CSM → переведите загрузку в режим UEFI с диска GPT и включите Secure Boot, нет TPM 2.0 [5])"}},
      {"broken",
       {"OK", {{"system.windows-version", "ERROR"}, {"system.ram", "ERROR"}, {"system.disk-partition", "INFO"},
        {"system.windows-integrity", "INFO"}, {"system.windows-environment", "INFO"}, {"security.tpm", "INFO"},
        {"security.defender-realtime", "INFO"}, {"security.tamper-protection", "INFO"},
        {"security.third-party-av", "INFO"}, {"virt.bios-virtualization", "INFO"},
        {"virt.hypervisor-present", "INFO"}, {"virt.vbs", "INFO"}, {"virt.memory-integrity", "INFO"}, {"virt.hyperv-all", "INFO"},
        {"virt.virtual-machine-platform", "WARN"}, {"anticheat.faceit", "INFO"}, {"overlay.discord", "INFO"},
        {"boot.dma-protection", "INFO"}, {"boot.kernel-stack-protection", "INFO"}}},
       // The three hangs time out while other calls run; the first one asked again alone
       // times out again, which shows that they hang, so the other two are not repeated.
       // Win32_DeviceGuard answers with no instance: the Device Guard script throws (DMA
       // and stack protection cannot be determined), the VBS script prints its -1, which
       // reads nothing: unavailable. The TPM's registry fallback hangs: no answer, no
       // problem.
       // Defender's query fails, so the check asks whether another antivirus is on. DISM
       // itself failed (RPC error 1726): no finding about the store. The Memory Integrity
       // answer "Running=" with an error after it is none the script prints: unavailable.
       calls({"antivirus-active", "secureboot-registry", "tpm-registry"}, {}),
       {"system.windows-version", "system.ram", "virt.virtual-machine-platform"},
       {"system.windows-version", "system.ram", "virt.virtual-machine-platform"},
       "system.windows-version",
       "ms-settings:windowsupdate",
       {},
       {},
       {},
       {},
       {"secureboot", "tpm-registry", "tamper"},
       1},
      // 7.8 GB usable of 8 GB installed is OK (a point in a Russian culture too); Defender turned off by Kaspersky is INFO,
      // not a problem; the services hidden from a standard user are read from the
      // registry; nothing here is a false problem. Its TPM is a 1.2, so the TPM 2.0 row warns.
      {"budget-laptop",
       {"OK", {{"system.admin", "WARN"}, {"system.disk-partition", "INFO"}, {"system.windows-integrity", "INFO"},
        {"security.secure-boot", "INFO"}, {"security.tpm", "INFO"}, {"security.defender-realtime", "INFO"},
        {"security.third-party-av", "INFO"}, {"virt.hyperv-all", "INFO"},
        {"virt.virtual-machine-platform", "INFO"}, {"virt.wsl", "INFO"}, {"virt.sandbox", "INFO"},
        {"virt.hypervisor-platform", "INFO"}, {"overlay.steam", "INFO"}, {"boot.tpm20", "WARN"},
        {"boot.dma-protection", "INFO"}}},
       // Its TPM is a discrete TPM 1.2 (Infineon), as the profile's device list says.
       calls({"antivirus-active", "ram-installed", "secureboot-registry", "services-registry", "tpm-registry"},
             {"dism", "support-tpm"}),
       {"system.admin", "security.third-party-av", "boot.tpm20"},
       {"system.admin", "security.third-party-av", "boot.tpm20"},
       "security.third-party-av",
       "appwiz.cpl",
       {"7.8 GB (installed: 8 GB)", "Turned off: Kaspersky Free is the active antivirus",
        "No significant modifications detected"},
       {"7.8 ГБ (установлено: 8 ГБ)", "Отключён: активен антивирус Kaspersky Free",
        "Критичных изменений не обнаружено"},
       {},
       {},
       {},
       0,
       // A standard user: the board and the BIOS, never the TPM's firmware.
       {{"bios_mode", "legacy"},
        {"system_maker", "unknown"},
        {"system_model", "unknown"},
        {"board_maker", "LENOVO"},
        {"board_model", "LNVNB161216"},
        {"bios_version", "DKCN51WW"},
        {"bios_date", "2020-07-15"},
        {"tpm_manufacturer", "unknown"},
        {"tpm_firmware_version", "unknown"}}},
      // Get-MpComputerStatus fails beside Kaspersky: the active-antivirus query explains
      // it. The duplicate Kaspersky entry is listed once, the expired Avast is installed
      // but not active, and Norton's leftover entry and Defender's own (by its path) are
      // not products at all.
      {"third-party-av",
       {"OK", {{"security.defender-realtime", "INFO"}, {"security.third-party-av", "INFO"}, {"overlay.discord", "INFO"},
        {"overlay.steam", "INFO"}, {"boot.dma-protection", "INFO"}}},
       calls({"antivirus-active"}, {}),
       {"security.third-party-av"},
       {"security.third-party-av"},
       "security.third-party-av",
       "appwiz.cpl",
       {"Turned off: Kaspersky Total Security is the active antivirus",
        "Detected: Kaspersky Total Security, Avast Free Antivirus"},
       {"Отключён: активен антивирус Kaspersky Total Security",
        "Обнаружен: Kaspersky Total Security, Avast Free Antivirus"}},
      // DISM's "cannot be repaired" is a warning, not a healthy store.
      {"repair-needed",
       {"OK", {{"system.windows-integrity", "WARN"}, {"system.windows-environment", "INFO"},
        {"boot.dma-protection", "INFO"}}},
       calls({}, {}),
       {"system.windows-integrity"},
       {"system.windows-integrity"},
       "system.windows-integrity",
       "ms-settings:windowsupdate",
       {"DISM reported a possible Windows component issue", "One non-default service/policy change was detected"},
       {"DISM сообщил о возможной проблеме компонентов Windows",
        "Найдено одно нестандартное изменение службы/политики"}},
      // Secure Boot off and the firmware TPM switched off on Windows 11.
      {"no-tpm",
       {"OK", {{"security.secure-boot", "WARN"}, {"security.tpm", "WARN"}, {"overlay.discord", "INFO"},
        {"overlay.steam", "INFO"}, {"boot.tpm20", "WARN"}}},
       calls({}, {}),
       {"security.secure-boot", "security.tpm", "boot.tpm20"},
       {"security.secure-boot", "security.tpm", "boot.tpm20"},
       "boot.tpm20",
       "windowsdefender://devicesecurity",
       {"No TPM 2.0 device found"},
       {"Устройство TPM 2.0 не найдено"},
       // BattlEye asks for no TPM: ready, with the TPM 2.0 row's warning beside it.
       {"  • FACEIT         not ready: Secure Boot is off [1], no TPM 2.0 [3]",
        "  • Riot Vanguard  not ready: Secure Boot is off [1], no TPM 2.0 [3]; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready, but no TPM 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off [1], no TPM 2.0 [3])"},
       {"  • FACEIT         не готов: Secure Boot выключен [1], нет TPM 2.0 [3]",
        "  • Riot Vanguard  не готов: Secure Boot выключен [1], нет TPM 2.0 [3]; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов, но нет TPM 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен [1], нет TPM 2.0 [3])"}},
      // Test signing and kernel debugging on, Secure Boot off as test signing needs.
      {"test-signing",
       {"OK", {{"security.secure-boot", "WARN"}, {"overlay.discord", "INFO"}, {"overlay.steam", "INFO"},
        {"boot.options", "WARN"}}},
       calls({}, {}),
       {"security.secure-boot", "boot.options"},
       {"security.secure-boot", "boot.options"},
       "security.secure-boot",
       "msinfo32.exe",
       {"On: test-signing mode (TESTSIGNING), kernel debugging (DEBUG, DEBUGPORT=COM1)"},
       {"Включено: тестовый режим подписи (TESTSIGNING), отладка ядра (DEBUG, DEBUGPORT=COM1)"},
       {"  • FACEIT         not ready: Secure Boot is off [1]",
        "  • Riot Vanguard  not ready: Secure Boot is off [1]; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       not ready: test-signing mode is on [2]",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off [1])"},
       {"  • FACEIT         не готов: Secure Boot выключен [1]",
        "  • Riot Vanguard  не готов: Secure Boot выключен [1]; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       не готов: включён тестовый режим подписи [2]",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен [1])"}},
      // A discrete Nuvoton TPM 2.0: its hardware IDs name the maker (NTC0702), MSFT0101
      // is only its compatible ID; a TPM 2.0 all the same.
      {"discrete-tpm",
       {"OK", {{"overlay.discord", "INFO"}, {"overlay.steam", "INFO"}}},
       calls({}, {}),
       {},
       {},
       "",
       "",
       {"TPM is present and ready · NTC", "TPM 2.0 device present"},
       {"TPM обнаружен и готов · NTC", "Устройство TPM 2.0 обнаружено"},
       {"  • FACEIT         cannot tell: for players with compatible hardware (VBS is not running → turn on Memory Integrity in Core isolation and restart the PC)",
        "  • Riot Vanguard  ready; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  ready (the game may add its own requirements)"},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (VBS не работает → включите Memory Integrity в разделе «Изоляция ядра» и перезагрузите компьютер)",
        "  • Riot Vanguard  готов; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  готов (игра может добавить свои требования)"}},
      // Windows 10 with a TPM 1.2 (compatible ID PNP0C31): Get-Tpm is content, the TPM
      // 2.0 row warns; Vanguard asks nothing on Windows 10, FACEIT asks TPM 2.0.
      {"tpm-12",
       {"OK", {{"overlay.discord", "INFO"}, {"overlay.steam", "INFO"}, {"boot.tpm20", "WARN"},
        {"boot.dma-protection", "INFO"}}},
       calls({}, {}),
       {"boot.tpm20"},
       {"boot.tpm20"},
       "boot.tpm20",
       "windowsdefender://devicesecurity",
       {"A TPM is present, but not version 2.0", "TPM is present and ready · IFX"},
       {"TPM обнаружен, но не версии 2.0", "TPM обнаружен и готов · IFX"},
       {"  • FACEIT         not ready: a TPM 1.2 instead of 2.0 [1]",
        "  • Riot Vanguard  ready, but a TPM 1.2 instead of 2.0; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready, but a TPM 1.2 instead of 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (a TPM 1.2 instead of 2.0 [1])"},
       {"  • FACEIT         не готов: TPM 1.2 вместо 2.0 [1]",
        "  • Riot Vanguard  готов, но TPM 1.2 вместо 2.0; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов, но TPM 1.2 вместо 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (TPM 1.2 вместо 2.0 [1])"}},
      // The TPM switched off in the firmware on Windows 11 with Secure Boot on: the old
      // MSFT0101 entry is not present, so there is no TPM 2.0 device, and Get-Tpm agrees.
      {"tpm-off",
       {"OK", {{"security.tpm", "WARN"}, {"overlay.discord", "INFO"}, {"overlay.steam", "INFO"},
        {"boot.tpm20", "WARN"}}},
       calls({}, {}),
       {"security.tpm", "boot.tpm20"},
       {"security.tpm", "boot.tpm20"},
       "security.tpm",
       "tpm.msc",
       {"TPM was not detected", "No TPM 2.0 device found"},
       {"TPM не обнаружен", "Устройство TPM 2.0 не найдено"},
       {"  • FACEIT         not ready: no TPM 2.0 [2]",
        "  • Riot Vanguard  not ready: no TPM 2.0 [2]; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready, but no TPM 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (no TPM 2.0 [2])"},
       {"  • FACEIT         не готов: нет TPM 2.0 [2]",
        "  • Riot Vanguard  не готов: нет TPM 2.0 [2]; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов, но нет TPM 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (нет TPM 2.0 [2])"}},
      // A standard user refused Win32_DeviceGuard: VBS, Memory Integrity, DMA and stack
      // protection cannot be read, so BattlEye cannot be told; none of them is a problem.
      // The registry fallbacks find Secure Boot on and the TPM.
      {"deviceguard-denied",
       {"OK", {{"system.admin", "WARN"}, {"system.windows-integrity", "INFO"}, {"security.tpm", "INFO"},
        {"virt.vbs", "INFO"}, {"virt.memory-integrity", "INFO"}, {"virt.hyperv-all", "INFO"},
        {"virt.virtual-machine-platform", "INFO"}, {"virt.wsl", "INFO"}, {"virt.sandbox", "INFO"},
        {"virt.hypervisor-platform", "INFO"}, {"overlay.discord", "INFO"}, {"overlay.steam", "INFO"},
        // The kernel's own answer still shows DMA protection on.
        {"boot.kernel-stack-protection", "INFO"}}},
       calls({"secureboot-registry", "services-registry", "tpm-registry"}, {"dism", "support-tpm"}),
       {"system.admin"},
       {"system.admin"},
       "system.admin",
       "",
       {"VBS status is unavailable", "Memory Integrity status is unavailable", "Could not determine"},
       {"Статус VBS недоступен", "Статус Memory Integrity недоступен", "Не удалось определить"},
       {"  • FACEIT         cannot tell: for players with compatible hardware (VBS state could not be read)", "  • Riot Vanguard  ready",
        "  • BattlEye       cannot tell: kernel stack protection state could not be read",
        "  • EasyAntiCheat  ready (the game may add its own requirements)"},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (не удалось прочитать состояние VBS)", "  • Riot Vanguard  готов",
        "  • BattlEye       нельзя сказать: не удалось прочитать состояние защиты стека ядра",
        "  • EasyAntiCheat  готов (игра может добавить свои требования)"}},
      // Win32_DeviceGuard with empty lists: no evidence about DMA or stack protection.
      {"deviceguard-empty",
       {"OK", {{"overlay.discord", "INFO"}, {"overlay.steam", "INFO"}, {"boot.dma-protection", "INFO"},
        {"boot.kernel-stack-protection", "INFO"}}},
       calls({}, {}),
       {},
       {},
       "",
       "",
       {"Could not determine", "Not enabled"},
       {"Не удалось определить", "Не включена"},
       {"  • FACEIT         cannot tell: for players with compatible hardware (Kernel DMA Protection is off → turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI, VBS is not running → turn on Memory Integrity in Core isolation and restart the PC)",
        "  • Riot Vanguard  ready; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       cannot tell: kernel stack protection state could not be read",
        "  • EasyAntiCheat  ready (the game may add its own requirements)"},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (Kernel DMA Protection выключена → включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI, VBS не работает → включите Memory Integrity в разделе «Изоляция ядра» и перезагрузите компьютер)",
        "  • Riot Vanguard  готов; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       нельзя сказать: не удалось прочитать состояние защиты стека ядра",
        "  • EasyAntiCheat  готов (игра может добавить свои требования)"}},
  };
  // clang-format on
  return cases;
}

std::string titleOf(const std::string& id, const std::string& lang) {
  for (const auto& row : catalogue) {
    if (row.ID == id) return std::string(lang == "en" ? row.TitleEn : row.TitleRu);
  }
  return "?";
}

struct Run {
  int status = -1;
  std::string screen;
  std::vector<std::string> calls;
  std::string cmdLog;
};

// A run of the program on the machine of the profile file `profileFile`.
Run runProfileFile(const std::string& profileFile, const std::vector<std::string>& args, std::string input,
                   const std::string& expectedCommand) {
  ScratchDir scratch("kv-e2e");
  const std::string bin = binDir();
  ScopedPathPrefix path(joinPath(bin, "simpc") + test::kPathListSeparator + joinPath(bin, "fakecmd"));
  ScopedEnv profileEnv("SIMULATED_PC_PROFILE", profileFile);
  // What the program reads from the firmware and the kernel itself, as this machine
  // has it (asked before the call log starts).
  const ProcessOutcome firmware = runProcess("powershell.exe", {"--firmware"}, std::chrono::seconds(60));
  EXPECT_EQ(firmware.kind, RunError::None) << firmware.error;
  ScopedEnv firmwareEnv("KV_SIMULATED_FIRMWARE", std::string(trimSpace(firmware.output)));
  ScopedEnv logEnv("SIMULATED_PC_LOG", (scratch.path() / "calls.log").string());
  ScopedEnv cmdEnv("RECORDING_CMD_LOG", (scratch.path() / "cmd.log").string());
  Run run;
  {
    ConsoleCapture capture;
    run.status = runProgram(args, textInput(std::move(input)));
    run.screen = capture.text();
  }
  run.calls = splitLines(readFile(scratch.path() / "calls.log"));
  run.cmdLog = expectedCommand.empty() ? readFile(scratch.path() / "cmd.log")
                                       : waitForLogLine(scratch.path() / "cmd.log", expectedCommand);
  return run;
}

Run runProfile(const std::string& profile, const std::vector<std::string>& args, std::string input,
               const std::string& expectedCommand) {
  return runProfileFile(joinPath(joinPath(binDir(), "profiles"), profile + ".json"), args, std::move(input),
                        expectedCommand);
}

// The numbers of the problem list under the results screen, by label.
std::map<std::string, int> listedProblems(const std::string& screen, const std::string& lang) {
  std::map<std::string, int> numbers;
  const std::string heading = lang == "en" ? "What should be fixed or checked:" : "Что важно исправить или проверить:";
  const std::size_t start = screen.find(heading);
  if (start == std::string::npos) return numbers;
  for (const std::string& line : splitLines(screen.substr(start))) {
    int n = 0;
    char label[512] = {};
    if (std::sscanf(line.c_str(), "  [%d] %511[^:]:", &n, label) == 2) numbers[label] = n;
    if (line.rfind("Choose an action:", 0) == 0 || line.rfind("Выберите действие:", 0) == 0) break;
  }
  return numbers;
}

void checkRun(const ProfileCase& c, const std::string& lang) {
  SCOPED_TRACE(c.profile + " / " + lang);
  const auto& expectedProblems = lang == "en" ? c.problemsEn : c.problemsRu;

  // One session as support would ask for it: a report, then the menu opens one problem,
  // answers yes to its system page and leaves on 0. The problem's number follows from
  // the expected list (the AES row, first of them all after row 3, adds one when it warns).
  std::string input = "1\n0\n";
  int openNumber = 0;
  if (!c.openId.empty()) {
    const auto pos = std::find(expectedProblems.begin(), expectedProblems.end(), c.openId);
    ASSERT_NE(pos, expectedProblems.end());
    openNumber = static_cast<int>(pos - expectedProblems.begin()) + 1 + (cpuSupportsAES() ? 0 : 1);
    input = "1\n" + std::to_string(openNumber) + (c.openTarget.empty() ? "\n0\n" : "\ny\n0\n");
  }
  const std::string command = c.openTarget.empty() ? "" : "/C | start | <empty> | " + c.openTarget;
  Run run = runProfile(c.profile, {"-lang", lang, "-no-color", "-save-report"}, input, command);
  EXPECT_EQ(run.status, 0);
  ASSERT_FALSE(run.calls.empty());
  EXPECT_EQ(run.calls.front(), "admin");
  std::vector<std::string> made = run.calls, expectedCalls = c.calls;
  std::size_t hungCalls = 0;
  for (const std::string& id : c.hung) {
    const auto n = static_cast<std::size_t>(std::count(made.begin(), made.end(), id));
    EXPECT_GE(n, 1u) << id;
    hungCalls += n;
    for (std::size_t extra = 1; extra < n; ++extra) made.erase(std::find(made.begin(), made.end(), id));
  }
  EXPECT_EQ(hungCalls, c.hung.size() + c.hungRepeats);
  std::sort(made.begin(), made.end());
  std::sort(expectedCalls.begin(), expectedCalls.end());
  EXPECT_EQ(made, expectedCalls);

  // The report, read first so that a row with another status shows why (its block,
  // with the technical data: a runner error such as "timeout" stands there).
  const std::string saved = lang == "en" ? "\nReport saved: " : "\nОтчёт сохранён: ";
  const std::size_t at = run.screen.find(saved);
  ASSERT_NE(at, std::string::npos) << run.screen;
  const std::string path = run.screen.substr(at + saved.size(), run.screen.find('\n', at + 1) - at - saved.size());
  const std::string report = readFile(path);
  std::filesystem::remove(path);
  const auto reportBlock = [&report](std::string_view id) {
    const std::size_t start = report.find("(" + std::string(id) + ")\n");
    if (start == std::string::npos) return std::string("(not in the report)");
    return report.substr(start, report.find("\n\n", start) - start);
  };

  // One progress line per catalogue row, its label carrying the expected status.
  std::vector<std::string> progress;
  for (const std::string& line : splitLines(run.screen)) {
    if (line.size() > 8 && line[0] == '[' && line[3] == '/' && line.substr(6, 2) == "] ") progress.push_back(line);
  }
  const std::vector<std::string> statuses = test::expectedStatuses(catalogue, c.statuses);
  ASSERT_EQ(progress.size(), catalogue.size()) << run.screen;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const std::string& line = progress[i];
    const std::string title = titleOf(std::string(catalogue[i].ID), lang);
    EXPECT_EQ(line.substr(0, 8),
              formatText("[%02d/%02d] ", static_cast<int>(i + 1), static_cast<int>(catalogue.size())));
    EXPECT_EQ(line.substr(8, padRight(title, 38).size()), padRight(title, 38));
    const std::string label = line.substr(8 + padRight(title, 38).size() + 1);
    EXPECT_EQ(statusOfLabel(label), statuses[i]) << catalogue[i].ID << "; in the report:\n"
                                                 << reportBlock(catalogue[i].ID);
  }

  // The problem list under the results screen.
  const auto listed = listedProblems(run.screen, lang);
  std::vector<std::string> shown;
  for (const auto& row : catalogue) {
    const auto it = listed.find(titleOf(std::string(row.ID), lang));
    if (it != listed.end() && row.ID != "system.cpu-aes") shown.push_back(std::string(row.ID));
  }
  EXPECT_EQ(shown, expectedProblems);

  // The report: saved, announced with its path (above), and holding every result.
  EXPECT_EQ(report.rfind(lang == "en" ? "KVOR VOZOVOD — DETAILED REPORT\n" : "KVOR VOZOVOD — ПОДРОБНЫЙ ОТЧЁТ\n", 0),
            0u);

  // Its JSON twin: announced on the next line, the same stem, the same facts.
  const std::string jsonPath = path.substr(0, path.size() - std::string(".txt").size()) + ".json";
  const std::string jsonSaved = (lang == "en" ? "JSON report saved: " : "JSON-отчёт сохранён: ") + jsonPath + "\n";
  EXPECT_EQ(run.screen.substr(at + saved.size() + path.size() + 1, jsonSaved.size()), jsonSaved);
  const test::OrderedJson json = test::parseJson(readFile(jsonPath));
  std::filesystem::remove(jsonPath);
  test::expectSchemaV1(json);
  test::expectMatchesTextReport(json, report);
  EXPECT_EQ(json["language"], lang);
  EXPECT_EQ(json["administrator"],
            c.profile != "old-laptop" && c.profile != "budget-laptop" && c.profile != "deviceguard-denied");
  ASSERT_EQ(json["checks"].size(), catalogue.size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    EXPECT_EQ(json["checks"][i]["id"], catalogue[i].ID);
    EXPECT_EQ(json["checks"][i]["category"], lang == "en" ? catalogue[i].CategoryEn : catalogue[i].CategoryRu);
  }
  // The problems are those of the screen, under the same numbers.
  for (const auto& problem : json["problems"]) {
    const auto it = listed.find(titleOf(problem["id"].get<std::string>(), lang));
    ASSERT_NE(it, listed.end()) << problem;
    EXPECT_EQ(problem["number"], it->second);
  }
  EXPECT_EQ(json["problems"].size(), listed.size());
  // The line to paste stands first after the title.
  EXPECT_EQ(splitLines(report).at(1), json["line"]);
  if (!c.support.empty()) {
    std::map<std::string, std::string> written;
    for (const auto& item : json["support"].items()) written[item.key()] = item.value().get<std::string>();
    EXPECT_EQ(written, c.support);
    for (const SupportField& field : kSupportFields) {
      const std::string& value = c.support.at(std::string(field.key));
      if (value == "unknown") continue;
      const std::string line = std::string(lang == "en" ? field.labelEn : field.labelRu) + ": " + value + "\n";
      EXPECT_NE(report.find(line), std::string::npos) << line;
    }
  }
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const std::string line = "[" + statuses[i] + "] " + titleOf(std::string(catalogue[i].ID), lang) + " (" +
                             std::string(catalogue[i].ID) + ")\n";
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  for (const std::string& state : lang == "en" ? c.statesEn : c.statesRu) {
    const std::string line = (lang == "en" ? "State: " : "Состояние: ") + state + "\n";
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  // The readiness block, after the key information on the screen and after the
  // summary in the report: the profile's lines named here among its lines, in order,
  // before the rules' date (the layout of the whole block is the screen's and the
  // report's own tests).
  const auto& readiness = lang == "en" ? c.readinessEn : c.readinessRu;
  if (!readiness.empty()) {
    const std::string heading = lang == "en" ? "Anti-cheat and game readiness\n" : "Готовность к античитам и играм\n";
    const std::string dateLine =
        (lang == "en" ? "  Rules checked on " : "  Правила проверены ") + std::string(readinessRulesDate()) + " ";
    for (const std::string* text : {static_cast<const std::string*>(&run.screen), &report}) {
      const std::size_t start = text->find(heading);
      ASSERT_NE(start, std::string::npos) << *text;
      const std::size_t end = text->find(dateLine, start);
      ASSERT_NE(end, std::string::npos) << *text;
      const std::string block = text->substr(start, end - start);
      std::size_t at = 0;
      for (const std::string& line : readiness) {
        const std::size_t found = block.find("\n" + line + "\n", at);
        EXPECT_NE(found, std::string::npos) << line << "\n" << block;
        if (found != std::string::npos) at = found + 1;
      }
    }
    EXPECT_LT(run.screen.find(lang == "en" ? "KEY INFORMATION" : "КЛЮЧЕВАЯ ИНФОРМАЦИЯ"), run.screen.find(heading));
  }
  EXPECT_EQ(report.find("\x1b["), std::string::npos);
  EXPECT_EQ(report.find('\r'), std::string::npos);

  // The menu: the page of the opened problem went to the start command, nothing else did.
  // The report is saved (-save-report), so the menu does not offer it.
  EXPECT_EQ(run.screen.find(lang == "en" ? "  [2] Save the report\n" : "  [2] Сохранить отчёт\n"), std::string::npos);
  if (c.openId.empty()) {
    // Nothing to open: the menu offers leaving alone, and the 1 typed gets the hint.
    EXPECT_EQ(run.screen.find(lang == "en" ? "  [1] Open a problem solution\n" : "  [1] Открыть решение проблемы\n"),
              std::string::npos);
    EXPECT_NE(run.screen.find(lang == "en" ? "\n> Enter 0.\n" : "\n> Введите 0.\n"), std::string::npos);
    EXPECT_TRUE(run.cmdLog.empty());
  } else {
    const auto listedNumber = listed.find(titleOf(c.openId, lang));
    ASSERT_NE(listedNumber, listed.end());
    EXPECT_EQ(listedNumber->second, openNumber);
    if (command.empty()) {
      // A problem without a system page: its card is shown, nothing is started.
      const std::string card = (lang == "en" ? "Item: " : "Пункт: ") + titleOf(c.openId, lang) + "\n";
      EXPECT_NE(run.screen.find(card), std::string::npos) << card;
      EXPECT_TRUE(run.cmdLog.empty()) << run.cmdLog;
    } else {
      EXPECT_EQ(run.cmdLog, command + "\n");
    }
  }
  // The menu came back once after the first choice and was left on 0.
  const std::string menuLine = lang == "en" ? "Choose an action:" : "Выберите действие:";
  EXPECT_EQ(countOf(run.screen, menuLine), 2u);
}

// The JSON report a run saved (its path announced on the screen), read and removed.
nlohmann::json savedJson(const Run& run, const std::string& lang) {
  const std::string saved = lang == "en" ? "\nJSON report saved: " : "\nJSON-отчёт сохранён: ";
  const std::size_t at = run.screen.find(saved);
  if (at == std::string::npos) {
    ADD_FAILURE() << run.screen;
    return nlohmann::json();
  }
  const std::string path = run.screen.substr(at + saved.size(), run.screen.find('\n', at + 1) - at - saved.size());
  const nlohmann::json doc = nlohmann::json::parse(readFile(path), nullptr, false);
  std::filesystem::remove(path);
  std::filesystem::remove(path.substr(0, path.size() - std::string(".json").size()) + ".txt");
  return doc;
}

// The restricted PC (Windows PowerShell in Constrained Language Mode) against the
// same machine in full language: every row, fact, verdict and support fact the same,
// and only the restricted run saying that PowerShell is restricted. The elevation
// comes from the program's own token there, so both machines are given its answer.
TEST(RestrictedRun, ShowsWhatTheSameMachineShowsInFullLanguage) {
  const std::string bin = binDir();
  nlohmann::json restricted =
      nlohmann::json::parse(readFile(joinPath(joinPath(bin, "profiles"), "restricted.json")), nullptr, false);
  ASSERT_TRUE(restricted.is_object());
  restricted["admin"] = tokenIsAdministrator();
  nlohmann::json full = restricted;
  full["languageMode"] = "FullLanguage";
  ScratchDir scratch("kv-e2e-restricted");
  const std::string restrictedFile = (scratch.path() / "restricted.json").string();
  const std::string fullFile = (scratch.path() / "full.json").string();
  std::ofstream(restrictedFile, std::ios::binary) << restricted.dump(2);
  std::ofstream(fullFile, std::ios::binary) << full.dump(2);
  const std::string bannerEn =
      "PowerShell is restricted on this PC (Constrained Language Mode): some checks could not be read.";
  const std::string bannerRu =
      "PowerShell на этом ПК ограничен (режим Constrained Language Mode): некоторые пункты не удалось прочитать.";
  for (const std::string lang : {"en", "ru"}) {
    SCOPED_TRACE(lang);
    const std::vector<std::string> args = {"-lang", lang, "-no-color", "-save-report", "-non-interactive"};
    // Each report is read before the next run: two runs within one second save under
    // one name.
    const auto locked = runProfileFile(restrictedFile, args, "", "");
    nlohmann::json lockedJson = savedJson(locked, lang);
    const auto open = runProfileFile(fullFile, args, "", "");
    nlohmann::json openJson = savedJson(open, lang);
    EXPECT_EQ(locked.status, 0);
    EXPECT_EQ(open.status, 0);
    const std::string& banner = lang == "en" ? bannerEn : bannerRu;
    // Once on the screen (the banner; the report is saved, not shown) and never in
    // the open run.
    EXPECT_EQ(countOf(locked.screen, banner), 1u) << locked.screen;
    EXPECT_EQ(countOf(open.screen, banner), 0u);
    ASSERT_TRUE(lockedJson.is_object() && openJson.is_object());
    EXPECT_EQ(lockedJson["powershell_restricted"], true);
    EXPECT_EQ(openJson["powershell_restricted"], false);
    EXPECT_EQ(lockedJson["administrator"], tokenIsAdministrator());
    // The placeholder board product, the system's maker and model beside it.
    EXPECT_EQ(lockedJson["support"]["board_model"], "not set by the maker");
    EXPECT_EQ(lockedJson["support"]["system_model"], "MAG Infinite S3 14th");
    EXPECT_EQ(lockedJson["support"]["bios_date"], "2024-02-29");
    for (const char* key : {"checks", "facts", "support", "problems", "summary", "line"}) {
      EXPECT_EQ(lockedJson[key], openJson[key]) << key;
    }
    if (lockedJson.contains("readiness") || openJson.contains("readiness")) {
      EXPECT_EQ(lockedJson["readiness"], openJson["readiness"]);
    }
  }
}

class ProfileRun : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {};

TEST_P(ProfileRun, ScanScreenReportAndMenu) {
  const auto& [profile, lang] = GetParam();
  for (const auto& c : profileCases()) {
    if (c.profile == profile) checkRun(c, lang);
  }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<std::string, std::string>>& info) {
  std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param);
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

// Under Wine every child start costs most of a second, so the Windows build runs each
// profile in one language (alternating) and the healthy PC in both.
#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileRun,
    ::testing::Values(std::make_tuple("healthy", "en"), std::make_tuple("healthy", "ru"),
                      std::make_tuple("tweaked-build", "ru"), std::make_tuple("hyperv-dev", "en"),
                      std::make_tuple("old-laptop", "ru"), std::make_tuple("broken", "en"),
                      std::make_tuple("budget-laptop", "en"), std::make_tuple("repair-needed", "ru"),
                      std::make_tuple("no-tpm", "en"), std::make_tuple("test-signing", "ru"),
                      std::make_tuple("third-party-av", "ru"), std::make_tuple("discrete-tpm", "en"),
                      std::make_tuple("tpm-12", "ru"), std::make_tuple("tpm-off", "en"),
                      std::make_tuple("deviceguard-denied", "ru"), std::make_tuple("deviceguard-empty", "en"),
                      std::make_tuple("dma-off", "ru")),
    caseName);
#else
INSTANTIATE_TEST_SUITE_P(Profiles, ProfileRun,
                         ::testing::Combine(::testing::Values("healthy", "tweaked-build", "hyperv-dev", "old-laptop",
                                                              "broken", "budget-laptop", "repair-needed", "no-tpm",
                                                              "test-signing", "third-party-av", "discrete-tpm",
                                                              "tpm-12", "tpm-off", "deviceguard-denied",
                                                              "deviceguard-empty", "dma-off"),
                                            ::testing::Values("en", "ru")),
                         caseName);
#endif

}  // namespace
}  // namespace kv
