/*
 * Holds the fixed table of checks and publishes it to the rest of the program as a read-only span.
 * A row ties an ID and its Russian and English texts to the function that does the check, along
 * with settings such as elevation or a Windows page to open. Nothing is queried here: work starts
 * when a reader of the span calls a row's Run with a RunContext, and the answer comes back as a
 * CheckResult. Checks that need only the context are named directly, while the shared feature and
 * process checks are wrapped in small lambdas that supply their arguments. The table is built and
 * validated during compilation, so it has no setup call and no state that changes at run time.
 */
#include "checks/catalogue.h"

#include <array>

#include "checks/checks.h"

namespace kv {

namespace {
// Category names come in Russian and English pairs, and a row must take both halves from the same
// pair, or its category would change with the language. Sharing one constant keeps the spelling
// identical across the rows of a category. The views point at string literals, which live as long
// as the program, and they must stay constexpr because the constexpr table below is built from
// them.
constexpr std::string_view kSystemRu = "Система", kSystemEn = "System";
// The general TPM row belongs here, but the separate TPM 2.0 row, which runs a different function,
// is under the boot category. A change to how TPM is presented may therefore concern two rows in
// two categories.
constexpr std::string_view kSecurityRu = "Безопасность", kSecurityEn = "Security";
// An ID that starts with "virt." does not settle the category. The firmware, hypervisor, VBS and
// Memory Integrity rows use this pair, while the optional feature rows carry the same prefix and
// use the next one.
constexpr std::string_view kVirtRu = "Виртуализация", kVirtEn = "Virtualization";
// Used by the rows that call checkWindowsFeature. They share one set of settings: elevation, the
// servicing lane, INFO counted as a problem when the feature is on, and the optional features
// page. A new feature row normally needs all four.
constexpr std::string_view kFeaturesRu = "Компоненты Windows", kFeaturesEn = "Windows features";
// Rows of this category leave InfoIsProblem at its default, unlike the third-party antivirus row,
// which also looks for installed software but sets WhenOn.
constexpr std::string_view kAntiCheatRu = "Античиты", kAntiCheatEn = "Anti-cheats";
// Rows of this category set only their texts and Run, so they ask for no elevation, open no
// Windows page and take no key info place.
constexpr std::string_view kOverlayRu = "Оверлеи и фоновые приложения", kOverlayEn = "Overlays and background apps";
// Of the rows in this category, only kernel stack protection sets InfoIsProblem; the others keep
// the default.
constexpr std::string_view kBootRu = "Целостность загрузки и драйверов", kBootEn = "Boot and driver integrity";

// The order of this table is the order of the scan, the results and every listing.
// Its size is the number of rows written here.
//
// InfoIsProblem: the checks set StateOn on the INFO outcomes that say something is
// switched on, active, running or detected (a feature "Enabled", VBS and Memory
// Integrity configured or running, a hypervisor present, another antivirus found);
// a failed query's INFO outcome never sets it. The hypervisor's row counts it in a
// Russian run only: its Russian text "Гипервизор активен" has always been listed as
// a problem and its English "Hypervisor is active" has not.
//
// A row names only the fields it sets; the others keep their defaults (GCC 12 warns
// about designated initialisers that leave members out, which here is the intent).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr auto kRows = std::to_array<CheckSpec>({
    {.ID = "system.windows-version",
     .TitleRu = "Версия Windows",
     .TitleEn = "Windows version/build",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkWindowsVersion,
     .KeyInfoPlace = 1,
     .SystemPage = "ms-settings:windowsupdate"},
    {.ID = "system.admin",
     .TitleRu = "Права администратора",
     .TitleEn = "Administrator rights",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkAdmin,
     .NeedsElevation = true,
     .KeyInfoPlace = 2},
    {.ID = "system.ram",
     .TitleRu = "Оперативная память",
     .TitleEn = "RAM amount",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkRAM},
    {.ID = "system.cpu-aes",
     .TitleRu = "Поддержка AES-NI",
     .TitleEn = "CPU AES-NI support",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkCPUAES},
    {.ID = "system.disk-partition",
     .TitleRu = "Разметка системного диска",
     .TitleEn = "System disk partition style",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkDiskPartition,
     .SystemPage = "diskmgmt.msc"},
    {.ID = "system.windows-integrity",
     .TitleRu = "Целостность компонентов Windows",
     .TitleEn = "Windows component store",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkWindowsIntegrity,
     .NeedsElevation = true,
     .ServicingLane = true,
     .SystemPage = "ms-settings:windowsupdate"},
    {.ID = "system.windows-environment",
     .TitleRu = "Системные службы и политики",
     .TitleEn = "Windows services and policies",
     .CategoryRu = kSystemRu,
     .CategoryEn = kSystemEn,
     .Run = checkWindowsEnvironment},

