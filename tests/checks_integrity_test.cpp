// Component store (DISM) and services/policies checks, driven by canned PowerShell
// answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "check_expect.h"
#include "checks/checks.h"
#include "fake_powershell.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using test::Expected;

constexpr std::string_view kDismScript =
    R"($p=Start-Process dism.exe -ArgumentList '/Online','/Cleanup-Image','/CheckHealth','/English' -NoNewWindow -Wait -PassThru -RedirectStandardOutput ($env:TEMP+'\kvor_dism.txt'); $t=Get-Content ($env:TEMP+'\kvor_dism.txt') -Raw; Remove-Item ($env:TEMP+'\kvor_dism.txt') -ErrorAction SilentlyContinue; Write-Output ($p.ExitCode.ToString()+'|'+($t -replace '[\r\n]+',' ')))";

constexpr std::string_view kEnvironmentScript =
    R"($svcNames=@('wuauserv','BITS','TrustedInstaller','WaaSMedicSvc','SecurityHealthService','mpssvc','WinDefend','WdNisSvc'); $svc=@(); foreach($n in $svcNames){$x=Get-CimInstance Win32_Service -Filter ("Name='"+$n+"'") -ErrorAction SilentlyContinue; if($x){$svc+=($n+'='+$x.StartMode)}else{$svc+=($n+'=Missing')}}; $pol=@(); $tests=@(@('WU.DisableAccess','HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate','DisableWindowsUpdateAccess'),@('WU.NoAutoUpdate','HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU','NoAutoUpdate'),@('Defender.DisableAntiSpyware','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender','DisableAntiSpyware'),@('Defender.DisableRealtime','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection','DisableRealtimeMonitoring'),@('Security.DisableNotifications','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender Security Center\Notifications','DisableNotifications')); foreach($t in $tests){$v=(Get-ItemProperty -LiteralPath $t[1] -Name $t[2] -ErrorAction SilentlyContinue).($t[2]); if($null -ne $v){$pol+=($t[0]+'='+$v)}}; 'Services=' + ($svc -join ',') + '; Policies=' + ($pol -join ','))";

struct Row {
  const char* name;
  std::string output;
  std::string error;
  Expected want;
};

// ---------------------------------------------------------------- checkWindowsIntegrity

TEST(CheckWindowsIntegrity, WithoutElevationRunsNothing) {
  const Expected skipped{"INFO",
                         {"Skipped — administrator rights required", "DISM CheckHealth requires elevated rights.", ""},
                         {"Пропущено — нужны права администратора", "DISM CheckHealth требует повышенных прав.", ""},
                         "",
                         true};
  for (std::string_view lang : test::kLanguages) {
    SCOPED_TRACE(lang);
    test::FakePowerShell ps;
    ps.on(kDismScript, 25s, "0|No component store corruption detected.");
    test::expectResult(checkWindowsIntegrity(test::appFor(lang, false)), skipped, lang);
    EXPECT_TRUE(ps.calls().empty()) << "DISM must not start without elevation";
  }
}

Expected dismOK() {
  return Expected{"OK",
                  {"Windows component store: no corruption detected", "", ""},
                  {"Хранилище компонентов Windows: повреждений не обнаружено", "", ""},
                  ""};
}

Expected dismIssue(const std::string& technical) {
  return Expected{
      "WARN",
      {"DISM reported a possible Windows component issue",
       "System component corruption can affect drivers, services and Windows features.",
       "Use Windows' built-in repair tools or contact support. The checker does not repair anything automatically."},
      {"DISM сообщил о возможной проблеме компонентов Windows",
       "Повреждения системных компонентов могут влиять на драйверы, службы и функции Windows.",
       "Используйте штатные средства восстановления Windows или обратитесь в поддержку. Checker сам ничего не "
       "восстанавливает."},
      technical};
}

