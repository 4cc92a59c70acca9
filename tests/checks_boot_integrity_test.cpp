// Boot options, the TPM 2.0 device, DMA protection and kernel-mode stack
// protection, driven by canned PowerShell answers to their scripts.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_firmware.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::Expected;
using test::FallbackRow;
using test::Row;

// Expected outcome when an answer cannot be used: the query failed, or its text is not in the form
// the check reads. No fact is assigned here, so a row built with this also expects that the check
// claimed nothing about the PC. Boot options, TPM, DMA and stack protection rows all use it, so a
// change of wording here moves the expectation of four checks at once.
Expected kCouldNotDetermine(const std::string& technical) {
  // The first braced triple is the English text and the second the Russian; within each the order
  // is state, explanation, advice. The two empty strings therefore expect an outcome with neither
  // explanation nor advice.
  return Expected{"INFO", {"Could not determine", "", ""}, {"Не удалось определить", "", ""}, technical};
}

// ---------------------------------------------------------------- checkBootOptions

const std::string kBootExplanationEn =
    "Windows was started with options that loosen driver signature checks or allow kernel debugging. Anti-cheats "
    "refuse to start while they are on.";
// Has to say the same as the English text above, since bootLoosened puts one into each language's
// explanation and compares both.
const std::string kBootExplanationRu =
    "Windows запущена с параметрами, которые ослабляют проверку подписи драйверов или разрешают отладку ядра. Пока "
    "они включены, античиты отказываются запускаться.";

// The facts of start options that loosen nothing, and with changes.
Facts bootFacts(OnOff testSigning = OnOff::Off, OnOff debugging = OnOff::Off, OnOff signatureChecks = OnOff::On) {
  // The three facts are named one by one because their good values differ: Off for test signing
  // and debugging, but On for signature checks. Called with no arguments this gives the facts of a
  // normal start. Designated initializers must keep the order in which Facts declares its members.
  return Facts{.testSigning = testSigning, .kernelDebugging = debugging, .driverSignatureChecks = signatureChecks};
}

// `options` is the text after blanks are folded, not the raw answer. In the first row the script
// prints " NOEXECUTE=OPTIN  FVEBOOT=2621440"; the leading blank goes and the double one becomes
// single, which gives "NOEXECUTE=OPTIN FVEBOOT=2621440".
Expected bootNormal(const std::string& options) {
  Expected e{
      "OK", {"Normal start options", "", ""}, {"Обычные параметры запуска", "", ""}, "SystemStartOptions=" + options};
  // A normal start is a finding, so its facts are set explicitly. That holds for an empty value
  // too: "Options=" expects Off, Off, On, while "Missing" expects no facts.
  e.facts = bootFacts();
  return e;
}

// Ends with a space because bootLoosened puts the closing sentence straight after it. Without the
// space the two sentences would run together and the comparison would fail.
const std::string kStartupSettingsEn =
    "Driver signature checks are off for this start only: restart the PC normally and do not choose \"Disable driver "
    "signature enforcement\" in Startup Settings. ";
// The trailing space matters here as it does in the English text.
const std::string kStartupSettingsRu =
    "Проверка подписи драйверов выключена только на этот запуск: перезагрузите компьютер обычным образом и не "
    "выбирайте «Отключить обязательную проверку подписи драйверов» в параметрах загрузки. ";

// The WARN outcome naming `en` / `ru` and advising `commands`, one a line (none:
// only the Startup Settings advice) and, when `startupSettings`, a normal restart.
Expected bootLoosened(const std::string& options, const std::string& en, const std::string& ru,
                      const std::string& commands, Facts facts, bool startupSettings = false) {
  // With no commands the whole paragraph vanishes, including its lead-in and the restart sentence.
  // Otherwise the commands stand on their own lines between the two, and the final space separates
  // them from whatever follows. Callers pass several commands already joined by a newline, without
  // one at the end.
  const std::string commandsEn = commands.empty() ? ""
                                                  : "Turn them off in a Command Prompt run as administrator:\n" +
                                                        commands + "\nThen restart the PC. ";
  // Decided by the same test as the English paragraph, so that both languages either list the
  // commands or leave them out.
  const std::string commandsRu = commands.empty() ? ""
                                                  : "Выключите их в командной строке от имени администратора:\n" +
                                                        commands + "\nЗатем перезагрузите компьютер. ";
  // The advice is put together in a fixed order: commands, then the Startup Settings sentence,
  // then the closing sentence. For DISABLE_INTEGRITY_CHECKS alone the first part is empty and the
  // second is present; the row with every kind of option has all three.
  Expected e{"WARN",
             {"On: " + en, kBootExplanationEn,
              commandsEn + (startupSettings ? kStartupSettingsEn : "") + "The checker changes nothing itself."},
             {"Включено: " + ru, kBootExplanationRu,
              commandsRu + (startupSettings ? kStartupSettingsRu : "") + "Checker сам ничего не меняет."},
             "SystemStartOptions=" + options};
  // The caller supplies the facts because they follow from the kinds of option found, which this
  // function sees only as finished text.
  e.facts = facts;
  return e;
}