    {.ID = "security.secure-boot",
     .TitleRu = "Secure Boot",
     .TitleEn = "Secure Boot",
     .CategoryRu = kSecurityRu,
     .CategoryEn = kSecurityEn,
     .Run = checkSecureBoot,
     .KeyInfoPlace = 4,
     .SystemPage = "msinfo32.exe"},
    {.ID = "security.tpm",
     .TitleRu = "TPM",
     .TitleEn = "TPM status",
     .CategoryRu = kSecurityRu,
     .CategoryEn = kSecurityEn,
     .Run = checkTPM,
     .KeyInfoPlace = 3,
     .SystemPage = "tpm.msc"},
    {.ID = "security.defender-realtime",
     .TitleRu = "Microsoft Defender",
     .TitleEn = "Microsoft Defender",
     .CategoryRu = kSecurityRu,
     .CategoryEn = kSecurityEn,
     .Run = checkDefender,
     .SystemPage = "windowsdefender://devicesecurity"},
    {.ID = "security.smartscreen",
     .TitleRu = "SmartScreen",
     .TitleEn = "SmartScreen",
     .CategoryRu = kSecurityRu,
     .CategoryEn = kSecurityEn,
     .Run = checkSmartScreen,
     .SystemPage = "windowsdefender://devicesecurity"},
    {.ID = "security.tamper-protection",
     .TitleRu = "Tamper Protection",
     .TitleEn = "Tamper Protection",
     .CategoryRu = kSecurityRu,
     .CategoryEn = kSecurityEn,
     .Run = checkTamperProtection,
     .SystemPage = "windowsdefender://devicesecurity"},
    {.ID = "security.third-party-av",
     .TitleRu = "Сторонний антивирус",
     .TitleEn = "Third-party antivirus",
     .CategoryRu = kSecurityRu,
     .CategoryEn = kSecurityEn,
     .Run = checkThirdPartyAV,
     .InfoIsProblem = InfoProblem::WhenOn,
     .KeyInfoPlace = 7,
     .SystemPage = "appwiz.cpl"},

    {.ID = "virt.bios-virtualization",
     .TitleRu = "Виртуализация в BIOS/UEFI",
     .TitleEn = "BIOS/UEFI virtualization",
     .CategoryRu = kVirtRu,
     .CategoryEn = kVirtEn,
     .Run = checkBIOSVirtualization,
     .KeyInfoPlace = 5,
     .SystemPage = "ms-settings:recovery"},
    {.ID = "virt.hypervisor-present",
     .TitleRu = "Активный гипервизор Windows",
     .TitleEn = "Windows hypervisor",
     .CategoryRu = kVirtRu,
     .CategoryEn = kVirtEn,
     .Run = checkHypervisor,
     .InfoIsProblem = InfoProblem::WhenOnInRussian,
     .KeyInfoPlace = 6,
     .SystemPage = "optionalfeatures.exe"},
    {.ID = "virt.vbs",
     .TitleRu = "VBS / Core Isolation",
     .TitleEn = "VBS / Core Isolation",
     .CategoryRu = kVirtRu,
     .CategoryEn = kVirtEn,
     .Run = checkVBS,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "windowsdefender://coreisolation"},
    {.ID = "virt.memory-integrity",
     .TitleRu = "Memory Integrity / HVCI",
     .TitleEn = "Memory Integrity / HVCI",
     .CategoryRu = kVirtRu,
     .CategoryEn = kVirtEn,
     .Run = checkMemoryIntegrity,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "windowsdefender://coreisolation"},

