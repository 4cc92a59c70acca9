// The anti-cheat readiness verdicts: fact sets from the scan's results to the lines
// of the block in both languages, the record list, and the rules table itself.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "results/readiness.h"
#include "results/results.h"
#include "run/app.h"

namespace kv {
namespace {

// A machine where every requirement is met; each case changes what it needs.
Facts readyMachine() {
  // Fields this function does not set keep the defaults of Facts; vbsSupport is one of them, so a
  // case about hardware that cannot run VBS has to set it itself.
  Facts f;
  // Windows 11 matters here: the Riot Vanguard rule's two needs are marked windows11Only, so on
  // another release the ready machine would stop exercising them and the tests that drop one fact
  // at a time would expect the wrong verdict.
  f.windows = WindowsRelease::Windows11;
  f.windowsName = "Windows 11 Pro 23H2 · build 22631.4317";
  f.secureBoot = SecureBootState::On;
  // The TPM is described by two facts. This one says whether a TPM was found at all, tpm20 says
  // which version the device is, and either can hold a line back: tpm Absent blocks FACEIT even
  // while tpm20 stays Present. FoundByRegistry counts as good enough to be ready.
  f.tpm = TpmState::FoundByRegistry;
  f.tpm20 = Tpm20State::Present;
  f.testSigning = OnOff::Off;
  f.kernelDebugging = OnOff::Off;
  f.driverSignatureChecks = OnOff::On;
  // Available means the hardware can protect against DMA, which is what makes FACEIT's Kernel DMA
  // Protection need apply; the next field then meets it. With NotAvailable here the need would be
  // dropped instead of met.
  f.dmaProtection = Availability::Available;
  f.kernelDmaProtection = OnOff::On;
  // NotRunning is the state that meets the requirement, since BattlEye asks for kernel stack
  // protection to be off. Running would block that line, and Unknown would leave it undecided.
  f.kernelStackProtection = Running::NotRunning;
  f.vbs = ProtectionState::Running;
  f.memoryIntegrity = ProtectionState::Running;
  return f;
}

// The facts spread over the rows that read them, as a scan leaves them; the rows'
// texts say nothing, so a verdict can only come from the facts.
App appWith(std::string_view lang, const Facts& f) {
  // The language is stored before buildFindings runs, because the fact texts kept in the findings
  // come out in the App's language. A caller that wants another language builds a new App;
  // changing app.lang afterwards is done here just to reread the closing date line.
  App app;
  app.lang = std::string(lang);
  CheckResult version, secureBoot, tpm, boot;
  version.ID = "system.windows-version";
  version.facts.windows = f.windows;
  version.facts.windowsName = f.windowsName;
  secureBoot.ID = "security.secure-boot";
  secureBoot.facts.secureBoot = f.secureBoot;
  tpm.ID = "security.tpm";
  tpm.facts.tpm = f.tpm;
  boot.ID = "boot.integrity";
  // This row takes a copy of every fact, and the lines below then blank the four that the other
  // rows supply. That leaves one source for each of them, so a merge that ignored the version,
  // Secure Boot or TPM row would show up as a fact that could not be read.
  boot.facts = f;
  boot.facts.windows = WindowsRelease::Unknown;
  boot.facts.windowsName.clear();
  boot.facts.secureBoot = SecureBootState::Unknown;
  boot.facts.tpm = TpmState::Unknown;
  app.results = {version, secureBoot, tpm, boot};
  // The findings are derived from app.results, so this has to come after the rows are in place.
  // Tests that read findings.readiness and tests that print readinessLines both depend on this
  // step.
  app.findings = buildFindings(app);
  return app;
}

// One machine with the text expected for it. Each of the two lists holds the lines in the order of
// the rules table: FACEIT, Riot Vanguard, BattlEye, EasyAntiCheat. The game lines that follow them
// are checked by other tests.
struct Case {
  const char* name;
  Facts facts;
  std::vector<std::string> en;  // the four anti-cheat lines
  std::vector<std::string> ru;
};

// Starts from a fresh ready machine on each call, so changes never add up from one case to the
// next. The parameter is a plain function pointer, which a lambda converts to only if it captures
// nothing.
Facts with(void (*change)(Facts&)) {
  Facts f = readyMachine();
  change(f);
  return f;
}

// Compares whole printed lines, so wording, alignment, punctuation and the order of the facts are
// all fixed by this table. A change to a text in either language has to be made here too.
TEST(AntiCheatReadiness, LinesForFactSets) {
  // The EasyAntiCheat line carries its remark about the game even when everything is met, because
  // its needs apply per game. The text is shared by the cases that leave Secure Boot, the TPM and
  // the boot options alone.
  const std::string eacReadyEn = "  • EasyAntiCheat  ready (the game may add its own requirements)";
  const std::string eacReadyRu = "  • EasyAntiCheat  готов (игра может добавить свои требования)";
  const Case cases[] = {
      {"everything in order",
       readyMachine(),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"Secure Boot off and no TPM 2.0",
       with([](Facts& f) {
         // The same two facts give three outcomes. FACEIT and Vanguard need both, so they are not
         // ready; BattlEye needs neither, so it stays ready with the missing TPM as a mere warning
         // and no word of Secure Boot; EasyAntiCheat needs them only for some games, so it cannot
         // tell.
         f.secureBoot = SecureBootState::Off;
         f.tpm20 = Tpm20State::None;
       }),
       {"  • FACEIT         not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS, no TPM 2.0 → turn on TPM "
        "2.0 in BIOS/UEFI",
        "  • Riot Vanguard  not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS, no TPM 2.0 → turn on TPM "
        "2.0 in BIOS/UEFI",
        "  • BattlEye       ready, but no TPM 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off → turn on Secure Boot in UEFI/BIOS, "
        "no TPM 2.0 → turn on TPM 2.0 in BIOS/UEFI)"},
       {"  • FACEIT         не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS, нет TPM 2.0 → включите "
        "TPM 2.0 в BIOS/UEFI",
        "  • Riot Vanguard  не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS, нет TPM 2.0 → включите "
        "TPM 2.0 в BIOS/UEFI",
        "  • BattlEye       готов, но нет TPM 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен → включите Secure Boot в UEFI/BIOS, "
        "нет TPM 2.0 → включите TPM 2.0 в BIOS/UEFI)"}},
      {"legacy boot: Secure Boot cannot be on",
       with([](Facts& f) { f.secureBoot = SecureBootState::NotSupported; }),
       {"  • FACEIT         not ready: Secure Boot is not supported in Legacy/CSM boot mode → switch to UEFI boot from "
        "a GPT disk and turn on Secure Boot",
        "  • Riot Vanguard  not ready: Secure Boot is not supported in Legacy/CSM boot mode → switch to UEFI boot from "
        "a GPT disk and turn on Secure Boot",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is not supported in Legacy/CSM boot mode → "
        "switch to UEFI boot from a GPT disk and turn on Secure Boot)"},
       {"  • FACEIT         не готов: Secure Boot не поддерживается в режиме загрузки Legacy/CSM → переведите загрузку "
        "в режим UEFI с диска GPT и включите Secure Boot",
        "  • Riot Vanguard  не готов: Secure Boot не поддерживается в режиме загрузки Legacy/CSM → переведите загрузку "
        "в режим UEFI с диска GPT и включите Secure Boot",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot не поддерживается в режиме загрузки "
        "Legacy/CSM → переведите загрузку в режим UEFI с диска GPT и включите Secure Boot)"}},
      {"Vanguard asks nothing of Windows 10",
       with([](Facts& f) {
         // Vanguard's needs hold on Windows 11 only, so here Secure Boot being off is not
         // mentioned on its line, while the TPM 1.2 remains as a warning, just as on BattlEye's.
         // FACEIT has no such condition and is still blocked by both facts.
         f.windows = WindowsRelease::Windows10;
         f.secureBoot = SecureBootState::Off;
         f.tpm20 = Tpm20State::Version12Only;
       }),
       {"  • FACEIT         not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS, a TPM 1.2 instead of 2.0 "
        "→ choose the built-in TPM 2.0 in BIOS/UEFI where the board has one",
        "  • Riot Vanguard  ready, but a TPM 1.2 instead of 2.0",
        "  • BattlEye       ready, but a TPM 1.2 instead of 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off → turn on Secure Boot in UEFI/BIOS, a "
        "TPM 1.2 instead of 2.0 → choose the built-in TPM 2.0 in BIOS/UEFI where the board has one)"},
       {"  • FACEIT         не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS, TPM 1.2 вместо 2.0 → "
        "выберите в BIOS/UEFI встроенный TPM 2.0, если он есть",
        "  • Riot Vanguard  готов, но TPM 1.2 вместо 2.0", "  • BattlEye       готов, но TPM 1.2 вместо 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен → включите Secure Boot в UEFI/BIOS, "
        "TPM 1.2 вместо 2.0 → выберите в BIOS/UEFI встроенный TPM 2.0, если он есть)"}},
      {"Secure Boot unreadable, the game-dependent line says so",
       with([](Facts& f) { f.secureBoot = SecureBootState::Unknown; }),
       {"  • FACEIT         cannot tell: Secure Boot state could not be read",
        "  • Riot Vanguard  cannot tell: Secure Boot state could not be read", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot state could not be read)"},
       {"  • FACEIT         нельзя сказать: не удалось прочитать состояние Secure Boot",
        "  • Riot Vanguard  нельзя сказать: не удалось прочитать состояние Secure Boot", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (не удалось прочитать состояние Secure Boot)"}},
      {"a blocking fact wins over an unreadable one",
       with([](Facts& f) {
         // One known blocker is enough for a firm answer, so FACEIT and Vanguard say not ready and
         // leave the unread Secure Boot state out. The EasyAntiCheat line gives no firm answer
         // either way and therefore lists both facts.
         f.secureBoot = SecureBootState::Unknown;
         f.tpm20 = Tpm20State::None;
       }),
       {"  • FACEIT         not ready: no TPM 2.0 → turn on TPM 2.0 in BIOS/UEFI",
        "  • Riot Vanguard  not ready: no TPM 2.0 → turn on TPM 2.0 in BIOS/UEFI",
        "  • BattlEye       ready, but no TPM 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot state could not be read, no TPM 2.0 → turn "
        "on TPM 2.0 in BIOS/UEFI)"},
       {"  • FACEIT         не готов: нет TPM 2.0 → включите TPM 2.0 в BIOS/UEFI",
        "  • Riot Vanguard  не готов: нет TPM 2.0 → включите TPM 2.0 в BIOS/UEFI",
        "  • BattlEye       готов, но нет TPM 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (не удалось прочитать состояние Secure Boot, нет TPM 2.0 → "
        "включите TPM 2.0 в BIOS/UEFI)"}},
      {"TPM 2.0 unknown",
       with([](Facts& f) { f.tpm20 = Tpm20State::Unknown; }),
       {"  • FACEIT         cannot tell: TPM 2.0 could not be determined",
        "  • Riot Vanguard  cannot tell: TPM 2.0 could not be determined", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (TPM 2.0 could not be determined)"},
       {"  • FACEIT         нельзя сказать: не удалось определить TPM 2.0",
        "  • Riot Vanguard  нельзя сказать: не удалось определить TPM 2.0", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (не удалось определить TPM 2.0)"}},
      {"TPM 2.0 device listed, but Get-Tpm sees no TPM",
       with([](Facts& f) { f.tpm = TpmState::Absent; }),
       {"  • FACEIT         not ready: Get-Tpm finds no TPM → turn on TPM 2.0 in BIOS/UEFI",
        "  • Riot Vanguard  not ready: Get-Tpm finds no TPM → turn on TPM 2.0 in BIOS/UEFI", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Get-Tpm finds no TPM → turn on TPM 2.0 in BIOS/UEFI)"},
       {"  • FACEIT         не готов: Get-Tpm не находит TPM → включите TPM 2.0 в BIOS/UEFI",
        "  • Riot Vanguard  не готов: Get-Tpm не находит TPM → включите TPM 2.0 в BIOS/UEFI",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Get-Tpm не находит TPM → включите TPM 2.0 в BIOS/UEFI)"}},
      {"TPM 2.0 device listed, Get-Tpm says not ready",
       with([](Facts& f) { f.tpm = TpmState::NotReady; }),
       {"  • FACEIT         cannot tell: Get-Tpm reports the TPM not ready",
        "  • Riot Vanguard  cannot tell: Get-Tpm reports the TPM not ready", "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Get-Tpm reports the TPM not ready)"},
       {"  • FACEIT         нельзя сказать: Get-Tpm сообщает, что TPM не готов",
        "  • Riot Vanguard  нельзя сказать: Get-Tpm сообщает, что TPM не готов", "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Get-Tpm сообщает, что TPM не готов)"}},
      {"a TPM 2.0 device that does not work",
       with([](Facts& f) { f.tpm20 = Tpm20State::NotWorking; }),
       {"  • FACEIT         not ready: the TPM 2.0 device is not working → look at the TPM in tpm.msc and Device "
        "Manager",
        "  • Riot Vanguard  not ready: the TPM 2.0 device is not working → look at the TPM in tpm.msc and Device "
        "Manager",
        "  • BattlEye       ready, but the TPM 2.0 device is not working",
        "  • EasyAntiCheat  cannot tell: depends on the game (the TPM 2.0 device is not working → look at the TPM in "
        "tpm.msc and Device Manager)"},
       {"  • FACEIT         не готов: устройство TPM 2.0 не работает → проверьте TPM в tpm.msc и в диспетчере "
        "устройств",
        "  • Riot Vanguard  не готов: устройство TPM 2.0 не работает → проверьте TPM в tpm.msc и в диспетчере "
        "устройств",
        "  • BattlEye       готов, но устройство TPM 2.0 не работает",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (устройство TPM 2.0 не работает → проверьте TPM в tpm.msc "
        "и в диспетчере устройств)"}},
      {"Windows version unknown and no TPM 2.0: Vanguard cannot tell",
       with([](Facts& f) {
         // With the release unread it is unknown whether Vanguard's unmet TPM need applies, so the
         // version is the reason given, not the TPM. The next case is the counterpart: when both
         // needs are met the release makes no difference, and the line is ready.
         f.windows = WindowsRelease::Unknown;
         f.tpm20 = Tpm20State::None;
       }),
       {"  • FACEIT         not ready: no TPM 2.0 → turn on TPM 2.0 in BIOS/UEFI",
        "  • Riot Vanguard  cannot tell: Windows version could not be read", "  • BattlEye       ready, but no TPM 2.0",
        "  • EasyAntiCheat  cannot tell: depends on the game (no TPM 2.0 → turn on TPM 2.0 in BIOS/UEFI)"},
       {"  • FACEIT         не готов: нет TPM 2.0 → включите TPM 2.0 в BIOS/UEFI",
        "  • Riot Vanguard  нельзя сказать: не удалось определить версию Windows",
        "  • BattlEye       готов, но нет TPM 2.0",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (нет TPM 2.0 → включите TPM 2.0 в BIOS/UEFI)"}},
      {"Windows version unknown but Vanguard's facts met",
       with([](Facts& f) { f.windows = WindowsRelease::Unknown; }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"test signing on: BattlEye refuses it, the others carry the warning",
       with([](Facts& f) { f.testSigning = OnOff::On; }),
       {"  • FACEIT         ready, but test-signing mode is on",
        "  • Riot Vanguard  ready, but test-signing mode is on",
        "  • BattlEye       not ready: test-signing mode is on → turn test-signing mode off and restart the PC",
        "  • EasyAntiCheat  ready, but test-signing mode is on (the game may add its own requirements)"},
       {"  • FACEIT         готов, но включён тестовый режим подписи",
        "  • Riot Vanguard  готов, но включён тестовый режим подписи",
        "  • BattlEye       не готов: включён тестовый режим подписи → выключите тестовый режим подписи и "
        "перезагрузите компьютер",
        "  • EasyAntiCheat  готов, но включён тестовый режим подписи (игра может добавить свои требования)"}},
      {"kernel debugging and driver signature checks off are warnings for everyone",
       with([](Facts& f) {
         // No rule has a need on these two facts, so they cannot change a verdict; they are
         // appended as warnings to each of the four lines, kernel debugging first.
         f.kernelDebugging = OnOff::On;
         f.driverSignatureChecks = OnOff::Off;
       }),
       {"  • FACEIT         ready, but kernel debugging is on, driver signature checks are off",
        "  • Riot Vanguard  ready, but kernel debugging is on, driver signature checks are off",
        "  • BattlEye       ready, but kernel debugging is on, driver signature checks are off",
        "  • EasyAntiCheat  ready, but kernel debugging is on, driver signature checks are off (the game may add its "
        "own requirements)"},
       {"  • FACEIT         готов, но включена отладка ядра, проверка подписи драйверов выключена",
        "  • Riot Vanguard  готов, но включена отладка ядра, проверка подписи драйверов выключена",
        "  • BattlEye       готов, но включена отладка ядра, проверка подписи драйверов выключена",
        "  • EasyAntiCheat  готов, но включена отладка ядра, проверка подписи драйверов выключена (игра может "
        "добавить свои требования)"}},
      {"boot options unreadable",
       with([](Facts& f) {
         // BattlEye needs test signing off, so for it the unread options decide the verdict, and
         // the three unknown facts are reported as one reason. The other lines stay plainly ready:
         // a warning is given for a state that was read as bad, not for one that was not read.
         f.testSigning = OnOff::Unknown;
         f.kernelDebugging = OnOff::Unknown;
         f.driverSignatureChecks = OnOff::Unknown;
       }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready",
        "  • BattlEye       cannot tell: boot options could not be read", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       нельзя сказать: не удалось прочитать параметры загрузки", eacReadyRu}},
      {"stack protection running, and test signing",
       with([](Facts& f) {
         // Both of BattlEye's needs are unmet at once, and the line lists them in the order of the
         // rule, each followed by its own advice. For the others test signing is a warning, and
         // the stack protection is not mentioned.
         f.kernelStackProtection = Running::Running;
         f.testSigning = OnOff::On;
       }),
       {"  • FACEIT         ready, but test-signing mode is on",
        "  • Riot Vanguard  ready, but test-signing mode is on",
        "  • BattlEye       not ready: test-signing mode is on → turn test-signing mode off and restart the PC, "
        "kernel-mode hardware-enforced stack protection is on → turn off Kernel-mode Hardware-enforced Stack "
        "Protection in Core isolation",
        "  • EasyAntiCheat  ready, but test-signing mode is on (the game may add its own requirements)"},
       {"  • FACEIT         готов, но включён тестовый режим подписи",
        "  • Riot Vanguard  готов, но включён тестовый режим подписи",
        "  • BattlEye       не готов: включён тестовый режим подписи → выключите тестовый режим подписи и "
        "перезагрузите компьютер, включена аппаратная защита стека ядра → выключите «Аппаратная защита стека в режиме "
        "ядра» в разделе «Изоляция ядра»",
        "  • EasyAntiCheat  готов, но включён тестовый режим подписи (игра может добавить свои требования)"}},
      {"stack protection unreadable",
       with([](Facts& f) { f.kernelStackProtection = Running::Unknown; }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready",
        "  • BattlEye       cannot tell: kernel stack protection state could not be read", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов",
        "  • BattlEye       нельзя сказать: не удалось прочитать состояние защиты стека ядра", eacReadyRu}},
      {"Memory Integrity off: Vanguard's line says what VAN: RESTRICTION: 5 asks, whatever its verdict",
       with([](Facts& f) {
         // Memory Integrity is not a need in any rule. It adds a hint after a semicolon to
         // Vanguard's line, and Secure Boot is switched off as well to show that the hint follows
         // a not ready verdict just as it follows a ready one in the next case.
         f.memoryIntegrity = ProtectionState::Off;
         f.secureBoot = SecureBootState::Off;
       }),
       {"  • FACEIT         not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS",
        "  • Riot Vanguard  not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS; on VAN: RESTRICTION: 5, "
        "turn on Memory Integrity",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off → turn on Secure Boot in UEFI/BIOS)"},
       {"  • FACEIT         не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS",
        "  • Riot Vanguard  не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS; при VAN: RESTRICTION: 5 "
        "включите Memory Integrity",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен → включите Secure Boot в "
        "UEFI/BIOS)"}},
      {"Memory Integrity off on a ready PC",
       with([](Facts& f) { f.memoryIntegrity = ProtectionState::Off; }),
       {"  • FACEIT         ready", "  • Riot Vanguard  ready; on VAN: RESTRICTION: 5, turn on Memory Integrity",
        "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         готов", "  • Riot Vanguard  готов; при VAN: RESTRICTION: 5 включите Memory Integrity",
        "  • BattlEye       готов", eacReadyRu}},
      {"FACEIT: DMA protection available but off, VBS off: for players with compatible hardware",
       with([](Facts& f) {
         // Both facts belong to needs marked CompatibleHardware. Read as off, they do not make
         // FACEIT not ready; they turn the verdict into cannot tell, with the facts and their
         // advice in brackets after the words on whom they concern.
         f.kernelDmaProtection = OnOff::Off;
         f.vbs = ProtectionState::Off;
       }),
       {"  • FACEIT         cannot tell: for players with compatible hardware (Kernel DMA Protection is off → turn on "
        "IOMMU / VT-d / AMD-Vi in BIOS/UEFI, VBS is not running → turn on Memory Integrity in Core isolation and "
        "restart the PC)",
        "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (Kernel DMA Protection выключена → "
        "включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI, VBS не работает → включите Memory Integrity в разделе «Изоляция "
        "ядра» и перезагрузите компьютер)",
        "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"FACEIT: hardware that cannot protect is not asked for protection; VBS configured but not running",
       with([](Facts& f) {
         // DMA protection that the hardware does not offer removes that need, so only VBS is left
         // in the brackets although Kernel DMA Protection is off as well. Configured counts the
         // same as Off for VBS: what is asked is that it runs.
         f.dmaProtection = Availability::NotAvailable;
         f.kernelDmaProtection = OnOff::Off;
         f.vbs = ProtectionState::Configured;
       }),
       {"  • FACEIT         cannot tell: for players with compatible hardware (VBS is not running → turn on Memory "
        "Integrity in Core isolation and restart the PC)",
        "  • Riot Vanguard  ready", "  • BattlEye       ready", eacReadyEn},
       {"  • FACEIT         нельзя сказать: для игроков с совместимым оборудованием (VBS не работает → включите Memory "
        "Integrity в разделе «Изоляция ядра» и перезагрузите компьютер)",
        "  • Riot Vanguard  готов", "  • BattlEye       готов", eacReadyRu}},
      {"FACEIT: a hard rule unmet hides what depends on the hardware",
       with([](Facts& f) {
         // Secure Boot is a need for everyone, so FACEIT is not ready whatever the hardware is.
         // The bracketed part about compatible hardware is then left out completely, both for the
         // unread DMA state and for VBS being off.
         f.secureBoot = SecureBootState::Off;
         f.kernelDmaProtection = OnOff::Unknown;
         f.vbs = ProtectionState::Off;
       }),
       {"  • FACEIT         not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS",
        "  • Riot Vanguard  not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS",
        "  • BattlEye       ready",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot is off → turn on Secure Boot in UEFI/BIOS)"},
       {"  • FACEIT         не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS",
        "  • Riot Vanguard  не готов: Secure Boot выключен → включите Secure Boot в UEFI/BIOS",
        "  • BattlEye       готов",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (Secure Boot выключен → включите Secure Boot в "
        "UEFI/BIOS)"}},
      {"nothing read at all",
       Facts{},
       {"  • FACEIT         cannot tell: Secure Boot state could not be read, TPM 2.0 could not be determined; for "
        "players with compatible hardware (Kernel DMA Protection state could not be read, VBS state could not be "
        "read)",
        "  • Riot Vanguard  cannot tell: Windows version could not be read",
        "  • BattlEye       cannot tell: boot options could not be read, kernel stack protection state could not be "
        "read",
        "  • EasyAntiCheat  cannot tell: depends on the game (Secure Boot state could not be read, TPM 2.0 could not "
        "be "
        "determined)"},
       {"  • FACEIT         нельзя сказать: не удалось прочитать состояние Secure Boot, не удалось определить TPM "
        "2.0; для игроков с совместимым оборудованием (не удалось прочитать состояние Kernel DMA Protection, не "
        "удалось прочитать состояние VBS)",
        "  • Riot Vanguard  нельзя сказать: не удалось определить версию Windows",
        "  • BattlEye       нельзя сказать: не удалось прочитать параметры загрузки, не удалось прочитать состояние "
        "защиты стека ядра",
        "  • EasyAntiCheat  нельзя сказать: зависит от игры (не удалось прочитать состояние Secure Boot, не удалось "
        "определить TPM 2.0)"}},
  };
  // The last case passes empty Facts, where everything is unread. Vanguard then names just the
  // Windows version, while FACEIT names its two needs for everyone and, after a semicolon, the two
  // that depend on the hardware.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pairs hold copies of the expected lists, and the braced list lives until the loop ends,
    // so binding lang and want by reference is sound.
    for (const auto& [lang, want] : {std::pair{"en", c.en}, std::pair{"ru", c.ru}}) {
      std::vector<std::string> lines = readinessLines(appWith(lang, c.facts));
      // There is one line per rule plus the closing date line. With seven rules that makes eight,
      // of which the resize keeps the first four. The size has to be checked before the resize,
      // which would otherwise pad a list that is too short. A failed ASSERT leaves the test, so
      // later cases are not run.
      ASSERT_EQ(lines.size(), readinessRules.size() + 1) << lang;
      lines.resize(want.size());  // the anti-cheats' lines; the games' and the date line below
      EXPECT_EQ(lines, want) << lang;
    }
  }
}

TEST(AntiCheatReadiness, NeverReadyOnAMissingFact) {
  // Each required fact in turn unknown on an otherwise ready machine: every
  // anti-cheat with a rule on it cannot tell, naming that one fact; the others stay
  // ready.
  struct Drop {
    // The fact as the rules table names it, which must correspond to the field that change clears.
    // If the two did not match, the wrong set of lines would be expected to become undecided.
    ReadinessFact fact;
    void (*change)(Facts&);
  };
  // IommuOn has no entry because it is not read from one field: either the firmware's list or the
  // kernel's protection can show it. With kernelDmaProtection unknown the list still says
  // Available, so Fortnite stays ready and only FACEIT is undecided.
  const Drop drops[] = {
      {ReadinessFact::SecureBootOn, [](Facts& f) { f.secureBoot = SecureBootState::Unknown; }},
      {ReadinessFact::Tpm20Present, [](Facts& f) { f.tpm20 = Tpm20State::Unknown; }},
      {ReadinessFact::TestSigningOff, [](Facts& f) { f.testSigning = OnOff::Unknown; }},
      {ReadinessFact::KernelStackProtectionOff, [](Facts& f) { f.kernelStackProtection = Running::Unknown; }},
      {ReadinessFact::KernelDmaProtectionOn, [](Facts& f) { f.kernelDmaProtection = OnOff::Unknown; }},
      {ReadinessFact::VbsRunning, [](Facts& f) { f.vbs = ProtectionState::Unknown; }},
  };
  for (const Drop& drop : drops) {
    // The loop walks a member of a temporary App, and binding to that member keeps the whole App
    // alive until the loop ends. The Facts from with() are gone by then, which is fine because the
    // rows hold their own copies.
    for (const ReadinessVerdict& v : appWith("en", with(drop.change)).findings.readiness) {
      // Whether a line should be affected is looked up in the rules table itself, by name and
      // fact. For SecureBootOn that gives each line but BattlEye; for VbsRunning it gives FACEIT
      // alone. The windows11Only mark is not consulted, which is right because the machine runs
      // Windows 11.
      bool needs = false;
      for (const ReadinessRule& rule : readinessRules) {
        for (const Requirement& need : rule.needs) needs = needs || (rule.name == v.name && need.fact == drop.fact);
      }
      SCOPED_TRACE(v.name);
      if (needs) {
        EXPECT_EQ(v.verdict, Verdict::CannotTell);
        // An unread fact is recorded in one of two places: directly on the verdict when the need
        // is for everyone, or under depends when it concerns some games or players. An unknown
        // Secure Boot is in facts for FACEIT but in depends for EasyAntiCheat, and the sum must be
        // one in both.
        std::size_t named = v.facts.size();
        for (const ReadinessVerdict::Depends& d : v.depends) named += d.facts.size();
        EXPECT_EQ(named, 1u);
      } else {
        // A line without a need on the fact must not even hint at it, so both the verdict and the
        // list of warnings are checked.
        EXPECT_EQ(v.verdict, Verdict::Ready);
        EXPECT_TRUE(v.caveats.empty());
      }
    }
  }
}

// Separates what is translated from what is not: the names and verdict values have to be the same
// in both languages, while the fact texts follow the App's language. Secure Boot off and an unread
// stack protection together produce a firm and an undecided verdict.
TEST(AntiCheatReadiness, RecordsKeepVerdictWordsInEveryLanguage) {
  Facts f = readyMachine();
  f.secureBoot = SecureBootState::Off;
  f.kernelStackProtection = Running::Unknown;
  for (std::string_view lang : {"en", "ru"}) {
    const std::vector<ReadinessVerdict> v = appWith(lang, f).findings.readiness;
    // The checks below use fixed positions 0 to 3, so they rely on the anti-cheats leading the
    // table in this order. The size is asserted first so that the indexing stays within the list.
    ASSERT_EQ(v.size(), readinessRules.size());
    EXPECT_EQ(v[0].name, "FACEIT");
    EXPECT_EQ(v[0].verdict, Verdict::NotReady);
    EXPECT_EQ(factTexts(v[0].facts),
              std::vector<std::string>{lang == "en" ? "Secure Boot is off" : "Secure Boot выключен"});
    EXPECT_EQ(v[1].name, "Riot Vanguard");
    EXPECT_EQ(v[1].verdict, Verdict::NotReady);
    EXPECT_EQ(v[2].name, "BattlEye");
    EXPECT_EQ(v[2].verdict, Verdict::CannotTell);
    EXPECT_EQ(v[3].name, "EasyAntiCheat");
    EXPECT_EQ(v[3].verdict, Verdict::CannotTell);
    // scopes says whom a line's restricted needs concern, whatever the verdict. FACEIT is not
    // ready here because of Secure Boot and still lists CompatibleHardware, and it does so once
    // although two of its needs carry that mark.
    EXPECT_EQ(v[3].scopes, std::vector<AppliesTo>{AppliesTo::Game});
    EXPECT_EQ(v[0].scopes, std::vector<AppliesTo>{AppliesTo::CompatibleHardware});
  }
  // The function takes no language, so these words are the same in each report. They are fixed
  // here because records use them as values.
  EXPECT_EQ(verdictWord(Verdict::Ready), "ready");
  EXPECT_EQ(verdictWord(Verdict::NotReady), "not ready");
  EXPECT_EQ(verdictWord(Verdict::CannotTell), "cannot tell");
}

// Accepts a text of the form YYYY-MM-DD with a month from 1 to 12 and a day from 1 to 31. The day
// is not compared with the length of the month. The length is tested first, so that the fixed
// positions read afterwards exist.
bool isDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    // The cast is needed because isdigit has undefined behaviour for a negative value, which a
    // plain char can hold for bytes outside ASCII.
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  // The digits were checked just above, so subtracting '0' gives 0 to 9. For 2026-12-16 the month
  // is 1 * 10 + 2 = 12 and the day is 1 * 10 + 6 = 16.
  const int month = (s[5] - '0') * 10 + (s[6] - '0');
  const int day = (s[8] - '0') * 10 + (s[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Checks the table as data, without a machine: unique names, at least one need per rule, and for
// each need a source with an address, a quote and a date. A new rule that leaves one of these out
// fails here.
TEST(AntiCheatReadiness, EveryRuleNamesItsSourceAndDate) {
  std::set<std::string_view> names;
  std::string_view latest;
  for (const ReadinessRule& rule : readinessRules) {
    SCOPED_TRACE(std::string(rule.name));
    // insert reports in second whether the name was new. Uniqueness matters because other tests
    // find a rule or a wanted verdict by its name.
    EXPECT_TRUE(names.insert(rule.name).second) << "a name used twice";
    EXPECT_FALSE(rule.needs.empty());
    for (const Requirement& need : rule.needs) {
      const RuleSource& source = need.source;
      EXPECT_GE(source.address.size(), 10u);
      // A page is named by its URL; otherwise the source is the vendor's own error,
      // and the quote is its text. A report is always a page.
      EXPECT_TRUE(source.address.starts_with("https://") ||
                  (source.kind == SourceKind::Vendor && source.address.find("error") != std::string_view::npos))
          << source.address;
      EXPECT_GE(source.quote.size(), 10u);
      EXPECT_TRUE(isDate(source.checked)) << source.checked;
      // Dates of this form sort as text in the order of time, so a plain comparison finds the
      // newest one: 2026-12-16 is greater than 2026-06-14 at the first differing digit. The empty
      // starting value is less than any date.
      if (source.checked > latest) latest = source.checked;
      // Everything a game asks rests on reports; every anti-cheat's rule on its own word.
      EXPECT_EQ(source.kind == SourceKind::Reported, rule.kind == LineKind::Game);
      // A source that speaks of compatible hardware does not ask the same of everybody. If such a
      // need were marked Everyone, a PC that merely lacks the feature would be called not ready
      // instead of undecided.
      if (need.appliesTo == AppliesTo::Everyone) {
        EXPECT_EQ(source.quote.find("compatible hardware"), std::string_view::npos) << source.quote;
      }
    }
  }
  // The date shown to the user has to be the newest one in the table, so when a rule is checked
  // again it is enough to change the date in that rule's source.
  EXPECT_EQ(readinessRulesDate(), latest);
}

// What each line asks, by name: the facts, whom they apply to, Windows 11 only.
TEST(AntiCheatReadiness, EachLineAsksWhatItsSourceSays) {
  using F = ReadinessFact;
  using A = AppliesTo;
  // A requirement without its source, since this test is about what is asked and not about who
  // said it. The defaulted comparison covers all three fields and is what lets two lists of needs
  // be compared as a whole.
  struct Need {
    F fact;
    A appliesTo;
    bool windows11Only;
    bool operator==(const Need&) const = default;
  };
  struct Line {
    std::string_view name;
    LineKind kind;
    std::vector<Need> needs;
  };
  // A second, independent copy of the rules, in the same order as the table. Adding, removing or
  // reordering a rule or one of its needs has to be repeated here, which makes such a change
  // deliberate. Only the two needs of Riot Vanguard are limited to Windows 11.
  const Line lines[] = {
      {"FACEIT",
       LineKind::AntiCheat,
       {{F::SecureBootOn, A::Everyone, false},
        {F::Tpm20Present, A::Everyone, false},
        {F::KernelDmaProtectionOn, A::CompatibleHardware, false},
        {F::VbsRunning, A::CompatibleHardware, false}}},
      {"Riot Vanguard",
       LineKind::AntiCheat,
       {{F::SecureBootOn, A::Everyone, true}, {F::Tpm20Present, A::Everyone, true}}},
      {"BattlEye",
       LineKind::AntiCheat,
       {{F::TestSigningOff, A::Everyone, false}, {F::KernelStackProtectionOff, A::Everyone, false}}},
      {"EasyAntiCheat", LineKind::AntiCheat, {{F::SecureBootOn, A::Game, false}, {F::Tpm20Present, A::Game, false}}},
      {"Call of Duty", LineKind::Game, {{F::SecureBootOn, A::Everyone, false}, {F::Tpm20Present, A::Everyone, false}}},
      {"Battlefield 6", LineKind::Game, {{F::SecureBootOn, A::Everyone, false}}},
      {"Fortnite",
       LineKind::Game,
       {{F::SecureBootOn, A::Tournaments, false},
        {F::Tpm20Present, A::Tournaments, false},
        {F::IommuOn, A::Tournaments, false}}},
  };
  // Both tables are read with the same index below, so a difference in length has to end the test
  // before the loop reaches past the shorter one.
  ASSERT_EQ(readinessRules.size(), std::size(lines));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const ReadinessRule& rule = readinessRules[i];
    SCOPED_TRACE(std::string(lines[i].name));
    EXPECT_EQ(rule.name, lines[i].name);
    EXPECT_EQ(rule.kind, lines[i].kind);
    std::vector<Need> needs;
    // The fields are given in the order of Need: fact, appliesTo, windows11Only. The comparison
    // that follows goes by position, so the needs must also stand in the same order as in the
    // rule, which is the order in which a line names them.
    for (const Requirement& need : rule.needs) needs.push_back({need.fact, need.appliesTo, need.windows11Only});
    EXPECT_EQ(needs, lines[i].needs);
  }
}

// The verdict and the facts named for each line, by name, on machines that differ
// from the ready one; a line not named is ready with nothing named.
TEST(AntiCheatReadiness, VerdictsByName) {
  // The expected outcome for one line. The facts are the bare texts, without the advice or list
  // numbers that the printed line adds, so this test does not depend on how a line is laid out.
  struct Want {
    std::string_view name;
    Verdict verdict;
    std::vector<std::string> facts;  // blocking or unread, then those of some players or games only
  };
  struct Case {
    const char* what;
    void (*change)(Facts&);
    // Holds the lines that differ from ready with nothing named. An empty list therefore does not
    // skip the case; it demands that each line is ready.
    std::vector<Want> lines;
  };
  const std::vector<std::string> sbOff = {"Secure Boot is off"};
  const std::vector<std::string> noTpm = {"Get-Tpm finds no TPM"};
  const Case cases[] = {
      {"every requirement met", [](Facts&) {}, {}},
      {"Secure Boot off",
       [](Facts& f) { f.secureBoot = SecureBootState::Off; },
       {{"FACEIT", Verdict::NotReady, sbOff},
        {"Riot Vanguard", Verdict::NotReady, sbOff},
        {"EasyAntiCheat", Verdict::CannotTell, sbOff},
        {"Call of Duty", Verdict::NotReady, sbOff},
        {"Battlefield 6", Verdict::NotReady, sbOff},
        {"Fortnite", Verdict::NotReady, sbOff}}},
      // The merged facts take Get-Tpm's word for the device list that failed: none.
      {"Get-Tpm finds no TPM while the device list could not be read",
       [](Facts& f) {
         // Compare the case with tpm Absent and tpm20 Present, where the text is that Get-Tpm
         // finds no TPM. Here the device list is unknown, so the same answer fills it in and the
         // lines say no TPM 2.0. Battlefield 6 is not listed because its rule has no need on the
         // TPM.
         f.tpm = TpmState::Absent;
         f.tpm20 = Tpm20State::Unknown;
       },
       {{"FACEIT", Verdict::NotReady, {"no TPM 2.0"}},
        {"Riot Vanguard", Verdict::NotReady, {"no TPM 2.0"}},
        {"BattlEye", Verdict::Ready, {}},
        {"EasyAntiCheat", Verdict::CannotTell, {"no TPM 2.0"}},
        {"Call of Duty", Verdict::NotReady, {"no TPM 2.0"}},
        {"Fortnite", Verdict::NotReady, {"no TPM 2.0"}}}},
      {"no IOMMU: the firmware lists no DMA protection, the kernel's is off",
       [](Facts& f) {
         // Missing DMA protection excuses FACEIT, whose need is for compatible hardware, but not
         // Fortnite, whose IOMMU need is for tournaments and has no such exception. FACEIT is
         // therefore expected to be ready while Kernel DMA Protection is off.
         f.dmaProtection = Availability::NotAvailable;
         f.kernelDmaProtection = OnOff::Off;
       },
       {{"Fortnite", Verdict::NotReady, {"IOMMU is not on"}}}},
      {"IOMMU on as the kernel's protection shows, the firmware list unread",
       [](Facts& f) { f.dmaProtection = Availability::Unknown; },
       {}},
      {"neither DMA fact read",
       [](Facts& f) {
         // IOMMU is undecided only when both sources are unread; the case before shows that the
         // kernel's protection alone is enough to prove it on. FACEIT and Fortnite each name the
         // fact in their own terms.
         f.dmaProtection = Availability::Unknown;
         f.kernelDmaProtection = OnOff::Unknown;
       },
       {{"FACEIT", Verdict::CannotTell, {"Kernel DMA Protection state could not be read"}},
        {"Fortnite", Verdict::CannotTell, {"IOMMU state could not be read"}}}},
      {"VBS off on hardware that can run it",
       [](Facts& f) {
         f.vbs = ProtectionState::Off;
         f.vbsSupport = Availability::Available;
       },
       {{"FACEIT", Verdict::CannotTell, {"VBS is not running"}}}},
      {"VBS off on hardware without virtualization support or SLAT",
       [](Facts& f) {
         // Same VBS state as in the case above, and only vbsSupport differs. Hardware that cannot
         // run VBS is not asked for it, so FACEIT goes from undecided to ready.
         f.vbs = ProtectionState::Off;
         f.vbsSupport = Availability::NotAvailable;
       },
       {}},
      {"Windows 10 with Secure Boot off: Vanguard asks nothing, the games do",
       [](Facts& f) {
         // The Windows 11 condition belongs to the needs of Vanguard and not to Secure Boot as a
         // fact, so the release frees that one line and leaves the others as they were.
         f.windows = WindowsRelease::Windows10;
         f.secureBoot = SecureBootState::Off;
       },
       {{"FACEIT", Verdict::NotReady, sbOff},
        {"EasyAntiCheat", Verdict::CannotTell, sbOff},
        {"Call of Duty", Verdict::NotReady, sbOff},
        {"Battlefield 6", Verdict::NotReady, sbOff},
        {"Fortnite", Verdict::NotReady, sbOff}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const App app = appWith("en", with(c.change));
    ASSERT_EQ(app.findings.readiness.size(), readinessRules.size());
    for (const ReadinessVerdict& v : app.findings.readiness) {
      SCOPED_TRACE(v.name);
      // Starts from the outcome for a line that the case does not mention and replaces it when the
      // name is found. The names in the cases must be spelled as in the rules table, or the entry
      // is not applied.
      Want want{v.name, Verdict::Ready, {}};
      for (const Want& w : c.lines) {
        if (w.name == v.name) want = w;
      }
      EXPECT_EQ(v.verdict, want.verdict);
      // Gathers the facts for everyone first and then those that concern some players or games,
      // which is the order Want expects. Warnings are not collected, so BattlEye counts as naming
      // nothing even when its printed line would mention the missing TPM.
      std::vector<std::string> named = factTexts(v.facts);
      for (const ReadinessVerdict::Depends& d : v.depends) {
        for (const std::string& text : factTexts(d.facts)) named.push_back(text);
      }
      EXPECT_EQ(named, want.facts);
    }
  }
}

// How a game line shows that it rests on reports, and whom it concerns, in both
// languages; the anti-cheats' lines never say "reported".
TEST(AntiCheatReadiness, GameLinesSayTheyAreReported) {
  // The second machine differs in Secure Boot alone, a need that all three games share, so it
  // shows where the closing remark goes when a reason and its advice stand before it.
  Facts off = readyMachine();
  off.secureBoot = SecureBootState::Off;
  const struct {
    const char* lang;
    Facts facts;
    std::vector<std::string> games;
  } cases[] = {
      {"en",
       readyMachine(),
       {"  • Call of Duty   ready (reported requirement)", "  • Battlefield 6  ready (reported requirement)",
        "  • Fortnite       ready (only tournaments; reported requirement)"}},
      {"ru",
       readyMachine(),
       {"  • Call of Duty   готов (требование по данным прессы)",
        "  • Battlefield 6  готов (требование по данным прессы)",
        "  • Fortnite       готов (только турниры; требование по данным прессы)"}},
      {"en",
       off,
       {"  • Call of Duty   not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS (reported requirement)",
        "  • Battlefield 6  not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS (reported requirement)",
        "  • Fortnite       not ready: Secure Boot is off → turn on Secure Boot in UEFI/BIOS (only tournaments; "
        "reported requirement)"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = readinessLines(appWith(c.lang, c.facts));
    // Guards both the index in the loop and the step back from the end further down, which would
    // be invalid on a list that is too short.
    ASSERT_EQ(lines.size(), readinessRules.size() + 1);
    for (std::size_t i = 0; i < readinessRules.size(); ++i) {
      // Game lines are skipped because they are meant to carry the remark. The anti-cheat lines
      // are searched for the English and the Russian wording in both languages, so a remark in the
      // wrong language is caught too.
      if (readinessRules[i].kind != LineKind::AntiCheat) continue;
      EXPECT_EQ(lines[i].find("reported"), std::string::npos) << lines[i];
      EXPECT_EQ(lines[i].find("прессы"), std::string::npos) << lines[i];
    }
    // Takes the three lines before the closing date line. Of eight lines these are numbers 4 to 6
    // counted from zero, so the games have to stay at the end of the rules table.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end() - 1), c.games) << c.lang;
  }
}

// The limit is 180 days: a rule is out of date from day 181 on. From 2026-12-16 to 2027-06-14
// there are 15 days left in December, then 31, 28, 31, 30, 31 and 14, which makes 180. Input that
// is no date, or a day before the check, never counts as stale.
TEST(AntiCheatReadiness, RulesAgeAfterHalfAYear) {
  struct Case {
    const char* checked;
    LocalTime today;
    bool stale;
  };
  const Case cases[] = {
      {"2026-12-16", {2026, 12, 16}, false}, {"2026-12-16", {2027, 6, 14}, false},  // 180 days on
      {"2026-12-16", {2027, 6, 15}, true},                                          // 181
      {"2024-02-29", {2024, 8, 27}, false},                                         // across a leap day: 180
      {"2024-02-29", {2024, 8, 28}, true},   {"2026-12-16", {2025, 1, 1}, false},   // a clock behind the rules
      {"2026-12-16", {1970, 1, 1}, false},                                          // a test's App: the epoch
      {"2026-13-01", {2030, 1, 1}, false},                                          // not a date: never stale
      {"2026-12-16", {2030, 2, 30}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checked) + " vs " + std::to_string(c.today.year) + "-" + std::to_string(c.today.month) +
                 "-" + std::to_string(c.today.day));
    EXPECT_EQ(rulesMayBeOutOfDate(c.checked, c.today), c.stale);
  }
  App app = appWith("en", readyMachine());
  // The start time is set after the findings were built, and the closing line still changes, so
  // the age of the rules is judged when the lines are made, by the App's start time.
  app.startedAt = LocalTime{2030, 1, 1};
  EXPECT_EQ(readinessLines(app).back(), "  Rules checked on " + std::string(readinessRulesDate()) +
                                            " against the anti-cheats' own pages and error texts; they may be out of "
                                            "date: check the anti-cheats' own support pages.");
  // Only the last line is read after this switch. The findings were built in English, so the lines
  // above are not a fair check of the Russian text here.
  app.lang = "ru";
  EXPECT_EQ(readinessLines(app).back(), "  Правила проверены " + std::string(readinessRulesDate()) +
                                            " по страницам и текстам ошибок самих античитов; они могли устареть: "
                                            "сверьтесь со страницами поддержки самих античитов.");
}

// A fact that holds a line back points at its row in the problem list, and that
// entry names the lines it holds back and what to do; a problem that holds nothing
// back says nothing of the lines, and a fact whose row is not listed says what to do
// on the line itself.
TEST(AntiCheatReadiness, BlockingFactsPointAtTheirProblems) {
  // Builds one result row with a chosen status and lets the caller set the fact it carries. The
  // status decides whether the row enters the problem list, and the fact is what ties it to the
  // readiness lines.
  const auto row = [](std::string id, Status status, void (*set)(Facts&)) {
    CheckResult r;
    r.ID = std::move(id);
    r.Status = status;
    set(r.facts);
    return r;
  };
  for (std::string_view lang : {"en", "ru"}) {
    SCOPED_TRACE(lang);
    App app;
    app.lang = std::string(lang);
    // Carries the facts that are not under test. Secure Boot and TPM 2.0 are made unknown here so
    // that their values come from the rows that report them, since those are the rows the lines
    // should point at.
    Facts rest = readyMachine();
    rest.secureBoot = SecureBootState::Unknown;
    rest.tpm20 = Tpm20State::Unknown;
    // Together these two say that the IOMMU is not on: the firmware offers no DMA protection and
    // the kernel's state is unread. That gives Fortnite a third reason, one that has no entry in
    // the problem list.
    rest.dmaProtection = Availability::NotAvailable;
    rest.kernelDmaProtection = OnOff::Unknown;
    CheckResult others;
    others.ID = "boot.integrity";
    others.Status = kOK;
    others.facts = rest;
    // The order fixes the numbers expected below. The three warnings become problems 1 to 3, so
    // Secure Boot is [2] and the TPM is [3], while the two rows with kOK are not listed. The admin
    // warning comes first to show that the numbers count all problems, not only those that hold a
    // line back.
    app.results = {row("system.admin", kWarn, [](Facts&) {}),
                   row("security.secure-boot", kWarn, [](Facts& f) { f.secureBoot = SecureBootState::Off; }),
                   row("boot.tpm20", kWarn, [](Facts& f) { f.tpm20 = Tpm20State::None; }),
                   // Unlisted: DMA protection not available (IOMMU off), an INFO row.
                   row("boot.dma-protection", kOK, [](Facts&) {}), others};
    app.findings = buildFindings(app);
    const Findings& f = app.findings;
    ASSERT_EQ(f.problems.size(), 3u);
    // Running without administrator rights is a problem of the scan but not a need of any rule, so
    // its entry has nothing to say about the lines.
    EXPECT_EQ(f.problems[0].Readiness, "");
    const bool en = lang == "en";
    // The names follow the order of the rules table, and a need that is limited to some games or
    // tournaments says so in brackets after the name. BattlEye is absent because it does not need
    // Secure Boot. The advice closes the sentence once for all of them.
    EXPECT_EQ(f.problems[1].Readiness,
              en ? "Needed by FACEIT, Riot Vanguard, EasyAntiCheat (depends on the game), Call of Duty, Battlefield 6, "
                   "Fortnite (only tournaments): turn on Secure Boot in UEFI/BIOS."
                 : "Требуется для FACEIT, Riot Vanguard, EasyAntiCheat (зависит от игры), Call of Duty, Battlefield 6, "
                   "Fortnite (только турниры): включите Secure Boot в UEFI/BIOS.");
    // The list is shorter than the one for Secure Boot by Battlefield 6, whose rule does not ask
    // for a TPM.
    EXPECT_EQ(f.problems[2].Readiness,
              en ? "Needed by FACEIT, Riot Vanguard, EasyAntiCheat (depends on the game), Call of Duty, Fortnite (only "
                   "tournaments): turn on TPM 2.0 in BIOS/UEFI."
                 : "Требуется для FACEIT, Riot Vanguard, EasyAntiCheat (зависит от игры), Call of Duty, Fortnite "
                   "(только турниры): включите TPM 2.0 в BIOS/UEFI.");
    const std::vector<std::string> lines = readinessLines(app);
    // A fact with an entry in the problem list is followed by its number in place of the arrow and
    // advice, because the entry already says what to do.
    EXPECT_EQ(lines[0], en ? "  • FACEIT         not ready: Secure Boot is off [2], no TPM 2.0 [3]"
                           : "  • FACEIT         не готов: Secure Boot выключен [2], нет TPM 2.0 [3]");
    // The last rule is Fortnite, since the line after it is the date. It shows both forms side by
    // side: numbers for the two listed facts, and the advice written out for the IOMMU, which has
    // no entry to point at.
    EXPECT_EQ(
        lines[readinessRules.size() - 1],
        en ? "  • Fortnite       not ready: Secure Boot is off [2], no TPM 2.0 [3], IOMMU is not on → turn on IOMMU "
             "/ VT-d / AMD-Vi in BIOS/UEFI (only tournaments; reported requirement)"
           : "  • Fortnite       не готов: Secure Boot выключен [2], нет TPM 2.0 [3], IOMMU не включён → включите "
             "IOMMU / VT-d / AMD-Vi в BIOS/UEFI (только турниры; требование по данным прессы)");
  }
}

// The App built here keeps its default start time, which lies before the date of the rules, so the
// closing line comes without the words about being out of date.
TEST(AntiCheatReadiness, BlockEndsWithTheRulesDate) {
  const Facts f = readyMachine();
  EXPECT_EQ(readinessLines(appWith("en", f)).back(), "  Rules checked on " + std::string(readinessRulesDate()) +
                                                         " against the anti-cheats' own pages and error texts.");
  EXPECT_EQ(readinessLines(appWith("ru", f)).back(), "  Правила проверены " + std::string(readinessRulesDate()) +
                                                         " по страницам и текстам ошибок самих античитов.");
  const std::string report = readinessReportText(appWith("en", f));
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // report opens with the heading and goes straight on to the first line.
  EXPECT_EQ(report.rfind("Anti-cheat and game readiness\n  • FACEIT ", 0), 0u) << report;
  // The report ends with an empty line after the date, which keeps the block apart from whatever
  // is written after it.
  EXPECT_TRUE(report.ends_with("error texts.\n\n")) << report;
}

}  // namespace
}  // namespace kv