Expected dismUnavailable(const std::string& technical) {
  return Expected{"INFO",
                  {"DISM check is unavailable", "", "Save the report if the problem persists."},
                  {"Проверка DISM недоступна", "", "Сохраните отчёт, если проблема повторяется."},
                  technical};
}

TEST(CheckWindowsIntegrity, Outcomes) {
  const std::string healthy =
      "0| Deployment Image Servicing and Management tool Version: 10.0.22621.2792  Image Version: 10.0.22631.4317  "
      "No component store corruption detected. The operation completed successfully. ";
  const std::string thousand = "1|" + std::string(998, 'x');
  const Row rows[] = {
      {"healthy", healthy, "", dismOK()},
      {"no-corruption phrase in capitals beats repairable",
       "0|NO COMPONENT STORE CORRUPTION DETECTED. The component store is repairable.", "", dismOK()},
      {"exit 0, neither phrase", "0|The operation completed successfully.", "", dismOK()},
      {"exit 0, nothing after the bar", "0|", "", dismOK()},
      {"white space before the exit code is trimmed by the runner", "\r\n 0|fine", "", dismOK()},
      {"exit 0 but repairable", "0|The component store is repairable. The operation completed successfully.", "",
       dismIssue("0|The component store is repairable. The operation completed successfully.")},
      {"repairable in other case", "0|The Component Store Is REPAIRABLE.", "",
       dismIssue("0|The Component Store Is REPAIRABLE.")},
      {"non-zero exit with the healthy phrase", "1|No component store corruption detected.", "",
       dismIssue("1|No component store corruption detected.")},
      {"exit code 00 is not 0|", "00|fine", "", dismIssue("00|fine")},
      {"exit code 87", "87|Error: 87\r\n\r\nThe parameter is incorrect.", "",
       dismIssue("87|Error: 87 The parameter is incorrect.")},
      {"no bar at all", "garbage", "", dismIssue("garbage")},
      {"1000 bytes are cut to 700 and an ellipsis", thousand, "", dismIssue(thousand.substr(0, 700) + "...")},
      {"timeout", "", "timeout", dismUnavailable("")},
      {"runner error with output, even a healthy one", "0|No component store\r\ncorruption detected.", "exit status 1",
       dismUnavailable("0|No component store corruption detected.")},
  };
  for (const Row& row : rows) {
    for (std::string_view lang : test::kLanguages) {
      SCOPED_TRACE(std::string(row.name) + " [" + std::string(lang) + "]");
      test::FakePowerShell ps;
      ps.on(kDismScript, 25s, row.output, row.error);
      test::expectResult(checkWindowsIntegrity(test::appFor(lang, true)), row.want, lang);
      EXPECT_EQ(ps.calls().size(), 1u);
    }
  }
}

TEST(CheckWindowsIntegrity, TechnicalOfAThousandByteWarningIs703Bytes) {
  test::FakePowerShell ps;
  ps.on(kDismScript, 25s, "2|" + std::string(998, 'r'));
  const CheckResult r = checkWindowsIntegrity(test::appFor("en", true));
  EXPECT_EQ(r.Status, "WARN");
  EXPECT_EQ(r.Technical.size(), 703u);
}

// ---------------------------------------------------------------- checkWindowsEnvironment

Expected envOK(const std::string& technical) {
  return Expected{"OK",
                  {"No significant modifications detected", "", ""},
                  {"Критичных изменений не обнаружено", "", ""},
                  technical};
}

Expected envOne(const std::string& technical) {
  return Expected{"INFO",
                  {"One non-default service/policy change was detected",
                   "This is not necessarily a problem, but the change is recorded in the report.", ""},
                  {"Найдено одно нестандартное изменение службы/политики",
                   "Это не обязательно проблема, но изменение будет видно в отчёте.", ""},
                  technical};
}

