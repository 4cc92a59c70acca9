#include "app/catalogue.h"

#include "checks/checks.h"

namespace kv {

namespace {
constexpr std::string_view kSystemRu = "Система", kSystemEn = "System";
constexpr std::string_view kSecurityRu = "Безопасность", kSecurityEn = "Security";
constexpr std::string_view kVirtRu = "Виртуализация", kVirtEn = "Virtualization";
constexpr std::string_view kFeaturesRu = "Компоненты Windows", kFeaturesEn = "Windows features";
constexpr std::string_view kAntiCheatRu = "Античиты", kAntiCheatEn = "Anti-cheats";
constexpr std::string_view kOverlayRu = "Оверлеи и фоновые приложения", kOverlayEn = "Overlays and background apps";
constexpr std::string_view kBootRu = "Целостность загрузки и драйверов", kBootEn = "Boot and driver integrity";
}  // namespace

// The order of this table is the order of the scan, the results and every listing.
const std::array<CheckSpec, kCheckCount> catalogue = {{
    {"system.windows-version", "Версия Windows", "Windows version/build", kSystemRu, kSystemEn, checkWindowsVersion},
    {"system.admin", "Права администратора", "Administrator rights", kSystemRu, kSystemEn, checkAdmin},
    {"system.ram", "Оперативная память", "RAM amount", kSystemRu, kSystemEn, checkRAM},
    {"system.cpu-aes", "Поддержка AES-NI", "CPU AES-NI support", kSystemRu, kSystemEn, checkCPUAES},
    {"system.disk-partition", "Разметка системного диска", "System disk partition style", kSystemRu, kSystemEn,
     checkDiskPartition},
    {"system.windows-integrity", "Целостность компонентов Windows", "Windows component store", kSystemRu, kSystemEn,
     checkWindowsIntegrity},
    {"system.windows-environment", "Системные службы и политики", "Windows services and policies", kSystemRu, kSystemEn,
     checkWindowsEnvironment},

    {"security.secure-boot", "Secure Boot", "Secure Boot", kSecurityRu, kSecurityEn, checkSecureBoot},
    {"security.tpm", "TPM", "TPM status", kSecurityRu, kSecurityEn, checkTPM},
    {"security.defender-realtime", "Microsoft Defender", "Microsoft Defender", kSecurityRu, kSecurityEn, checkDefender},
    {"security.smartscreen", "SmartScreen", "SmartScreen", kSecurityRu, kSecurityEn, checkSmartScreen},
    {"security.tamper-protection", "Tamper Protection", "Tamper Protection", kSecurityRu, kSecurityEn,
     checkTamperProtection},
    {"security.third-party-av", "Сторонний антивирус", "Third-party antivirus", kSecurityRu, kSecurityEn,
     checkThirdPartyAV},

    {"virt.bios-virtualization", "Виртуализация в BIOS/UEFI", "BIOS/UEFI virtualization", kVirtRu, kVirtEn,
     checkBIOSVirtualization},
    {"virt.hypervisor-present", "Активный гипервизор Windows", "Windows hypervisor", kVirtRu, kVirtEn, checkHypervisor},
    {"virt.vbs", "VBS / Core Isolation", "VBS / Core Isolation", kVirtRu, kVirtEn, checkVBS},
    {"virt.memory-integrity", "Memory Integrity / HVCI", "Memory Integrity / HVCI", kVirtRu, kVirtEn,
     checkMemoryIntegrity},

    {"virt.hyperv-all", "Hyper-V", "Hyper-V", kFeaturesRu, kFeaturesEn,
     [](const App& a) { return checkWindowsFeature(a, "Microsoft-Hyper-V-All", "Hyper-V"); }},
    {"virt.virtual-machine-platform", "Virtual Machine Platform", "Virtual Machine Platform", kFeaturesRu, kFeaturesEn,
     [](const App& a) { return checkWindowsFeature(a, "VirtualMachinePlatform", "Virtual Machine Platform"); }},
    {"virt.wsl", "Windows Subsystem for Linux (WSL)", "Windows Subsystem for Linux (WSL)", kFeaturesRu, kFeaturesEn,
     [](const App& a) { return checkWindowsFeature(a, "Microsoft-Windows-Subsystem-Linux", "WSL"); }},
    {"virt.sandbox", "Windows Sandbox", "Windows Sandbox", kFeaturesRu, kFeaturesEn,
     [](const App& a) { return checkWindowsFeature(a, "Containers-DisposableClientVM", "Windows Sandbox"); }},
    {"virt.hypervisor-platform", "Windows Hypervisor Platform", "Windows Hypervisor Platform", kFeaturesRu, kFeaturesEn,
     [](const App& a) { return checkWindowsFeature(a, "HypervisorPlatform", "Windows Hypervisor Platform"); }},

    {"anticheat.faceit", "FaceIT Anti-Cheat", "FaceIT Anti-Cheat", kAntiCheatRu, kAntiCheatEn, checkFaceIT},
    {"anticheat.vanguard", "Riot Vanguard", "Riot Vanguard", kAntiCheatRu, kAntiCheatEn, checkVanguard},
    {"anticheat.eac-battleye", "EAC / BattlEye", "EAC / BattlEye", kAntiCheatRu, kAntiCheatEn, checkEACBattleye},

    {"overlay.discord", "Discord", "Discord", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"Discord", "DiscordCanary", "DiscordPTB"}, "Discord");
     }},
    {"overlay.steam", "Steam", "Steam", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"steam", "steamwebhelper"}, "Steam");
     }},
    {"overlay.medal", "Medal", "Medal", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"Medal", "MedalEncoder", "MedalOverlay"}, "Medal");
     }},
    {"overlay.xbox", "Xbox Game Bar", "Xbox Game Bar", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"GameBar", "GameBarFTServer", "XboxGameBar"}, "Xbox Game Bar");
     }},
    {"overlay.ea", "EA App", "EA App", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"EADesktop", "EALauncher", "EABackgroundService"}, "EA App");
     }},
    {"overlay.gpu", "NVIDIA / AMD overlay", "NVIDIA / AMD overlay", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"NVIDIA Share", "NVIDIA Web Helper", "nvsphelper64", "AMDRSServ", "RadeonSoftware"},
                             "NVIDIA / AMD overlay");
     }},
    {"overlay.rtss", "MSI Afterburner / RivaTuner", "MSI Afterburner / RivaTuner", kOverlayRu, kOverlayEn,
     [](const App& a) {
       return checkProcesses(a, {"MSIAfterburner", "RTSS", "RTSSHooksLoader64"}, "MSI Afterburner / RivaTuner");
     }},

    {"boot.options", "Параметры загрузки", "Boot options", kBootRu, kBootEn, checkBootOptions},
    {"boot.tpm20", "TPM 2.0", "TPM 2.0", kBootRu, kBootEn, checkTPM20},
    {"boot.dma-protection", "IOMMU / защита DMA", "IOMMU / DMA protection", kBootRu, kBootEn, checkDMAProtection},
    {"boot.kernel-stack-protection", "Аппаратная защита стека ядра", "Kernel-mode stack protection", kBootRu, kBootEn,
     checkKernelStackProtection},
}};

}  // namespace kv
