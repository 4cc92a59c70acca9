// Boot options, the TPM 2.0 device, DMA protection and kernel-mode stack
// protection, driven by canned PowerShell answers to the simulated PC's copies of
// the scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Expected;
using test::Row;

Expected kCouldNotDetermine(const std::string& technical) {
  return Expected{"INFO", {"Could not determine", "", ""}, {"Не удалось определить", "", ""}, technical};
}

// ---------------------------------------------------------------- checkBootOptions

const std::string kBootExplanationEn =
    "Windows was started with options that loosen driver signature checks or allow kernel debugging. Anti-cheats "
    "refuse to start while they are on.";
const std::string kBootExplanationRu =
    "Windows запущена с параметрами, которые ослабляют проверку подписи драйверов или разрешают отладку ядра. Пока "
    "они включены, античиты отказываются запускаться.";

Expected bootNormal(const std::string& options) {
  return Expected{
      "OK", {"Normal start options", "", ""}, {"Обычные параметры запуска", "", ""}, "SystemStartOptions=" + options};
}

// The WARN outcome naming `en` / `ru` and advising `commands`.
Expected bootLoosened(const std::string& options, const std::string& en, const std::string& ru,
                      const std::string& commands) {
  return Expected{"WARN",
                  {"On: " + en, kBootExplanationEn,
                   "Turn them off in a Command Prompt run as administrator: " + commands +
                       ". Then restart the PC. The checker changes nothing itself."},
                  {"Включено: " + ru, kBootExplanationRu,
                   "Выключите их в командной строке от имени администратора: " + commands +
                       ". Затем перезагрузите компьютер. Checker сам ничего не меняет."},
                  "SystemStartOptions=" + options};
}

