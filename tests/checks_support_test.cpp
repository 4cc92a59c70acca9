// The support facts: the system, the board, the BIOS and the firmware mode without
// elevation, the TPM's maker and firmware only elevated, from canned answers to the
// scripts and the firmware reading. A part that fails or answers nonsense stays
// unknown (empty); a placeholder is "not set by the maker".
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "checks/checks.h"
#include "fake_firmware.h"
#include "fake_powershell.h"
#include "simulated_pc/scripts.h"

namespace kv {
namespace {

using namespace std::chrono_literals;

struct Reply {
  std::string output;
  std::string error;
  std::string errorRecords = "";  // standard error beside the output
};

struct Case {
  const char* name;
  FirmwareKind firmware;  // what the program reads from the firmware itself
  Reply support;
  std::optional<Reply> tpm;  // asked only when elevated
  SupportFacts want;
};

// Support facts with the system and board texts given, everything else empty.
SupportFacts facts(FirmwareMode firmware, std::string systemMaker, std::string systemModel, std::string boardMaker,
                   std::string boardModel, std::string biosVersion = "", std::string biosDate = "") {
  SupportFacts s;
  s.firmware = firmware;
  s.systemMaker = std::move(systemMaker);
  s.systemModel = std::move(systemModel);
  s.boardMaker = std::move(boardMaker);
  s.boardModel = std::move(boardModel);
  s.biosVersion = std::move(biosVersion);
  s.biosDate = std::move(biosDate);
  return s;
}

// The answer of the support script for these values (each a JSON value as written).
std::string supportJson(std::string_view boardMaker, std::string_view boardModel, std::string_view systemMaker,
                        std::string_view systemModel, std::string_view biosVersion = "null",
                        std::string_view biosDate = "null") {
  return std::string(R"({"BoardManufacturer":)") + std::string(boardMaker) + R"(,"BoardProduct":)" +
         std::string(boardModel) + R"(,"SystemManufacturer":)" + std::string(systemMaker) + R"(,"SystemModel":)" +
         std::string(systemModel) + R"(,"BiosVersion":)" + std::string(biosVersion) + R"(,"BiosDate":)" +
         std::string(biosDate) + "}";
}

const std::string kBoard = supportJson(R"("ASUSTeK COMPUTER INC.")", R"("ROG STRIX B550-F GAMING")", R"("ASUS")",
                                       R"("System Product Name")", R"("3607")", R"("20240112000000.000000+000")");

TEST(SupportFacts, FromAnswers) {
  const SupportFacts board = facts(FirmwareMode::Uefi, "ASUS", std::string(kNotSetByMaker), "ASUSTeK COMPUTER INC.",
                                   "ROG STRIX B550-F GAMING", "3607", "2024-01-12");
  const auto withTpm = [&](std::string maker, std::string firmware) {
    SupportFacts s = board;
    s.tpmMaker = std::move(maker);
    s.tpmFirmware = std::move(firmware);
    return s;
  };
  const std::string notSet(kNotSetByMaker);
  const Case cases[] = {
      {"not elevated: the TPM is not asked", FirmwareKind::Uefi, {kBoard, ""}, std::nullopt, board},
      {"elevated: AMD's firmware TPM",
       FirmwareKind::Uefi,
       {kBoard, ""},
       Reply{R"({"ManufacturerId":1095582720,"ManufacturerVersion":"3.87.0.5"})", ""},
       withTpm("AMD", "3.87.0.5")},
      {"four letters, none padded",
       FirmwareKind::Uefi,
       {kBoard, ""},
       Reply{R"({"ManufacturerId":1229346888,"ManufacturerVersion":"7.2"})", ""},
       withTpm("IFXH", "7.2")},
      {"unavailable data: 0 and Not Supported",
       FirmwareKind::Uefi,
       {kBoard, ""},
       Reply{R"({"ManufacturerId":0,"ManufacturerVersion":"Not Supported"})", ""},
       withTpm("", "")},
      {"a maker id that is not text",
       FirmwareKind::Uefi,
       {kBoard, ""},
       Reply{R"({"ManufacturerId":16909060,"ManufacturerVersion":" 1.0 "})", ""},
       withTpm("", "1.0")},
      {"no TPM instance: nothing printed", FirmwareKind::Uefi, {kBoard, ""}, Reply{"", "no output"}, withTpm("", "")},
      {"the TPM query refused",
       FirmwareKind::Uefi,
       {kBoard, ""},
       Reply{"Get-CimInstance : Access denied", "exit status 1"},
       withTpm("", "")},
      {"legacy BIOS, every text blank: not set by the maker",
       FirmwareKind::Bios,
       {supportJson(R"("")", R"("  ")", R"("")", R"("")", R"("")", R"("")"), ""},
       std::nullopt,
       facts(FirmwareMode::Legacy, notSet, notSet, notSet, notSet, notSet)},
      {"the firmware type unknown; a laptop's system maker and model",
       FirmwareKind::Unknown,
       {supportJson(R"("LENOVO")", R"("LNVNB161216")", R"("LENOVO")", R"("82JW")", R"("DKCN51WW")",
                    R"("20200715000000.000000+000")"),
        ""},
       std::nullopt,
       facts(FirmwareMode::Unknown, "LENOVO", "82JW", "LENOVO", "LNVNB161216", "DKCN51WW", "2020-07-15")},
      {"placeholders in any letter case are not shown as values",
       FirmwareKind::Uefi,
       {supportJson(R"("To Be Filled By O.E.M.")", R"(" Default String ")", R"("System manufacturer")", R"("O.E.M.")",
                    R"("Not Applicable")"),
        ""},
       std::nullopt,
       facts(FirmwareMode::Uefi, notSet, notSet, notSet, notSet, notSet)},
      {"values that are not text are not shown as text",
       FirmwareKind::Uefi,
       {supportJson(R"(["Gigabyte","Technology"])", R"({"Name":"B650"})", "7", "true", "null"), ""},
       std::nullopt,
       facts(FirmwareMode::Uefi, "", "", "", "")},
      {"dates that are no dates",
       FirmwareKind::Uefi,
       {R"({"BiosDate":"2024011"})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
      {"a month 13",
       FirmwareKind::Uefi,
       {R"({"BiosDate":"20241301000000.000000+000"})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
      {"29 February of a common year is no day",
       FirmwareKind::Uefi,
       {R"({"BiosDate":"20230229000000.000000+000"})", ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
      {"29 February of a leap year is",
       FirmwareKind::Uefi,
       {R"({"BiosDate":"20240229000000.000000+000"})", ""},
       std::nullopt,
       facts(FirmwareMode::Uefi, "", "", "", "", "", "2024-02-29")},
      {"1900 was a common year, 2000 a leap year",
       FirmwareKind::Uefi,
       {R"({"BiosDate":"20000229000000.000000+000"})", ""},
       std::nullopt,
       facts(FirmwareMode::Uefi, "", "", "", "", "", "2000-02-29")},
      {"a text with line breaks and padding is one trimmed line",
       FirmwareKind::Uefi,
       {R"({"BoardManufacturer":"  Micro-Star\r\nInternational ","BoardProduct":"X"})", ""},
       std::nullopt,
       facts(FirmwareMode::Uefi, "", "", "Micro-Star International", "X")},
      {"an error record beside the answer does not spoil it",
       FirmwareKind::Uefi,
       {R"({"SystemManufacturer":"Dell Inc.","SystemModel":"XPS 8960"})", "",
        "Get-CimInstance : Invalid class \"Win32_BaseBoard\""},
       std::nullopt,
       facts(FirmwareMode::Uefi, "Dell Inc.", "XPS 8960", "", "")},
      {"the script failed",
       FirmwareKind::Uefi,
       {"Get-CimInstance : something", "exit status 1"},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
      {"the script timed out", FirmwareKind::Uefi, {kBoard, "timeout"}, std::nullopt, SupportFacts{FirmwareMode::Uefi}},
      {"not JSON", FirmwareKind::Uefi, {"BoardManufacturer=ASUS", ""}, std::nullopt, SupportFacts{FirmwareMode::Uefi}},
      {"nested too deeply",
       FirmwareKind::Uefi,
       {std::string(100, '[') + std::string(100, ']'), ""},
       std::nullopt,
       SupportFacts{FirmwareMode::Uefi}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakePowerShell ps;
    const test::FakeFirmware firmware(FirmwareReading{c.firmware, KernelDma::Unknown, "", ""});
    ps.onStreams(simpc::kSupportScript, 15s, c.support.output, c.support.errorRecords, c.support.error);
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
  const test::FakeFirmware firmware(FirmwareReading{});
  ps.on(simpc::kSupportScript, 15s, R"({"BoardProduct":")" + longName + R"("})");
  RunContext run;
  run.lang = "en";
  const SupportFacts s = readSupportFacts(run);
  EXPECT_LE(s.boardModel.size(), 131u);  // 128 bytes of whole characters and "..."
  EXPECT_EQ(s.boardModel.rfind("ЖЖ", 0), 0u);
  EXPECT_NE(s.boardModel.find("..."), std::string::npos);
}

}  // namespace
}  // namespace kv
