// The support facts: the board, the BIOS and the firmware mode without elevation, the
// TPM's maker and firmware only elevated, from canned answers to the scripts. A part that fails or answers nonsense
// stays unknown (empty).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "checks/checks.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

struct Reply {
  std::string output;
  std::string error;
};

struct Case {
  const char* name;
  Reply support;
  std::optional<Reply> tpm;  // asked only when elevated
  SupportFacts want;
};

constexpr const char* kBoard =
    R"({"FirmwareType":2,"BoardManufacturer":"ASUSTeK COMPUTER INC.","BoardProduct":"ROG STRIX B550-F GAMING","BiosVersion":"3607","BiosDate":"20240112000000.000000+000"})";

TEST(SupportFacts, FromAnswers) {
  const SupportFacts board{
      FirmwareMode::Uefi, "ASUSTeK COMPUTER INC.", "ROG STRIX B550-F GAMING", "3607", "2024-01-12", "", ""};
  const auto withTpm = [&](std::string maker, std::string firmware) {
    SupportFacts s = board;
    s.tpmMaker = std::move(maker);
    s.tpmFirmware = std::move(firmware);
    return s;
  };
  const Case cases[] = {
      {"not elevated: the TPM is not asked", {kBoard, ""}, std::nullopt, board},
      {"elevated: AMD's firmware TPM",
       {kBoard, ""},
       Reply{R"({"ManufacturerId":1095582720,"ManufacturerVersion":"3.87.0.5"})", ""},
       withTpm("AMD", "3.87.0.5")},
      {"four letters, none padded",
       {kBoard, ""},
       Reply{R"({"ManufacturerId":1229346888,"ManufacturerVersion":"7.2"})", ""},
       withTpm("IFXH", "7.2")},
      {"unavailable data: 0 and Not Supported",
       {kBoard, ""},
       Reply{R"({"ManufacturerId":0,"ManufacturerVersion":"Not Supported"})", ""},
       withTpm("", "")},
      {"a maker id that is not text",
       {kBoard, ""},
       Reply{R"({"ManufacturerId":16909060,"ManufacturerVersion":" 1.0 "})", ""},
       withTpm("", "1.0")},
      {"no TPM instance: nothing printed", {kBoard, ""}, Reply{"", "no output"}, withTpm("", "")},
      {"the TPM query refused",
       {kBoard, ""},
       Reply{"Get-CimInstance : Access denied", "exit status 1"},
       withTpm("", "")},
      {"legacy BIOS",
       {R"({"FirmwareType":1,"BoardManufacturer":"","BoardProduct":"","BiosVersion":"","BiosDate":""})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Legacy, "", "", "", "", "", ""}},
      {"GetFirmwareType failed or Add-Type refused: 0",
       {R"({"FirmwareType":0,"BoardManufacturer":"LENOVO","BoardProduct":"LNVNB161216","BiosVersion":"DKCN51WW","BiosDate":"20200715000000.000000+000"})",
        ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Unknown, "LENOVO", "LNVNB161216", "DKCN51WW", "2020-07-15", "", ""}},
      {"a firmware type past the known ones", {R"({"FirmwareType":3})", ""}, std::nullopt, SupportFacts{}},
      {"dates that are no dates",
       {R"({"FirmwareType":2,"BiosDate":"2024011"})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
      {"a month 13",
       {R"({"FirmwareType":2,"BiosDate":"20241301000000.000000+000"})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
      {"a text with line breaks and padding is one trimmed line",
       {R"({"FirmwareType":2,"BoardManufacturer":"  Micro-Star\r\nInternational ","BoardProduct":"X"})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi, "Micro-Star International", "X"}},
      {"values of the wrong kind are not read",
       {R"({"FirmwareType":"2","BoardManufacturer":7})", ""},
       std::nullopt,
       SupportFacts{}},
      {"the script failed", {"Get-CimInstance : something", "exit status 1"}, std::nullopt, SupportFacts{}},
      {"the script timed out", {kBoard, "timeout"}, std::nullopt, SupportFacts{}},
      {"not JSON", {"FirmwareType=2", ""}, std::nullopt, SupportFacts{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePowerShell ps;
    ps.on(simpc::kSupportScript, 15s, c.support.output, c.support.error);
    std::vector<std::string> sent = {std::string(simpc::kSupportScript)};
    if (c.tpm) {
      ps.onJSON(simpc::kSupportTpmScript, 8s, c.tpm->output, c.tpm->error);
      sent.push_back(std::string(simpc::kSupportTpmScript) + std::string(kJsonSuffix));
    }
    RunContext run;
    run.lang = "en";
    run.admin = c.tpm.has_value();
    EXPECT_EQ(readSupportFacts(run), c.want);
    EXPECT_EQ(ps.scripts(), sent);
  }
}

TEST(SupportFacts, LongTextsAreCutWithoutSplittingACharacter) {
  test::FakePowerShell ps;
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "Ж";  // two bytes each
  ps.on(simpc::kSupportScript, 15s, R"({"FirmwareType":2,"BoardProduct":")" + longName + R"("})");
  RunContext run;
  run.lang = "en";
  const SupportFacts s = readSupportFacts(run);
  EXPECT_LE(s.boardModel.size(), 131u);  // 128 bytes of whole characters and "..."
  EXPECT_EQ(s.boardModel.rfind("ЖЖ", 0), 0u);
  EXPECT_NE(s.boardModel.find("..."), std::string::npos);
}

}  // namespace
}  // namespace kv
