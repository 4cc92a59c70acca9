// The scripts KVOR VOZOVOD sends to PowerShell, as the simulated PC knows them.
//
// This is a second copy, kept apart from the program's own: the simulated PC
// answers only the exact texts below, so a changed character on either side
// turns into a loud "unknown script" failure instead of a silently wrong answer.
// The check tests (tests/checks_*_test.cpp) take their scripts from here as well,
// so they fail the same way. A check's script has the same name in src/checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::simpc {

// Every fourth argument starts with this (142 bytes): the program's kScriptPrefix
// (src/powershell/runner.h), copied like the scripts; a test holds the two equal.
inline constexpr std::string_view kPrefix =
    R"ps([Console]::OutputEncoding=[System.Text.Encoding]::UTF8; $OutputEncoding=[System.Text.Encoding]::UTF8; $ProgressPreference='SilentlyContinue'; )ps";

// Appended to the scripts whose answer is read as JSON.
inline constexpr std::string_view kJsonSuffix = R"ps( | ConvertTo-Json -Compress -Depth 5)ps";

inline constexpr std::string_view kAdminScript =
    R"ps($p=[Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent(); $p.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator))ps";

// JSON (sent with kJsonSuffix).
inline constexpr std::string_view kWindowsVersionScript =
    R"ps(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion' | Select-Object ProductName,DisplayVersion,CurrentBuild,UBR,EditionID)ps";

inline constexpr std::string_view kRamScript =
    R"ps(([math]::Round((Get-CimInstance Win32_ComputerSystem).TotalPhysicalMemory/1GB,1)).ToString([Globalization.CultureInfo]::InvariantCulture))ps";

// The RAM check's follow-up when the usable amount reads below 8 GB.
inline constexpr std::string_view kInstalledRamScript =
    R"ps((Get-CimInstance Win32_PhysicalMemory | Measure-Object -Property Capacity -Sum).Sum)ps";

inline constexpr std::string_view kDiskScript =
    R"ps($d=Get-Disk | Where-Object {$_.IsBoot -or $_.IsSystem} | Select-Object -First 1; if($d){$d.PartitionStyle}else{'Unknown'})ps";

inline constexpr std::string_view kDismScript =
    R"ps($t=& (Join-Path $env:SystemRoot 'System32\dism.exe') /Online /Cleanup-Image /CheckHealth /English | Out-String; Write-Output ([string]$LASTEXITCODE+'|'+($t -replace '[\r\n]+',' ')))ps";

inline constexpr std::string_view kServicesScript =
    R"ps($svcNames=@('wuauserv','BITS','TrustedInstaller','WaaSMedicSvc','SecurityHealthService','mpssvc','WinDefend','WdNisSvc'); $svc=@(); foreach($n in $svcNames){$x=Get-CimInstance Win32_Service -Filter ("Name='"+$n+"'") -ErrorAction SilentlyContinue; if($x){$svc+=($n+'='+$x.StartMode)}else{$svc+=($n+'=Missing')}}; $pol=@(); $tests=@(@('WU.DisableAccess','HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate','DisableWindowsUpdateAccess'),@('WU.NoAutoUpdate','HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU','NoAutoUpdate'),@('Defender.DisableAntiSpyware','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender','DisableAntiSpyware'),@('Defender.DisableRealtime','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection','DisableRealtimeMonitoring'),@('Security.DisableNotifications','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender Security Center\Notifications','DisableNotifications')); foreach($t in $tests){$v=(Get-ItemProperty -LiteralPath $t[1] -Name $t[2] -ErrorAction SilentlyContinue).($t[2]); if($null -ne $v){$pol+=($t[0]+'='+$v)}}; 'Services=' + ($svc -join ',') + '; Policies=' + ($pol -join ','))ps";