    {.ID = "virt.hyperv-all",
     .TitleRu = "Hyper-V",
     .TitleEn = "Hyper-V",
     .CategoryRu = kFeaturesRu,
     .CategoryEn = kFeaturesEn,
     .Run = [](const RunContext& run) { return checkWindowsFeature(run, "Microsoft-Hyper-V-All", "Hyper-V"); },
     .NeedsElevation = true,
     .ServicingLane = true,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "optionalfeatures.exe"},
    {.ID = "virt.virtual-machine-platform",
     .TitleRu = "Virtual Machine Platform",
     .TitleEn = "Virtual Machine Platform",
     .CategoryRu = kFeaturesRu,
     .CategoryEn = kFeaturesEn,
     .Run =
         [](const RunContext& run) {
           // The first string is the identifier Windows itself uses for the optional feature and
           // must match it exactly, so it is never translated or tidied. The second is the
           // readable name, which need not equal the row's title: the WSL row passes "WSL" under a
           // longer title.
           return checkWindowsFeature(run, "VirtualMachinePlatform", "Virtual Machine Platform");
         },
     .NeedsElevation = true,
     .ServicingLane = true,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "optionalfeatures.exe"},
    {.ID = "virt.wsl",
     .TitleRu = "Windows Subsystem for Linux (WSL)",
     .TitleEn = "Windows Subsystem for Linux (WSL)",
     .CategoryRu = kFeaturesRu,
     .CategoryEn = kFeaturesEn,
     .Run = [](const RunContext& run) { return checkWindowsFeature(run, "Microsoft-Windows-Subsystem-Linux", "WSL"); },
     .NeedsElevation = true,
     .ServicingLane = true,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "optionalfeatures.exe"},
    {.ID = "virt.sandbox",
     .TitleRu = "Windows Sandbox",
     .TitleEn = "Windows Sandbox",
     .CategoryRu = kFeaturesRu,
     .CategoryEn = kFeaturesEn,
     .Run =
         [](const RunContext& run) {
           // Windows registers Sandbox under this container name, so the identifier shares no word
           // with the title. Replacing it with something closer to the title would ask about a
           // feature that does not exist.
           return checkWindowsFeature(run, "Containers-DisposableClientVM", "Windows Sandbox");
         },
     .NeedsElevation = true,
     .ServicingLane = true,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "optionalfeatures.exe"},
    {.ID = "virt.hypervisor-platform",
     .TitleRu = "Windows Hypervisor Platform",
     .TitleEn = "Windows Hypervisor Platform",
     .CategoryRu = kFeaturesRu,
     .CategoryEn = kFeaturesEn,
     .Run =
         [](const RunContext& run) {
           // This is a different optional feature from VirtualMachinePlatform above, despite the
           // similar name. Either can be on without the other, so the two rows cannot be merged.
           // Unlike the Hyper-V and WSL identifiers, this one has no "Microsoft-" prefix.
           return checkWindowsFeature(run, "HypervisorPlatform", "Windows Hypervisor Platform");
         },
     .NeedsElevation = true,
     .ServicingLane = true,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "optionalfeatures.exe"},

    {.ID = "anticheat.faceit",
     .TitleRu = "FaceIT Anti-Cheat",
     .TitleEn = "FaceIT Anti-Cheat",
     .CategoryRu = kAntiCheatRu,
     .CategoryEn = kAntiCheatEn,
     .Run = checkFaceIT,
     .SystemPage = "appwiz.cpl"},
    {.ID = "anticheat.vanguard",
     .TitleRu = "Riot Vanguard",
     .TitleEn = "Riot Vanguard",
     .CategoryRu = kAntiCheatRu,
     .CategoryEn = kAntiCheatEn,
     .Run = checkVanguard,
     .SystemPage = "appwiz.cpl"},
    {.ID = "anticheat.eac-battleye",
     .TitleRu = "EAC / BattlEye",
     .TitleEn = "EAC / BattlEye",
     .CategoryRu = kAntiCheatRu,
     .CategoryEn = kAntiCheatEn,
     .Run = checkEACBattleye,
     .SystemPage = "appwiz.cpl"},