// An INFO outcome with its own headline but, as with kCouldNotDetermine, no facts. It is for an
// answer the script gives on purpose, "Missing", which says the value is not there; an answer that
// makes no sense gets the general headline instead.
Expected unreadable(const char* en, const char* ru, const std::string& technical) {
  return Expected{"INFO", {en, "", ""}, {ru, "", ""}, technical};
}

// A row holds its name, the script's output, the runner's error and the outcome wanted. Together
// the rows fix how the value is read: tokens are split at blanks and tabs, compared whole and
// without regard to case, and may start with a slash. A non-empty error overrides whatever was
// printed.
TEST(BootOptionsCheck, Outcomes) {
  // Differs from a normal start in test signing alone; kernel debugging stays Off and signature
  // checks stay On, so the row also catches a check that sets too many facts.
  const Facts testSigning = bootFacts(OnOff::On);
  // Expected both for DEBUG and for a DEBUGPORT=... token, since either one counts as debugging.
  const Facts debugging = bootFacts(OnOff::Off, OnOff::On);
  // Shared by NOINTEGRITYCHECKS and DISABLE_INTEGRITY_CHECKS. The fact is the same for both; the
  // difference between a stored setting and a choice for one start shows only in the advice.
  const Facts noChecks = bootFacts(OnOff::Off, OnOff::Off, OnOff::Off);
  // Long enough to pass both display limits. "DEBUGPORT=" is 10 characters, so 389 letters and the
  // ellipsis make 400 for the whole value, and 29 letters and the ellipsis make 40 for the option
  // named in the headline. The option must still be recognised as debugging although its text is
  // cut.
  const std::string huge(100000, 'A');
  // The headline and the technical text treat a token differently. For "/testsigning" the headline
  // drops the slash but keeps the letter case, while the technical text keeps both. In the row
  // with repeats, four spellings become one name in the headline, the first one met, yet all four
  // stay in the technical text. Kinds appear in the order test signing, debugging, signature
  // checks, and the commands follow that order.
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
                    "тестовый режим подписи (TESTSIGNING)", "bcdedit /set testsigning off", testSigning)},
      {"test signing in lower case with a slash", "Options= /testsigning", "",
       bootLoosened("/testsigning", "test-signing mode (testsigning)", "тестовый режим подписи (testsigning)",
                    "bcdedit /set testsigning off", testSigning)},
      {"debug", "Options= NOEXECUTE=OPTIN DEBUG", "",
       bootLoosened("NOEXECUTE=OPTIN DEBUG", "kernel debugging (DEBUG)", "отладка ядра (DEBUG)", "bcdedit /debug off",
                    debugging)},
      {"a debug port counts as debugging", "Options= DEBUGPORT=COM1 BAUDRATE=115200", "",
       bootLoosened("DEBUGPORT=COM1 BAUDRATE=115200", "kernel debugging (DEBUGPORT=COM1)",
                    "отладка ядра (DEBUGPORT=COM1)", "bcdedit /debug off", debugging)},
      {"no integrity checks", "Options= NOINTEGRITYCHECKS", "",
       bootLoosened("NOINTEGRITYCHECKS", "driver signature checks off (NOINTEGRITYCHECKS)",
                    "проверка подписи драйверов выключена (NOINTEGRITYCHECKS)", "bcdedit /set nointegritychecks off",
                    noChecks)},
      {"the one-boot start-up choice: no bcdedit command, a normal restart", "Options= DISABLE_INTEGRITY_CHECKS", "",
       bootLoosened("DISABLE_INTEGRITY_CHECKS", "driver signature checks off (DISABLE_INTEGRITY_CHECKS)",
                    "проверка подписи драйверов выключена (DISABLE_INTEGRITY_CHECKS)", "", noChecks, true)},
      {"every kind, each named once in order with its tokens, one command a line",
       "Options= TESTSIGNING DEBUG DEBUGPORT=1394 NOINTEGRITYCHECKS DISABLE_INTEGRITY_CHECKS", "",
       bootLoosened(
           "TESTSIGNING DEBUG DEBUGPORT=1394 NOINTEGRITYCHECKS DISABLE_INTEGRITY_CHECKS",
           "test-signing mode (TESTSIGNING), kernel debugging (DEBUG, DEBUGPORT=1394), driver signature checks off "
           "(NOINTEGRITYCHECKS, DISABLE_INTEGRITY_CHECKS)",
           "тестовый режим подписи (TESTSIGNING), отладка ядра (DEBUG, DEBUGPORT=1394), проверка подписи драйверов "
           "выключена (NOINTEGRITYCHECKS, DISABLE_INTEGRITY_CHECKS)",
           "bcdedit /set testsigning off\nbcdedit /debug off\nbcdedit /set nointegritychecks off",
           bootFacts(OnOff::On, OnOff::On, OnOff::Off), true)},
      {"an option repeated is named once, whatever its case or slash",
       "Options= TESTSIGNING /TESTSIGNING testsigning TESTSIGNING", "",
       bootLoosened("TESTSIGNING /TESTSIGNING testsigning TESTSIGNING", "test-signing mode (TESTSIGNING)",
                    "тестовый режим подписи (TESTSIGNING)", "bcdedit /set testsigning off", testSigning)},
      {"a huge value is shown bounded, a huge option too", "Options= DEBUGPORT=" + huge, "",
       bootLoosened("DEBUGPORT=" + huge.substr(0, 389) + "…",
                    "kernel debugging (DEBUGPORT=" + huge.substr(0, 29) + "…)",
                    "отладка ядра (DEBUGPORT=" + huge.substr(0, 29) + "…)", "bcdedit /debug off", debugging)},
      {"tabs separate tokens too (the technical text folds them)", "Options=NOEXECUTE=OPTIN\tTESTSIGNING", "",
       bootLoosened("NOEXECUTE=OPTIN TESTSIGNING", "test-signing mode (TESTSIGNING)",
                    "тестовый режим подписи (TESTSIGNING)", "bcdedit /set testsigning off", testSigning)},
      {"value missing: no facts", "Missing", "",
       unreadable("The start options are not recorded", "Параметры запуска не записаны", "Missing")},
      {"an answer that is not the script's", "Access denied", "", kCouldNotDetermine("Access denied")},
      {"empty, with no error", "", "", kCouldNotDetermine("")},
      {"runner error, even with TESTSIGNING in the output", "Options= TESTSIGNING", "exit status 1",
       kCouldNotDetermine("Options= TESTSIGNING")},
      {"timeout", "", "timeout", kCouldNotDetermine("")},
  };
  // The table is tied to one script and 5 seconds, so a row can vary the answer but not the query.
  test::runRows(rows, {simpc::kBootOptionsScript, 5s}, checkBootOptions);
}