// The services check's follow-up without elevation, for the services the answer
// listed as Missing: kServiceStartHead, quoted name list, kServiceStartTail.
inline constexpr std::string_view kServiceStartHead = R"ps($r=@(); foreach($n in @()ps";
inline constexpr std::string_view kServiceStartTail =
    R"ps()){$v=(Get-ItemProperty -LiteralPath ('HKLM:\SYSTEM\CurrentControlSet\Services\'+$n) -Name Start -ErrorAction SilentlyContinue).Start; if($null -eq $v){$r+=($n+'=Missing')}else{$r+=($n+'='+$v)}}; $r -join ',')ps";

inline constexpr std::string_view kSecureBootScript =
    R"ps(try { if (Confirm-SecureBootUEFI) {'Enabled'} else {'Disabled'} } catch { if ($_.FullyQualifiedErrorId -like '*NotSupported*') {'NotSupported'} else {'Unavailable'} })ps";

inline constexpr std::string_view kSecureBootRegistryScript =
    R"ps($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\SecureBoot\State' -Name UEFISecureBootEnabled -ErrorAction SilentlyContinue).UEFISecureBootEnabled; if($null -eq $v){'Unknown'}elseif($v -eq 1){'Enabled'}else{'Disabled'})ps";

// JSON (sent with kJsonSuffix).
inline constexpr std::string_view kTpmScript =
    R"ps(Get-Tpm | Select-Object TpmPresent,TpmReady,TpmEnabled,TpmActivated,ManufacturerIdTxt)ps";

inline constexpr std::string_view kTpmRegistryScript =
    R"ps($c=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Services\TPM\Enum' -Name Count -ErrorAction SilentlyContinue).Count; $r=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Services\TPM\WMI' -Name TaskReadyForStorage -ErrorAction SilentlyContinue).TaskReadyForStorage; if($null -eq $c){$c=0}; 'Count='+$c+';ReadyForStorage='+$r)ps";

// JSON (sent with kJsonSuffix).
inline constexpr std::string_view kDefenderScript =
    R"ps(Get-MpComputerStatus | Select-Object RealTimeProtectionEnabled,AntivirusEnabled,AMEngineVersion)ps";

inline constexpr std::string_view kSmartScreenScript =
    R"ps($a=(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer' -Name SmartScreenEnabled -ErrorAction SilentlyContinue).SmartScreenEnabled; $b=(Get-ItemProperty 'HKCU:\Software\Microsoft\Windows\CurrentVersion\AppHost' -Name EnableWebContentEvaluation -ErrorAction SilentlyContinue).EnableWebContentEvaluation; 'Explorer='+$a+';AppHost='+$b)ps";

inline constexpr std::string_view kTamperScript =
    R"ps($v=(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows Defender\Features' -Name TamperProtection -ErrorAction SilentlyContinue).TamperProtection; if($null -eq $v){'Unknown'}else{$v})ps";

inline constexpr std::string_view kAntivirusScript =
    R"ps($x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | Where-Object {$e=[Environment]::ExpandEnvironmentVariables([string]$_.pathToSignedProductExe); $_.displayName -notmatch 'Windows Defender|Microsoft Defender' -and $e -notlike 'windowsdefender:*' -and -not ($e -match '^[A-Za-z]:\\' -and -not [IO.File]::Exists($e))} | Select-Object -ExpandProperty displayName -Unique; if($x){$x -join ', '}else{'NOT FOUND'})ps";

// The Defender check's follow-up when a protection is off or its query failed:
// third-party products whose productState nibble 0xF000 is 0x1000 (on).
inline constexpr std::string_view kActiveAntivirusScript =
    R"ps($x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | Where-Object {$e=[Environment]::ExpandEnvironmentVariables([string]$_.pathToSignedProductExe); $_.displayName -notmatch 'Windows Defender|Microsoft Defender' -and $e -notlike 'windowsdefender:*' -and (($_.productState -band 0xF000) -eq 0x1000) -and -not ($e -match '^[A-Za-z]:\\' -and -not [IO.File]::Exists($e))} | Select-Object -ExpandProperty displayName -Unique; if($x){$x -join ', '}else{'NOT FOUND'})ps";