TEST(BootOptionsCheck, Outcomes) {
  const std::vector<Row> rows = {
      {"usual options", "Options= NOEXECUTE=OPTIN  FVEBOOT=2621440", "", bootNormal("NOEXECUTE=OPTIN FVEBOOT=2621440")},
      {"empty value", "Options=", "", bootNormal("")},
      {"NODEBUG is not debugging", "Options= NODEBUG", "", bootNormal("NODEBUG")},
      {"ENABLE_INTEGRITY_CHECKS is not disabling them", "Options= ENABLE_INTEGRITY_CHECKS", "",
       bootNormal("ENABLE_INTEGRITY_CHECKS")},
      {"a token that only starts like one does not count", "Options= TESTSIGNINGX DEBUGGER NOINTEGRITYCHECKSX", "",
       bootNormal("TESTSIGNINGX DEBUGGER NOINTEGRITYCHECKSX")},
      {"test signing", "Options= TESTSIGNING  NOEXECUTE=OPTIN", "",
       bootLoosened("TESTSIGNING NOEXECUTE=OPTIN", "test-signing mode (TESTSIGNING)",
                    "тестовый режим подписи (TESTSIGNING)", "bcdedit /set testsigning off")},
      {"test signing in lower case with a slash", "Options= /testsigning", "",
       bootLoosened("/testsigning", "test-signing mode (testsigning)", "тестовый режим подписи (testsigning)",
                    "bcdedit /set testsigning off")},
      {"debug", "Options= NOEXECUTE=OPTIN DEBUG", "",
       bootLoosened("NOEXECUTE=OPTIN DEBUG", "kernel debugging (DEBUG)", "отладка ядра (DEBUG)", "bcdedit /debug off")},
      {"a debug port counts as debugging", "Options= DEBUGPORT=COM1 BAUDRATE=115200", "",
       bootLoosened("DEBUGPORT=COM1 BAUDRATE=115200", "kernel debugging (DEBUGPORT=COM1)",
                    "отладка ядра (DEBUGPORT=COM1)", "bcdedit /debug off")},
      {"no integrity checks", "Options= NOINTEGRITYCHECKS", "",
       bootLoosened("NOINTEGRITYCHECKS", "driver signature checks off (NOINTEGRITYCHECKS)",
                    "проверка подписи драйверов выключена (NOINTEGRITYCHECKS)", "bcdedit /set nointegritychecks off")},
      {"disable integrity checks from loadoptions", "Options= DISABLE_INTEGRITY_CHECKS", "",
       bootLoosened("DISABLE_INTEGRITY_CHECKS", "driver signature checks off (DISABLE_INTEGRITY_CHECKS)",
                    "проверка подписи драйверов выключена (DISABLE_INTEGRITY_CHECKS)",
                    "bcdedit /deletevalue loadoptions")},
      {"every kind, each named in order, one command each",
       "Options= TESTSIGNING DEBUG DEBUGPORT=1394 NOINTEGRITYCHECKS DISABLE_INTEGRITY_CHECKS", "",
       bootLoosened(
           "TESTSIGNING DEBUG DEBUGPORT=1394 NOINTEGRITYCHECKS DISABLE_INTEGRITY_CHECKS",
           "test-signing mode (TESTSIGNING), kernel debugging (DEBUG), kernel debugging (DEBUGPORT=1394), driver "
           "signature checks off (NOINTEGRITYCHECKS), driver signature checks off (DISABLE_INTEGRITY_CHECKS)",
           "тестовый режим подписи (TESTSIGNING), отладка ядра (DEBUG), отладка ядра (DEBUGPORT=1394), "
           "проверка подписи драйверов выключена (NOINTEGRITYCHECKS), проверка подписи драйверов выключена "
           "(DISABLE_INTEGRITY_CHECKS)",
           "bcdedit /set testsigning off; bcdedit /debug off; bcdedit /set nointegritychecks off; bcdedit "
           "/deletevalue loadoptions")},
      {"tabs separate tokens too (the technical text folds them)", "Options=NOEXECUTE=OPTIN\tTESTSIGNING", "",
       bootLoosened("NOEXECUTE=OPTIN TESTSIGNING", "test-signing mode (TESTSIGNING)",
                    "тестовый режим подписи (TESTSIGNING)", "bcdedit /set testsigning off")},
      {"value missing",
       "Missing",
       "",
       {"INFO", {"The start options are not recorded", "", ""}, {"Параметры запуска не записаны", "", ""}, "Missing"}},
      {"an answer that is not the script's",
       "Access denied",
       "",
       {"INFO",
        {"The start options are not recorded", "", ""},
        {"Параметры запуска не записаны", "", ""},
        "Access denied"}},
      {"runner error, even with TESTSIGNING in the output", "Options= TESTSIGNING", "exit status 1",
       kCouldNotDetermine("Options= TESTSIGNING")},
      {"timeout", "", "timeout", kCouldNotDetermine("")},
  };
  test::runRows(rows, {simpc::kBootOptionsScript, 5s}, checkBootOptions);
}

// ---------------------------------------------------------------- checkTPM20

const std::string kTpmExplanationEn =
    "FACEIT and Riot Vanguard (on Windows 11) require TPM 2.0 and do not start without it.";
const std::string kTpmExplanationRu =
    "FACEIT и Riot Vanguard (в Windows 11) требуют TPM 2.0 и без него не запускаются.";

Expected tpmPresent(const std::string& devices) {
  return Expected{
      "OK", {"TPM 2.0 device present", "", ""}, {"Устройство TPM 2.0 обнаружено", "", ""}, "TPM devices: " + devices};
}

Expected tpmNone(const std::string& devices) {
  return Expected{"WARN",
                  {"No TPM 2.0 device found", kTpmExplanationEn,
                   "Turn on TPM 2.0 in BIOS/UEFI (it may be called TPM, PTT, fTPM or Security Device Support), then "
                   "look at Device security in Windows Security. The checker does not change BIOS settings."},
                  {"Устройство TPM 2.0 не найдено", kTpmExplanationRu,
                   "Включите TPM 2.0 в BIOS/UEFI (он может называться TPM, PTT, fTPM или Security Device Support), "
                   "затем проверьте раздел «Безопасность устройства» в Безопасности Windows. Checker параметры BIOS "
                   "не меняет."},
                  "TPM devices: " + devices};
}