// ---------------------------------------------------------------- checkTPM20

const std::string kTpmExplanationEn =
    "FACEIT and Riot Vanguard (on Windows 11) require TPM 2.0 and do not start without it.";
// Used by the three WARN outcomes below: no TPM 2.0, an older TPM, and one that is not working.
// The headline and the advice tell them apart, not the explanation.
const std::string kTpmExplanationRu =
    "FACEIT и Riot Vanguard (в Windows 11) требуют TPM 2.0 и без него не запускаются.";

// `devices` is the rendered list from shown(), with the devices that did not decide the outcome
// included. In the row with two chips the TPM 1.2 is listed next to the TPM 2.0 and the outcome is
// still OK.
Expected tpmPresent(const std::string& devices) {
  Expected e{
      "OK", {"TPM 2.0 device present", "", ""}, {"Устройство TPM 2.0 обнаружено", "", ""}, "TPM devices: " + devices};
  e.facts.tpm20 = Tpm20State::Present;
  return e;
}

// Covers two answers: an empty array, where the caller passes "none", and a list whose device is
// not present. In the second case the device still appears in the technical text with
// Present=False, so the evidence is not lost.
Expected tpmNone(const std::string& devices) {
  Expected e{"WARN",
             {"No TPM 2.0 device found", kTpmExplanationEn,
              "Turn on TPM 2.0 in BIOS/UEFI (it may be called TPM, PTT, fTPM or Security Device Support), then "
              "look at Device security in Windows Security. The checker does not change BIOS settings."},
             {"Устройство TPM 2.0 не найдено", kTpmExplanationRu,
              "Включите TPM 2.0 в BIOS/UEFI (он может называться TPM, PTT, fTPM или Security Device Support), "
              "затем проверьте раздел «Безопасность устройства» в Безопасности Windows. Checker параметры BIOS "
              "не меняет."},
             "TPM devices: " + devices};
  // None is a definite finding and differs from leaving the fact unset, which is what an unusable
  // answer expects.
  e.facts.tpm20 = Tpm20State::None;
  return e;
}

// Expected when a present device carries PNP0C31 but MSFT0101 is in neither of its ID lists. A
// device with neither ID is not called older; it ends in kCouldNotDetermine.
Expected tpmOlder(const std::string& devices) {
  Expected e{"WARN",
             {"A TPM is present, but not version 2.0", kTpmExplanationEn,
              "This TPM is an older version. Check in BIOS/UEFI whether the built-in TPM 2.0 (Intel PTT / AMD "
              "fTPM) can be chosen instead of the TPM 1.2 module. The checker does not change BIOS settings."},
             {"TPM обнаружен, но не версии 2.0", kTpmExplanationRu,
              "Этот TPM старой версии. Проверьте в BIOS/UEFI, можно ли выбрать встроенный TPM 2.0 (Intel PTT / "
              "AMD fTPM) вместо модуля TPM 1.2. Checker параметры BIOS не меняет."},
             "TPM devices: " + devices};
  e.facts.tpm20 = Tpm20State::Version12Only;
  return e;
}

// `code` must be the number given to the device in the same row, because it appears in both
// headlines and again inside the technical text. The row with the broken device uses 10 in both
// places.
Expected tpmNotWorking(const std::string& devices, int code) {
  Expected e{"WARN",
             {"A TPM 2.0 device is present but not working (code " + std::to_string(code) + ")", kTpmExplanationEn,
              "Open Device Manager → Security devices and look at the TPM's status; update the motherboard's "
              "BIOS/UEFI. The checker does not change BIOS settings."},
             {"Устройство TPM 2.0 есть, но не работает (код " + std::to_string(code) + ")", kTpmExplanationRu,
              "Откройте Диспетчер устройств → Устройства безопасности и посмотрите состояние TPM; обновите BIOS/UEFI "
              "материнской платы. Checker параметры BIOS не меняет."},
             "TPM devices: " + devices};
  // Kept apart from None because the chip is visible to Windows, which is why the advice points to
  // Device Manager and not to turning the TPM on.
  e.facts.tpm20 = Tpm20State::NotWorking;
  return e;
}