Expected envSeveral(const std::string& technical) {
  return Expected{"WARN",
                  {"Several modified Windows services or policies were detected",
                   "These changes can appear after Windows tweaks, custom builds, or manual service configuration and may "
                   "affect compatibility.",
                   "Do not enable or disable services blindly. Save the report and review changes item by item."},
                  {"Обнаружено несколько изменённых системных служб или политик",
                   "Такие изменения встречаются после твиков, кастомных сборок Windows или ручной настройки служб и могут "
                   "влиять на совместимость.",
                   "Не включайте и не отключайте службы вслепую. Сохраните отчёт и проверяйте изменения по конкретному "
                   "пункту."},
                  technical};
}

Expected envFailed(const std::string& technical) {
  return Expected{"INFO",
                  {"Windows services and policies could not be fully checked", "", ""},
                  {"Не удалось полностью проверить системные службы и политики", "", ""},
                  technical};
}

// The services part of a line with one service's start mode replaced.
std::string services(const std::string& wuauserv = "Manual", const std::string& bits = "Manual") {
  return "Services=wuauserv=" + wuauserv + ",BITS=" + bits +
         ",TrustedInstaller=Manual,WaaSMedicSvc=Manual,SecurityHealthService=Manual,mpssvc=Auto,WinDefend=Auto,"
         "WdNisSvc=Manual";
}

TEST(CheckWindowsEnvironment, Outcomes) {
  const std::string clean = services() + "; Policies=";
  const Row rows[] = {
      {"stock machine", clean, "", envOK(clean)},
      {"one service disabled", services("Disabled") + "; Policies=", "", envOne(services("Disabled") + "; Policies=")},
      {"two services disabled", services("Disabled", "Disabled") + "; Policies=", "",
       envSeveral(services("Disabled", "Disabled") + "; Policies=")},
      {"one missing service and one policy", services("Missing") + "; Policies=WU.NoAutoUpdate=1", "",
       envSeveral(services("Missing") + "; Policies=WU.NoAutoUpdate=1")},
      {"policy set to 0 adds nothing", clean + "Defender.DisableRealtime=0", "", envOK(clean + "Defender.DisableRealtime=0")},
      {"policy set to 1 adds one", clean + "Defender.DisableRealtime=1", "", envOne(clean + "Defender.DisableRealtime=1")},
      {"10 begins with 1", clean + "Defender.DisableRealtime=10", "", envOne(clean + "Defender.DisableRealtime=10")},
      {"every policy", clean + "WU.DisableAccess=1,WU.NoAutoUpdate=0,Defender.DisableAntiSpyware=1", "",
       envSeveral(clean + "WU.DisableAccess=1,WU.NoAutoUpdate=0,Defender.DisableAntiSpyware=1")},
      {"notifications policy alone", clean + "Security.DisableNotifications=1", "",
       envOne(clean + "Security.DisableNotifications=1")},
      {"upper-case start modes count", services("DISABLED", "disabled") + "; Policies=", "",
       envSeveral(services("DISABLED", "disabled") + "; Policies=")},
      {"mixed-case missing counts", services("MiSsInG") + "; Policies=", "", envOne(services("MiSsInG") + "; Policies=")},
      {"the line is folded into Technical", services() + "\r\n; Policies=", "", envOK(services() + " ; Policies=")},
      {"runner error", "partial\r\nline", "timeout", envFailed("partial line")},
      {"runner error wins over a clean line", clean, "exit status 1", envFailed(clean)},
      {"runner error with no output", "", "exit status 1", envFailed("")},
  };
  for (const Row& row : rows) {
    for (std::string_view lang : test::kLanguages) {
      SCOPED_TRACE(std::string(row.name) + " [" + std::string(lang) + "]");
      test::FakePowerShell ps;
      ps.on(kEnvironmentScript, 10s, row.output, row.error);
      test::expectResult(checkWindowsEnvironment(test::appFor(lang, false)), row.want, lang);
      EXPECT_EQ(ps.calls().size(), 1u);
    }
  }
}

}  // namespace
}  // namespace kv