Expected tpmOlder(const std::string& devices) {
  return Expected{"WARN",
                  {"A TPM is present, but not version 2.0", kTpmExplanationEn,
                   "This TPM is an older version. Check in BIOS/UEFI whether the built-in TPM 2.0 (Intel PTT / AMD "
                   "fTPM) can be chosen instead of the TPM 1.2 module. The checker does not change BIOS settings."},
                  {"TPM обнаружен, но не версии 2.0", kTpmExplanationRu,
                   "Этот TPM старой версии. Проверьте в BIOS/UEFI, можно ли выбрать встроенный TPM 2.0 (Intel PTT / "
                   "AMD fTPM) вместо модуля TPM 1.2. Checker параметры BIOS не меняет."},
                  "TPM devices: " + devices};
}

TEST(Tpm20Check, Outcomes) {
  const std::vector<Row> rows = {
      {"TPM 2.0", "ACPI\\MSFT0101\\1", "", tpmPresent("ACPI\\MSFT0101\\1")},
      {"ID letter case does not matter", "acpi\\msft0101\\2&daba3ff&0", "", tpmPresent("acpi\\msft0101\\2&daba3ff&0")},
      {"TPM 2.0 among other devices", "ACPI\\IFX0102\\1,ACPI\\MSFT0101\\1", "",
       tpmPresent("ACPI\\IFX0102\\1,ACPI\\MSFT0101\\1")},
      {"no device", "NONE", "", tpmNone("NONE")},
      {"a TPM 1.2", "ACPI\\PNP0C31\\1", "", tpmOlder("ACPI\\PNP0C31\\1")},
      {"an ID that only contains MSFT0101 further on is not one", "ROOT\\ACPI\\MSFT0101", "",
       tpmOlder("ROOT\\ACPI\\MSFT0101")},
      {"an answer that is no device list", "True", "", kCouldNotDetermine("TPM devices: True")},
      {"one entry of the list is no device", "ACPI\\MSFT0101\\1,garbage", "",
       kCouldNotDetermine("TPM devices: ACPI\\MSFT0101\\1,garbage")},
      {"an empty entry", "ACPI\\PNP0C31\\1,", "", kCouldNotDetermine("TPM devices: ACPI\\PNP0C31\\1,")},
      {"runner error", "Get-CimInstance : Access denied", "exit status 1",
       kCouldNotDetermine("Get-CimInstance : Access denied")},
      {"timeout", "", "timeout", kCouldNotDetermine("")},
  };
  test::runRows(rows, {simpc::kTpmDeviceScript, 6s}, checkTPM20);
}

// ---------------------------------------------------------------- checkDMAProtection

Expected dmaAvailable(const std::string& technical) {
  return Expected{"OK", {"DMA protection is available", "", ""}, {"Защита DMA доступна", "", ""}, technical};
}

Expected dmaMissing(const std::string& technical) {
  return Expected{
      "INFO",
      {"DMA protection is not available",
       "Windows does not report DMA protection, which needs IOMMU (Intel VT-d / AMD-Vi) in the firmware. Most players "
       "do not need it: FACEIT asks it of high-ranked players, and Riot Vanguard's strictest mode of everyone.",
       "If an anti-cheat asks for IOMMU or DMA protection, turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI. The checker "
       "does "
       "not change BIOS settings."},
      {"Защита DMA недоступна",
       "Windows не сообщает о защите DMA: для неё нужен IOMMU (Intel VT-d / AMD-Vi) в прошивке. Большинству игроков "
       "она не нужна: FACEIT требует её от игроков с высоким рейтингом, а Riot Vanguard в самом строгом режиме — от "
       "всех.",
       "Если античит требует IOMMU или защиту DMA, включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI. Checker параметры BIOS "
       "не меняет."},
      technical};
}