// One device as the script prints it (ConvertTo-Json -Compress), and as the row's
// technical text names it.
struct Device {
  // The JSON object, given to the check as script output either bare or inside array().
  std::string json;
  // The text expected for this device. It is built separately from the JSON, from the same
  // arguments, so that the check's rendering is compared with an independent one.
  std::string shown;
};
// `hardware` and `compatible` are lists separated by commas, where the word "null" stands for a
// JSON null and an empty string for an empty array. `present` goes into the JSON unquoted, so it
// has to be a valid JSON literal: the rows use true, false and null.
Device device(const std::string& id, const std::string& hardware, const std::string& compatible,
              const std::string& present = "true", int code = 0) {
  // Doubles backslashes for JSON, so ACPI\MSFT0101\1 becomes ACPI\\MSFT0101\\1. Nothing else is
  // escaped; an ID with a quote or a control character would give broken JSON.
  const auto escaped = [](std::string s) {
    std::string out;
    // Both branches are made std::string because the conditional operator needs one common type.
    for (char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  };
  // Turns a comma-separated list into a JSON array of escaped strings. An ID cannot itself contain
  // a comma, as it would be split in two.
  const auto list = [&escaped](const std::string& ids) {
    // Wrapped in std::string so that this return has the same type as the one at the end; a lambda
    // with a deduced return type needs them to agree.
    if (ids == "null") return std::string("null");
    // The opening bracket is already in place, so a size above 1 means an entry has been written
    // and a comma is due.
    std::string out = "[";
    std::size_t start = 0;
    // The emptiness test keeps an empty list at "[]" instead of [""]. The bound includes size()
    // itself, so a comma at the very end would still give a last, empty entry.
    while (start <= ids.size() && !ids.empty()) {
      const std::size_t comma = ids.find(',', start);
      // For the last ID `comma` is npos and the length becomes a huge number, which substr cuts at
      // the end of the string. With "ACPI\MSFT0101,*MSFT0101" the first pass finds the comma at 13
      // and takes 13 characters; the second starts at 14 and takes the rest.
      out += (out.size() > 1 ? "," : "") + ("\"" + escaped(ids.substr(start, comma - start)) + "\"");
      if (comma == std::string::npos) break;
      // Steps past the comma; without the step the next search would find the same comma again and
      // the loop would not end.
      start = comma + 1;
    }
    return out + "]";
  };
  Device d;
  // The first raw piece ends with the opening quote of the DeviceID value and the next begins with
  // its closing quote. The lists bring their own brackets and quotes, which is why nothing
  // surrounds them here.
  d.json = R"({"DeviceID":")" + escaped(id) + R"(","HardwareID":)" + list(hardware) + R"(,"CompatibleID":)" +
           list(compatible) + R"(,"Present":)" + present + R"(,"ConfigManagerErrorCode":)" + std::to_string(code) + "}";
  // From here on the expected display text is built. A null list adds nothing to it, so it looks
  // the same as an empty one.
  std::string ids = hardware == "null" ? "" : hardware;
  // Hardware IDs come first and compatible IDs after them, with a comma between only when both
  // exist. The Nuvoton chip therefore shows four IDs, with the MSFT0101 pair last.
  if (compatible != "null" && !compatible.empty()) ids += (ids.empty() ? "" : ",") + compatible;
  // IDs are displayed in upper case, whatever case the answer used. The cast to unsigned char is
  // needed because toupper is undefined for negative values.
  for (char& c : ids) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The device ID keeps its own letter case while the IDs in brackets do not: the lower-case
  // device shows as acpi\msft0101\2&daba3ff&0 (IDs: ACPI\MSFT0101; ...). Present is spelled True
  // or False, and a question mark stands for null.
  d.shown = id + " (IDs: " + ids + "; Present=" +
            (present == "true"    ? "True"
             : present == "false" ? "False"
                                  : "?") +
            "; ConfigManagerErrorCode=" + std::to_string(code) + ")";
  return d;
}

// Joins the devices into the array form of the answer. A single device can also reach the check as
// a bare object, which one row tests by passing its json directly.
std::string array(const std::vector<Device>& devices) {
  std::string out = "[";
  for (const Device& d : devices) out += (out.size() > 1 ? "," : "") + d.json;
  return out + "]";
}

// Joins with "; " in the order given, so a row must list its devices here in the same order as in
// array(). An empty list would give an empty string, not the "none" that the check prints, so the
// row without devices writes that word itself.
std::string shown(const std::vector<Device>& devices) {
  std::string out;
  for (const Device& d : devices) out += (out.empty() ? "" : "; ") + d.shown;
  return out;
}

// Rows cover the decision from both sides: which ID counts, whether the device is present, whether
// it works, and when the answer is too poor to say anything.
TEST(Tpm20Check, Outcomes) {
  // A firmware TPM (Intel PTT, AMD fTPM): MSFT0101 is its hardware ID.
  const Device firmware = device("ACPI\\MSFT0101\\1", "ACPI\\MSFT0101,*MSFT0101", "null");
  // A discrete Nuvoton chip: its own hardware ID, MSFT0101 only as a compatible ID.
  const Device nuvoton = device("ACPI\\NTC0702\\4&2A1B3C4D&0", "ACPI\\NTC0702,*NTC0702", "ACPI\\MSFT0101,*MSFT0101");
  // Its only hint of a version is the compatible ID PNP0C31; MSFT0101 is in neither list.
  const Device infineon12 = device("ACPI\\IFX0102\\1", "ACPI\\IFX0102,*IFX0102", "ACPI\\PNP0C31,*PNP0C31");
  // Equal to `firmware` except for Present, so presence alone turns the outcome from OK to WARN.
  const Device leftover = device("ACPI\\MSFT0101\\1", "ACPI\\MSFT0101,*MSFT0101", "null", "false");
  // Present and with the right ID, but with a non-zero ConfigManagerErrorCode, which is enough to
  // take the outcome away from OK.
  const Device broken = device("ACPI\\MSFT0101\\1", "ACPI\\MSFT0101,*MSFT0101", "null", "true", 10);
  // One ID has a digit too many after MSFT0101 and the other a letter too many before it, so a
  // search for the text inside an ID would wrongly accept either.
  const Device lookalike = device("ACPI\\MSFT01019\\1", "ACPI\\MSFT01019,*MSFT01019", "ACPI\\XMSFT0101");
  // The name hints at a firmware TPM, but neither MSFT0101 nor PNP0C31 is there, so the check must
  // not guess.
  const Device unknownKind = device("ACPI\\FTPM0101\\0", "ACPI\\FTPM0101,*FTPM0101", "null");
  // A null Present is neither yes nor no. Reading it as false would wrongly report that there is
  // no TPM.
  const Device presenceUnknown = device("ACPI\\MSFT0101\\1", "ACPI\\MSFT0101", "null", "null");
  const Device lowerCase = device("acpi\\msft0101\\2&daba3ff&0", "acpi\\msft0101", "null");

  // The technical text shows how far the answer got. One that arrived but could not be read is
  // quoted raw after "TPM devices: ", while one with a runner error is quoted without that prefix,
  // even if it holds a complete device. A missing DeviceID or a text in place of the Present
  // boolean makes the answer unusable, although MSFT0101 is in it.
  const std::vector<Row> rows = {
      {"firmware TPM 2.0", array({firmware}), "", tpmPresent(shown({firmware}))},
      {"one device as a bare object", firmware.json, "", tpmPresent(shown({firmware}))},
      {"a discrete TPM 2.0: MSFT0101 as its compatible ID", array({nuvoton}), "", tpmPresent(shown({nuvoton}))},
      {"ID letter case does not matter", array({lowerCase}), "", tpmPresent(shown({lowerCase}))},
      {"TPM 2.0 among other devices", array({infineon12, nuvoton}), "", tpmPresent(shown({infineon12, nuvoton}))},
      {"no device", "[]", "", tpmNone("none")},
      {"a leftover device no longer present: switched off in the firmware", array({leftover}), "",
       tpmNone(shown({leftover}))},
      {"a TPM 1.2", array({infineon12}), "", tpmOlder(shown({infineon12}))},
      {"a TPM 2.0 with a device manager error", array({broken}), "", tpmNotWorking(shown({broken}), 10)},
      {"an ID that only starts like MSFT0101 is not one", array({lookalike}), "",
       kCouldNotDetermine("TPM devices: " + shown({lookalike}))},
      {"a TPM of a kind the IDs do not tell", array({unknownKind}), "",
       kCouldNotDetermine("TPM devices: " + shown({unknownKind}))},
      {"presence not given", array({presenceUnknown}), "",
       kCouldNotDetermine("TPM devices: " + shown({presenceUnknown}))},
      {"the old answer shape, a device list", "ACPI\\MSFT0101\\1", "",
       kCouldNotDetermine("TPM devices: ACPI\\MSFT0101\\1")},
      {"an object without DeviceID", R"([{"HardwareID":["ACPI\\MSFT0101"],"Present":true}])", "",
       kCouldNotDetermine(R"(TPM devices: [{"HardwareID":["ACPI\\MSFT0101"],"Present":true}])")},
      {"Present of the wrong kind",
       R"([{"DeviceID":"ACPI\\MSFT0101\\1","HardwareID":["ACPI\\MSFT0101"],"Present":"yes"}])", "",
       kCouldNotDetermine(
           R"(TPM devices: [{"DeviceID":"ACPI\\MSFT0101\\1","HardwareID":["ACPI\\MSFT0101"],"Present":"yes"}])")},
      {"runner error", "Get-CimInstance : Access denied", "exit status 1",
       kCouldNotDetermine("Get-CimInstance : Access denied")},
      {"timeout, after printing a device", array({firmware}), "timeout", kCouldNotDetermine(array({firmware}))},
  };
  // TPM rows answer the device query and use 6 seconds.
  test::runRows(rows, {simpc::kTpmDeviceScript, 6s}, checkTPM20);
}

// ---------------------------------------------------------------- checkDMAProtection

// The row's technical text: the Device Guard answer, then the kernel's.
std::string dmaTechnical(const std::string& deviceGuard, const std::string& kernel) {
  // Both sources are quoted whichever one decided, and an empty one still keeps its place: with
  // nothing from either side the text is " | KernelDma: ".
  return deviceGuard + " | KernelDma: " + kernel;
}

// `vbs`: whether the same list holds 1 (the hardware can run VBS).
Expected dmaAvailable(const std::string& technical, Availability vbs) {
  // The outcome when the hardware can do it and the kernel gave no usable answer.
  // kernelDmaProtection is left unassigned for that reason.
  Expected e{"OK", {"DMA protection is available", "", ""}, {"Защита DMA доступна", "", ""}, technical};
  e.facts.dmaProtection = Availability::Available;
  e.facts.vbsSupport = vbs;
  return e;
}

// The kernel's word is enough for OK. `hardware` and `vbs` come separately because Device Guard
// may have failed, and then both are Unknown while the headline stays "On".
Expected dmaOn(const std::string& technical, Availability hardware, Availability vbs) {
  Expected e{"OK",
             {"Kernel DMA Protection: On", "", ""},
             {"Защита DMA ядра (Kernel DMA Protection): включена", "", ""},
             technical};
  e.facts.dmaProtection = hardware;
  e.facts.vbsSupport = vbs;
  e.facts.kernelDmaProtection = OnOff::On;
  return e;
}

// The INFO outcomes share their explanation and advice; only the state differs.
Expected dmaInfo(const std::string& technical, Availability hardware, OnOff kernel, Availability vbs) {
  // Picks the headline together with the next flag. When both are false the hardware state is
  // Unknown and the headline speaks of the kernel's answer alone. Available belongs here only with
  // the kernel at Off; with an unknown kernel state the outcome is dmaAvailable instead.
  const bool available = hardware == Availability::Available;
  const bool missing = hardware == Availability::NotAvailable;
  Expected e{
      "INFO",
      {available ? "DMA protection is available, but Kernel DMA Protection is off"
       : missing ? "DMA protection is not available"
                 : "Kernel DMA Protection: Off",
       "Windows does not turn on Kernel DMA Protection: it needs IOMMU (Intel VT-d / AMD-Vi) turned on in the "
       "firmware, and firmware that supports it. Most players do not need it; FACEIT announces an IOMMU requirement "
       "for players with compatible hardware.",
       "If an anti-cheat asks for IOMMU or DMA protection, turn on IOMMU / VT-d / AMD-Vi in BIOS/UEFI. The checker "
       "does not change BIOS settings."},
      {available ? "Защита DMA доступна, но Kernel DMA Protection выключена"
       : missing ? "Защита DMA недоступна"
                 : "Защита DMA ядра (Kernel DMA Protection): выключена",
       "Windows не включает защиту DMA ядра (Kernel DMA Protection): для неё нужен IOMMU (Intel VT-d / AMD-Vi), "
       "включённый в прошивке, и его поддержка прошивкой. Большинству игроков она не нужна; FACEIT объявляет "
       "требование IOMMU для игроков с совместимым оборудованием.",
       "Если античит требует IOMMU или защиту DMA, включите IOMMU / VT-d / AMD-Vi в BIOS/UEFI. Checker параметры "
       "BIOS не меняет."},
      technical};
  e.facts.dmaProtection = hardware;
  e.facts.vbsSupport = vbs;
  // Off or Unknown here; a kernel that says On leads to dmaOn.
  e.facts.kernelDmaProtection = kernel;
  return e;
}

// The kernel said nothing usable, so the verdict rests on Device Guard's list lacking 3. The
// headline is the same as when the kernel also says Off; the fact is what tells the two apart.
Expected dmaMissing(const std::string& technical, Availability vbs) {
  return dmaInfo(technical, Availability::NotAvailable, OnOff::Unknown, vbs);
}

// One case of the DMA row: Device Guard's answer, the kernel's reading, the outcome.
struct DmaRow {
  const char* name;
  // Output and runner error of the Device Guard script, in that order.
  Answer deviceGuard;
  // The kernel's state and its detail text, given to the check without any script.
  FirmwareReading kernel;
  Expected want;
};

// Sets the state and its text independently, which lets a row pair Unknown with a detail that says
// Enabled=1. Other members of the reading keep their defaults.
FirmwareReading kernelReading(KernelDma state, std::string detail) {
  FirmwareReading r;
  r.kernelDma = state;
  r.kernelDmaDetail = std::move(detail);
  return r;
}

// The DMA row sends the Device Guard script alone; the kernel answers through the
// firmware seam.
void runDmaRows(std::span<const DmaRow> rows) {
  // The first callback sets up the fake PowerShell for a row and returns a list with one entry,
  // for the single script this check sends. The second runs the check in the language it is given.
  test::runCases(
      rows,
      [](test::FakePowerShell& ps, const DmaRow& row) {
        return std::vector<std::string>{
            test::answerScript(ps, {simpc::kDeviceGuardScript, 6s}, row.deviceGuard.output, row.deviceGuard.error)};
      },
      [](const DmaRow& row, std::string_view lang) {
        // Looks unused, but it is how the row's kernel reading gets to the check, so it has to
        // stay alive until the call below has returned.
        const test::FakeFirmware firmware(row.kernel);
        return checkDMAProtection(test::appFor(lang, false));
      });
}

// Win32_DeviceGuard's list, read while the kernel's own answer is of no use (a build
// that does not know the information class).
TEST(DmaProtectionCheck, DeviceGuardAnswers) {
  // The status is a failure code, so the Enabled=0 after it says nothing and must not be taken for
  // Off.
  const std::string kernel = "Status=0xC0000003;Enabled=0";
  const FirmwareReading unknown = kernelReading(KernelDma::Unknown, kernel);
  // 3 in the Available list decides DMA protection and 1 decides VBS, each compared as a whole
  // number. "1,2,4,5" gives no DMA but VBS; "13,30" gives neither. One bad entry spoils the list:
  // "1,,3" contains a 3 and is still undetermined. A runner error does the same to a list that was
  // printed in full.
  const std::vector<DmaRow> rows = {
      {"3 among the properties",
       {"Available=1,2,3,5,7;Running=0", ""},
       unknown,
       dmaAvailable(dmaTechnical("Available=1,2,3,5,7;Running=0", kernel), Availability::Available)},
      {"3 alone, nothing running",
       {"Available=3;Running=0", ""},
       unknown,
       dmaAvailable(dmaTechnical("Available=3;Running=0", kernel), Availability::NotAvailable)},
      {"spaces around the numbers",
       {"Available= 1, 3 ;Running=0", ""},
       unknown,
       dmaAvailable(dmaTechnical("Available= 1, 3 ;Running=0", kernel), Availability::Available)},
      {"none available (0)",
       {"Available=0;Running=0", ""},
       unknown,
       dmaMissing(dmaTechnical("Available=0;Running=0", kernel), Availability::NotAvailable)},
      {"no 3",
       {"Available=1,2,4,5;Running=0", ""},
       unknown,
       dmaMissing(dmaTechnical("Available=1,2,4,5;Running=0", kernel), Availability::Available)},
      {"3 only among the running services",
       {"Available=1,2;Running=3", ""},
       unknown,
       dmaMissing(dmaTechnical("Available=1,2;Running=3", kernel), Availability::Available)},
      {"13 is not 3",
       {"Available=13,30;Running=0", ""},
       unknown,
       dmaMissing(dmaTechnical("Available=13,30;Running=0", kernel), Availability::NotAvailable)},
      {"an empty list is no evidence",
       {"Available=;Running=", ""},
       unknown,
       kCouldNotDetermine(dmaTechnical("Available=;Running=", kernel))},
      {"a list that is not numbers",
       {"Available=hello;Running=0", ""},
       unknown,
       kCouldNotDetermine(dmaTechnical("Available=hello;Running=0", kernel))},
      {"an empty entry",
       {"Available=1,,3;Running=0", ""},
       unknown,
       kCouldNotDetermine(dmaTechnical("Available=1,,3;Running=0", kernel))},
      {"no list in the answer", {"3", ""}, unknown, kCouldNotDetermine(dmaTechnical("3", kernel))},
      {"a key that only ends in Available",
       {"NotAvailable=3;Running=0", ""},
       unknown,
       kCouldNotDetermine(dmaTechnical("NotAvailable=3;Running=0", kernel))},
      {"no instance",
       {"Win32_DeviceGuard instances: 0", "exit status 1"},
       unknown,
       kCouldNotDetermine(dmaTechnical("Win32_DeviceGuard instances: 0", kernel))},
      {"access denied, after printing",
       {"Available=3;Running=5 Get-CimInstance : Access denied", "exit status 1"},
       unknown,
       kCouldNotDetermine(dmaTechnical("Available=3;Running=5 Get-CimInstance : Access denied", kernel))},
      {"timeout", {"", "timeout"}, unknown, kCouldNotDetermine(dmaTechnical("", kernel))},
  };
  runDmaRows(rows);
}

// The kernel's own word on the protection, beside what the hardware can do: "on"
// where the kernel says so, "available" where only the hardware is known. The
// program reads it itself (platform/firmware.h); no script is sent for it.
TEST(DmaProtectionCheck, KernelAnswers) {
  // Holds both 3 and 1, so DMA protection and VBS are both available.
  const std::string available = "Available=1,2,3;Running=0";
  // Lacks 3 but keeps 1: the hardware can run VBS without offering DMA protection, and the two
  // facts must come out different.
  const std::string none = "Available=1,2;Running=0";
  // A status of zero means the call succeeded, so here the Enabled value counts.
  const std::string on = "Status=0x00000000;Enabled=1";
  const std::string off = "Status=0x00000000;Enabled=0";
  // The kernel is heard first: On gives OK and Off gives INFO, whatever Device Guard says. With
  // Unknown the Device Guard list decides, and if that fails too the outcome is undetermined. In
  // the failed-call row the detail ends in Enabled=1, yet the outcome is "available" and not "On".
  const std::vector<DmaRow> rows = {
      {"on, hardware available",
       {available, ""},
       kernelReading(KernelDma::On, on),
       dmaOn(dmaTechnical(available, on), Availability::Available, Availability::Available)},
      {"on, Device Guard refused",
       {"Get-CimInstance : Access denied", "exit status 1"},
       kernelReading(KernelDma::On, on),
       dmaOn(dmaTechnical("Get-CimInstance : Access denied", on), Availability::Unknown, Availability::Unknown)},
      {"available but off",
       {available, ""},
       kernelReading(KernelDma::Off, off),
       dmaInfo(dmaTechnical(available, off), Availability::Available, OnOff::Off, Availability::Available)},
      {"not available and off",
       {none, ""},
       kernelReading(KernelDma::Off, off),
       dmaInfo(dmaTechnical(none, off), Availability::NotAvailable, OnOff::Off, Availability::Available)},
      {"off, Device Guard timed out",
       {"", "timeout"},
       kernelReading(KernelDma::Off, off),
       dmaInfo(dmaTechnical("", off), Availability::Unknown, OnOff::Off, Availability::Unknown)},
      {"a failed call leaves the byte unread",
       {available, ""},
       kernelReading(KernelDma::Unknown, "Status=0xC0000004;Enabled=1"),
       dmaAvailable(dmaTechnical(available, "Status=0xC0000004;Enabled=1"), Availability::Available)},
      {"a system without the call",
       {available, ""},
       kernelReading(KernelDma::Unknown, "NtQuerySystemInformation: not available"),
       dmaAvailable(dmaTechnical(available, "NtQuerySystemInformation: not available"), Availability::Available)},
      {"both unreadable",
       {"", "timeout"},
       kernelReading(KernelDma::Unknown, ""),
       kCouldNotDetermine(dmaTechnical("", ""))},
  };
  runDmaRows(rows);
}

// ---------------------------------------------------------------- checkKernelStackProtection

Expected stackRunning(const std::string& technical) {
  // INFO and not OK, although a protection is running, because some games may fail with it. This
  // is a positional list, so the two booleans and the facts depend on the member order of
  // Expected; the other builders in this section leave those booleans at their defaults.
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
      true,
      Facts{.kernelStackProtection = Running::Running}};
}