// JSON (sent with kJsonSuffix).
inline constexpr std::string_view kCpuScript =
    R"ps(Get-CimInstance Win32_Processor | Select-Object -First 1 Name,VirtualizationFirmwareEnabled,SecondLevelAddressTranslationExtensions)ps";

// Sent by the hypervisor check and, with a shorter limit, as the firmware check's
// fallback. The text is the same and calls overlap, so both are "hypervisor".
inline constexpr std::string_view kHypervisorScript = R"ps((Get-CimInstance Win32_ComputerSystem).HypervisorPresent)ps";

inline constexpr std::string_view kVbsScript =
    R"ps($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard' -Name EnableVirtualizationBasedSecurity -ErrorAction SilentlyContinue).EnableVirtualizationBasedSecurity; $dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop; $st=if($dg){$dg.VirtualizationBasedSecurityStatus}else{-1}; 'Configured='+$v+';Status='+$st)ps";

inline constexpr std::string_view kHvciScript =
    R"ps($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity' -Name Enabled -ErrorAction SilentlyContinue).Enabled; $dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop; $run=$false; if($dg -and $dg.SecurityServicesRunning){$run=($dg.SecurityServicesRunning -contains 2)}; 'Configured='+$v+';Running='+$run)ps";

// Boot and driver integrity. The DMA and stack protection checks send the same
// script: both are "deviceguard".
inline constexpr std::string_view kBootOptionsScript =
    R"ps($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control' -Name SystemStartOptions -ErrorAction SilentlyContinue).SystemStartOptions; if($null -eq $v){'Missing'}else{'Options='+$v})ps";

inline constexpr std::string_view kTpmDeviceScript =
    R"ps($d=@(Get-CimInstance Win32_PnPEntity -Filter "Service='TPM'" -ErrorAction Stop | Select-Object DeviceID,HardwareID,CompatibleID,Present,ConfigManagerErrorCode); if($d.Count -eq 0){'[]'}else{ConvertTo-Json -InputObject $d -Compress -Depth 5})ps";

inline constexpr std::string_view kDeviceGuardScript =
    R"ps($dg=@(Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop); if($dg.Count -ne 1){throw ('Win32_DeviceGuard instances: '+$dg.Count)}; 'Available='+(@($dg[0].AvailableSecurityProperties) -join ',')+';Running='+(@($dg[0].SecurityServicesRunning) -join ','))ps";

inline constexpr std::string_view kKernelDmaScript =
    R"ps($t=Add-Type -Namespace KvNative -Name DmaGuard -PassThru -ErrorAction Stop -MemberDefinition '[DllImport("ntdll.dll")] public static extern int NtQuerySystemInformation(int SystemInformationClass, byte[] SystemInformation, int SystemInformationLength, out int ReturnLength);'; $b=New-Object byte[] 1; $n=0; $s=$t::NtQuerySystemInformation(202,$b,1,[ref]$n); 'Status=0x'+$s.ToString('X8')+';Enabled='+$b[0])ps";

// The support facts, read beside the checks (no catalogue row).
inline constexpr std::string_view kSupportScript =
    R"ps($b=@(Get-CimInstance Win32_BaseBoard -ErrorAction SilentlyContinue)[0]; $i=@(Get-WmiObject Win32_BIOS -ErrorAction SilentlyContinue)[0]; $f=0; try{$t=Add-Type -Namespace KvNative -Name Firmware -PassThru -ErrorAction Stop -MemberDefinition '[DllImport("kernel32.dll")] public static extern bool GetFirmwareType(out int FirmwareType);'; if(-not $t::GetFirmwareType([ref]$f)){$f=0}}catch{$f=0}; ConvertTo-Json -Compress -InputObject ([ordered]@{FirmwareType=[int]$f;BoardManufacturer=[string]$b.Manufacturer;BoardProduct=[string]$b.Product;BiosVersion=[string]$i.SMBIOSBIOSVersion;BiosDate=[string]$i.ReleaseDate}))ps";