TEST(DmaProtectionCheck, Outcomes) {
  const std::vector<Row> rows = {
      {"3 among the properties", "Available=1,2,3,5,7;Running=0", "", dmaAvailable("Available=1,2,3,5,7;Running=0")},
      {"3 alone", "Available=3;Running=", "", dmaAvailable("Available=3;Running=")},
      {"no 3", "Available=1,2,4,5;Running=0", "", dmaMissing("Available=1,2,4,5;Running=0")},
      {"3 only among the running services", "Available=1,2;Running=3", "", dmaMissing("Available=1,2;Running=3")},
      {"13 is not 3", "Available=13,30;Running=0", "", dmaMissing("Available=13,30;Running=0")},
      {"empty list", "Available=;Running=", "", dmaMissing("Available=;Running=")},
      {"no list in the answer", "3", "", kCouldNotDetermine("3")},
      {"a key that only ends in Available", "NotAvailable=3;Running=0", "",
       kCouldNotDetermine("NotAvailable=3;Running=0")},
      {"Win32_DeviceGuard missing", "Get-CimInstance : Invalid class", "exit status 1",
       kCouldNotDetermine("Get-CimInstance : Invalid class")},
      {"timeout", "", "timeout", kCouldNotDetermine("")},
  };
  test::runRows(rows, {simpc::kDeviceGuardScript, 6s}, checkDMAProtection);
}

// ---------------------------------------------------------------- checkKernelStackProtection

Expected stackRunning(const std::string& technical) {
  return Expected{
      "INFO",
      {"Enabled and running",
       "Kernel-mode hardware-enforced stack protection is running. Some anti-cheat drivers cannot load while it is on: "
       "BattlEye reports \"Driver Load Error (1275)\".",
       "If a game with BattlEye fails with \"Driver Load Error (1275)\", update the game first; if that does not help, "
       "turn off Kernel-mode Hardware-enforced Stack Protection in Windows Security → Device security → Core isolation "
       "and restart the PC."},
      {"Включена и работает",
       "Аппаратная защита стека в режиме ядра работает. С ней не загружаются некоторые драйверы античитов: BattlEye "
       "сообщает «Driver Load Error (1275)».",
       "Если игра с BattlEye не запускается с ошибкой «Driver Load Error (1275)», сначала обновите игру; если не "
       "помогло, выключите «Аппаратная защита стека в режиме ядра» в Безопасности Windows → Безопасность устройства → "
       "Изоляция ядра и перезагрузите компьютер."},
      technical,
      false,
      true};
}

Expected stackOff(const std::string& technical) {
  return Expected{"OK", {"Not running", "", ""}, {"Не работает", "", ""}, technical};
}

TEST(KernelStackProtectionCheck, Outcomes) {
  const std::vector<Row> rows = {
      {"5 running", "Available=1,2,3;Running=1,2,5", "", stackRunning("Available=1,2,3;Running=1,2,5")},
      {"5 alone", "Available=;Running=5", "", stackRunning("Available=;Running=5")},
      {"audit mode",
       "Available=1,2;Running=2,6",
       "",
       {"OK", {"Audit mode only", "", ""}, {"Только режим аудита", "", ""}, "Available=1,2;Running=2,6"}},
      {"memory integrity only", "Available=1,2,3;Running=2", "", stackOff("Available=1,2,3;Running=2")},
      {"5 only among the available properties", "Available=5;Running=0", "", stackOff("Available=5;Running=0")},
      {"15 is not 5", "Available=;Running=15", "", stackOff("Available=;Running=15")},
      {"nothing running", "Available=1,2;Running=", "", stackOff("Available=1,2;Running=")},
      {"no list in the answer: not OK on no evidence", "Available=1,2", "", kCouldNotDetermine("Available=1,2")},
      {"garbage", "}{ ]] @@", "", kCouldNotDetermine("}{ ]] @@")},
      {"Win32_DeviceGuard missing", "Get-CimInstance : Invalid class", "exit status 1",
       kCouldNotDetermine("Get-CimInstance : Invalid class")},
      {"timeout", "", "timeout", kCouldNotDetermine("")},
  };
  test::runRows(rows, {simpc::kDeviceGuardScript, 6s}, checkKernelStackProtection);
}

}  // namespace
}  // namespace kv