// Needs a readable Running list without 5 or 6. A list that is empty or missing is not proof that
// nothing runs, and expects kCouldNotDetermine.
Expected stackOff(const std::string& technical) {
  Expected e{"OK", {"Not running", "", ""}, {"Не работает", "", ""}, technical};
  e.facts.kernelStackProtection = Running::NotRunning;
  return e;
}

TEST(KernelStackProtectionCheck, Outcomes) {
  // 6 in the Running list without 5 means audit mode. It has a headline of its own, but the fact
  // set below is the same NotRunning as for a list without 6, since nothing is enforced.
  Expected audit{"OK", {"Audit mode only", "", ""}, {"Только режим аудита", "", ""}, "Available=1,2;Running=2,6"};
  audit.facts.kernelStackProtection = Running::NotRunning;
  // Only the Running half counts: "Available=5;Running=0" is not running, and "Running=15" does
  // not match 5. The row that failed after printing 5 expects no fact, because output that came
  // with an error is not used.
  const std::vector<Row> rows = {
      {"5 running", "Available=1,2,3;Running=1,2,5", "", stackRunning("Available=1,2,3;Running=1,2,5")},
      {"5 alone", "Available=0;Running=5", "", stackRunning("Available=0;Running=5")},
      {"a space before 5", "Available=0;Running= 5", "", stackRunning("Available=0;Running= 5")},
      {"audit mode", "Available=1,2;Running=2,6", "", audit},
      {"memory integrity only", "Available=1,2,3;Running=2", "", stackOff("Available=1,2,3;Running=2")},
      {"5 only among the available properties", "Available=5;Running=0", "", stackOff("Available=5;Running=0")},
      {"15 is not 5", "Available=0;Running=15", "", stackOff("Available=0;Running=15")},
      {"nothing running (0)", "Available=1,2;Running=0", "", stackOff("Available=1,2;Running=0")},
      {"an empty list is no evidence", "Available=1,2;Running=", "", kCouldNotDetermine("Available=1,2;Running=")},
      {"a list that is not numbers", "Available=1,2;Running=hello", "",
       kCouldNotDetermine("Available=1,2;Running=hello")},
      {"no list in the answer: not OK on no evidence", "Available=1,2", "", kCouldNotDetermine("Available=1,2")},
      {"garbage", "}{ ]] @@", "", kCouldNotDetermine("}{ ]] @@")},
      {"failed after printing 5: no fact, no verdict", "Available=3;Running=5", "exit status 1",
       kCouldNotDetermine("Available=3;Running=5")},
      {"timeout", "", "timeout", kCouldNotDetermine("")},
  };
  // The same Device Guard script as in the DMA rows, read here for its second list.
  test::runRows(rows, {simpc::kDeviceGuardScript, 6s}, checkKernelStackProtection);
}

}  // namespace
}  // namespace kv