    {.ID = "overlay.discord",
     .TitleRu = "Discord",
     .TitleEn = "Discord",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // One row covers several process names, here the stable, Canary and PTB builds of the
           // same program. Names are written without ".exe", and additions should keep that form.
           // The last argument repeats the row's title as a separate literal, so renaming the
           // title does not rename it. The lambda captures nothing and forms the list inside its
           // body when called, which lets the row remain a compile-time constant.
           return checkProcesses(run, {"Discord", "DiscordCanary", "DiscordPTB"}, "Discord");
         }},
    {.ID = "overlay.steam",
     .TitleRu = "Steam",
     .TitleEn = "Steam",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // The helper process is listed beside the main one, so the check is given both names
           // under a single label.
           return checkProcesses(run, {"steam", "steamwebhelper"}, "Steam");
         }},
    {.ID = "overlay.medal",
     .TitleRu = "Medal",
     .TitleEn = "Medal",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // The encoder and overlay run as processes of their own, so they are named separately
           // from the main program.
           return checkProcesses(run, {"Medal", "MedalEncoder", "MedalOverlay"}, "Medal");
         }},
    {.ID = "overlay.xbox",
     .TitleRu = "Xbox Game Bar",
     .TitleEn = "Xbox Game Bar",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // The label is the name users see in Windows, whereas the processes are spelled without
           // spaces.
           return checkProcesses(run, {"GameBar", "GameBarFTServer", "XboxGameBar"}, "Xbox Game Bar");
         }},
    {.ID = "overlay.ea",
     .TitleRu = "EA App",
     .TitleEn = "EA App",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // The list includes a background service as well as the desktop program and launcher,
           // so the row is not limited to an open window.
           return checkProcesses(run, {"EADesktop", "EALauncher", "EABackgroundService"}, "EA App");
         }},
    {.ID = "overlay.gpu",
     .TitleRu = "NVIDIA / AMD overlay",
     .TitleEn = "NVIDIA / AMD overlay",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // Two graphics vendors share this row: the first three names belong to one and the last
           // two to the other. The spaces inside the first two are part of the process names and
           // must be kept.
           return checkProcesses(run,
                                 {"NVIDIA Share", "NVIDIA Web Helper", "nvsphelper64", "AMDRSServ", "RadeonSoftware"},
                                 "NVIDIA / AMD overlay");
         }},
    {.ID = "overlay.rtss",
     .TitleRu = "MSI Afterburner / RivaTuner",
     .TitleEn = "MSI Afterburner / RivaTuner",
     .CategoryRu = kOverlayRu,
     .CategoryEn = kOverlayEn,
     .Run =
         [](const RunContext& run) {
           // Two programs that are commonly used together share this row: the first name is the
           // tuning tool, the other two belong to the statistics overlay.
           return checkProcesses(run, {"MSIAfterburner", "RTSS", "RTSSHooksLoader64"}, "MSI Afterburner / RivaTuner");
         }},

    {.ID = "boot.options",
     .TitleRu = "Параметры загрузки",
     .TitleEn = "Boot options",
     .CategoryRu = kBootRu,
     .CategoryEn = kBootEn,
     .Run = checkBootOptions},
    {.ID = "boot.tpm20",
     .TitleRu = "TPM 2.0",
     .TitleEn = "TPM 2.0",
     .CategoryRu = kBootRu,
     .CategoryEn = kBootEn,
     .Run = checkTPM20,
     .SystemPage = "windowsdefender://devicesecurity"},
    // Its INFO (no DMA protection) is never a problem: most players do not need it.
    {.ID = "boot.dma-protection",
     .TitleRu = "IOMMU / защита DMA",
     .TitleEn = "IOMMU / DMA protection",
     .CategoryRu = kBootRu,
     .CategoryEn = kBootEn,
     .Run = checkDMAProtection},
    {.ID = "boot.kernel-stack-protection",
     .TitleRu = "Аппаратная защита стека ядра",
     .TitleEn = "Kernel-mode stack protection",
     .CategoryRu = kBootRu,
     .CategoryEn = kBootEn,
     .Run = checkKernelStackProtection,
     .InfoIsProblem = InfoProblem::WhenOn,
     .SystemPage = "windowsdefender://coreisolation"},
});
#pragma GCC diagnostic pop

// rowsProblem runs during compilation, and any non-empty answer stops the build, so a bad row
// cannot reach a running program. This works only while rowsProblem and every row stay usable in
// constant expressions. Key info places are worth checking by eye when adding a row: 1 to 7 are
// each taken once, and they do not follow table order, since Secure Boot has 4 and the TPM row
// after it has 3.
static_assert(rowsProblem(kRows).empty(), "the catalogue rows are inconsistent: see rowsProblem");

}  // namespace

// The span only views kRows, which has static storage, so it stays valid for the whole run and
// takes its length from the array; adding a row needs no count changed here. constinit makes the
// build fail if this ever needed run-time initialisation, so static initialisers in other source
// files can read the catalogue whatever order they run in. A const at namespace scope is private
// to its source file unless already declared extern, so the include of the header matters for
// linking.
constinit const std::span<const CheckSpec> catalogue = kRows;

}  // namespace kv