// JSON (sent with kJsonSuffix); sent only elevated.
inline constexpr std::string_view kSupportTpmScript =
    R"ps(Get-CimInstance -Namespace root\cimv2\Security\MicrosoftTpm -ClassName Win32_Tpm -ErrorAction Stop | Select-Object -First 1 ManufacturerId,ManufacturerVersion)ps";

// Generic scripts. The feature name takes the place of %s, with every single
// quote doubled.
inline constexpr std::string_view kFeatureTemplate =
    R"ps($f=Get-WindowsOptionalFeature -Online -FeatureName '%s' -ErrorAction SilentlyContinue; if($f){$f.State}else{'Unavailable'})ps";

// Anti-cheat: kAntiCheatHead, service list, kAntiCheatMiddle, process list, kAntiCheatTail.
inline constexpr std::string_view kAntiCheatHead = R"ps($sv=@()ps";
inline constexpr std::string_view kAntiCheatMiddle = R"ps(); $pr=@()ps";
inline constexpr std::string_view kAntiCheatTail =
    R"ps(); $fs=@(); foreach($n in $sv){$s=Get-Service -Name $n -ErrorAction SilentlyContinue; if($s){$fs+=($s.Name+'['+$s.Status+']')}}; $fp=@(); foreach($n in $pr){$p=Get-Process -Name $n -ErrorAction SilentlyContinue; if($p){$fp+=$n}}; if($fs.Count -eq 0 -and $fp.Count -eq 0){'NOT FOUND'}else{'Services='+(($fs|Select-Object -Unique)-join ',')+'; Processes='+(($fp|Select-Object -Unique)-join ',')})ps";

// Overlays: kOverlayHead, process list, kOverlayTail.
inline constexpr std::string_view kOverlayHead = R"ps($n=@()ps";
inline constexpr std::string_view kOverlayTail =
    R"ps(); $f=@(); foreach($x in $n){$p=Get-Process -Name $x -ErrorAction SilentlyContinue; if($p){$f+=$x}}; if($f.Count){($f|Select-Object -Unique)-join ', '}else{'NOT RUNNING'})ps";

enum class ScriptKind {
  Admin,
  WindowsVersion,
  Ram,
  InstalledRam,
  Disk,
  Dism,
  Services,
  ServiceStart,
  SecureBoot,
  SecureBootRegistry,
  Tpm,
  TpmRegistry,
  Defender,
  SmartScreen,
  Tamper,
  Antivirus,
  ActiveAntivirus,
  Cpu,
  HypervisorPresent,
  Vbs,
  Hvci,
  BootOptions,
  TpmDevice,
  DeviceGuard,
  KernelDma,
  Support,
  SupportTpm,
  Feature,
  AntiCheat,
  Overlay,
};

// One recognised script.
struct Request {
  ScriptKind kind = ScriptKind::Admin;
  // The short id used in the call log and as the fault key. The firmware check's
  // fallback and the hypervisor check send the same script: both are "hypervisor".
  std::string id;
  // Feature: the feature name. Anti-cheat and service start: the service names.
  // Overlay: the process names.
  std::vector<std::string> names;
  // Anti-cheat: the process names.
  std::vector<std::string> processNames;
};

// The request behind a script (the text after the prefix), or nothing when the
// script is not one the program sends.
std::optional<Request> recogniseScript(std::string_view script);

// Every fixed id (those without a name part, and "services-registry", whose names
// stay out of its id); fault keys are checked against these and the "feature:",
// "anticheat:" and "overlay:" forms.
const std::vector<std::string_view>& fixedScriptIds();

// The id of the services check's registry follow-up, whatever names it asks for.
inline constexpr std::string_view kServiceStartId = "services-registry";

}  // namespace kv::simpc
