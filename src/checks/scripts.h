// The scripts the checks send to PowerShell, each with what it prints and the
// pages its facts come from. The simulated PC recognises exactly these texts; the
// real-engine proofs parse every one and run it against the PowerShell model.
#pragma once

#include <string_view>

namespace kv::scripts {

// anticheat (anticheat_checks.cpp)
// kAntiCheatHead, the quoted service names, kAntiCheatMiddle, the quoted process
// names, kAntiCheatTail. Prints "NOT FOUND", or
// "Services=<name>[<state>],...; Processes=<name>,..." for what was found.
inline constexpr std::string_view kAntiCheatHead = R"($sv=@()";

inline constexpr std::string_view kAntiCheatMiddle = R"(); $pr=@()";

inline constexpr std::string_view kAntiCheatTail =
    R"(); $fs=@(); foreach($n in $sv){$s=Get-Service -Name $n -ErrorAction SilentlyContinue; if($s){$fs+=($s.Name+'['+$s.Status+']')}}; $fp=@(); foreach($n in $pr){$p=Get-Process -Name $n -ErrorAction SilentlyContinue; if($p){$fp+=$n}}; if($fs.Count -eq 0 -and $fp.Count -eq 0){'NOT FOUND'}else{'Services='+(($fs|Select-Object -Unique)-join ',')+'; Processes='+(($fp|Select-Object -Unique)-join ',')})";

// boot integrity (boot_integrity_checks.cpp)
// Prints "Options=<SystemStartOptions>" or "Missing" when the value is absent. The
// value holds the options the running system was started with (bcdedit shows the
// next start, and only elevated).
// Value: HKLM\SYSTEM\CurrentControlSet\Control, SystemStartOptions (REG_SZ, the
// options without their leading slashes, separated by spaces).
// TESTSIGNING: http://msdn.microsoft.com/en-us/library/aa906238.aspx
// DEBUG: https://learn.microsoft.com/en-us/windows-hardware/drivers/devtest/bcdedit--debug
// NOINTEGRITYCHECKS, loadoptions:
// https://learn.microsoft.com/en-us/windows-hardware/drivers/devtest/bcdedit--set
inline constexpr std::string_view kBootOptionsScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control' -Name SystemStartOptions -ErrorAction SilentlyContinue).SystemStartOptions; if($null -eq $v){'Missing'}else{'Options='+$v})";

// Prints the devices the TPM driver serves as JSON: an array of objects with
// Windows' own property names (an empty array when there is none). ConvertTo-Json
// gets the array through -InputObject: piped, Windows PowerShell 5.1 would unroll a
// one-device array into a bare object. A TPM 2.0 has the ACPI ID MSFT0101, as its
// hardware ID (firmware TPMs) or only as its compatible ID (discrete chips, whose
// hardware ID names the maker: NTC0702, IFX0785); a TPM 1.2 has PNP0C31. Present is
// false for a device Windows remembers but no longer sees (a TPM switched off in the
// firmware); ConfigManagerErrorCode 0 means the device works.
// https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-pnpentity
// https://learn.microsoft.com/en-us/windows-hardware/drivers/bringup/device-management-namespace-objects
// https://learn.microsoft.com/en-us/windows-hardware/test/hlk/testref/trusted-execution-environment-acpi-profile
inline constexpr std::string_view kTpmDeviceScript =
    R"($d=@(Get-CimInstance Win32_PnPEntity -Filter "Service='TPM'" -ErrorAction Stop | Select-Object DeviceID,HardwareID,CompatibleID,Present,ConfigManagerErrorCode); if($d.Count -eq 0){'[]'}else{ConvertTo-Json -InputObject $d -Compress -Depth 5})";

// Prints "Available=<AvailableSecurityProperties>;Running=<SecurityServicesRunning>",
// each list joined by commas; no instance of the class is an error, not an empty
// answer. AvailableSecurityProperties 3: DMA protection; SecurityServicesRunning 0:
// none, 5: kernel-mode hardware-enforced stack protection (6: the same in audit mode).
// https://learn.microsoft.com/en-us/windows/security/hardware-security/enable-virtualization-based-protection-of-code-integrity
inline constexpr std::string_view kDeviceGuardScript =
    R"($dg=@(Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop); if($dg.Count -ne 1){throw ('Win32_DeviceGuard instances: '+$dg.Count)}; 'Available='+(@($dg[0].AvailableSecurityProperties) -join ',')+';Running='+(@($dg[0].SecurityServicesRunning) -join ','))";

// boot security (boot_security_checks.cpp)
// Prints one word: Enabled, Disabled, NotSupported (legacy boot) or Unavailable.
inline constexpr std::string_view kSecureBootScript =
    R"(try { if (Confirm-SecureBootUEFI) {'Enabled'} else {'Disabled'} } catch { if ($_.FullyQualifiedErrorId -like '*NotSupported*') {'NotSupported'} else {'Unavailable'} })";

// Prints one word: Enabled, Disabled or Unknown (value absent).
inline constexpr std::string_view kSecureBootRegistryScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\SecureBoot\State' -Name UEFISecureBootEnabled -ErrorAction SilentlyContinue).UEFISecureBootEnabled; if($null -eq $v){'Unknown'}elseif($v -eq 1){'Enabled'}else{'Disabled'})";

// Read by psJSON (which adds the JSON conversion) into a tpm record.
inline constexpr std::string_view kTpmScript =
    R"(Get-Tpm | Select-Object TpmPresent,TpmReady,TpmEnabled,TpmActivated,ManufacturerIdTxt)";

// Prints "Count=<n>;ReadyForStorage=<value>"; the count is 0 when the key is absent.
inline constexpr std::string_view kTpmRegistryScript =
    R"($c=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Services\TPM\Enum' -Name Count -ErrorAction SilentlyContinue).Count; $r=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Services\TPM\WMI' -Name TaskReadyForStorage -ErrorAction SilentlyContinue).TaskReadyForStorage; if($null -eq $c){$c=0}; 'Count='+$c+';ReadyForStorage='+$r)";

// defender (defender_checks.cpp)
// Read by psJSON (which adds the JSON conversion) into a def record.
inline constexpr std::string_view kDefenderScript =
    R"(Get-MpComputerStatus | Select-Object RealTimeProtectionEnabled,AntivirusEnabled,AMEngineVersion)";

// Prints "Explorer=<SmartScreenEnabled>;AppHost=<EnableWebContentEvaluation>", a
// part empty where its value is absent.
inline constexpr std::string_view kSmartScreenScript =
    R"($a=(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer' -Name SmartScreenEnabled -ErrorAction SilentlyContinue).SmartScreenEnabled; $b=(Get-ItemProperty 'HKCU:\Software\Microsoft\Windows\CurrentVersion\AppHost' -Name EnableWebContentEvaluation -ErrorAction SilentlyContinue).EnableWebContentEvaluation; 'Explorer='+$a+';AppHost='+$b)";

// Prints the TamperProtection value, or "Unknown" when it is absent.
inline constexpr std::string_view kTamperScript =
    R"($v=(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows Defender\Features' -Name TamperProtection -ErrorAction SilentlyContinue).TamperProtection; if($null -eq $v){'Unknown'}else{$v})";

// Prints the third-party antivirus products joined by ", ", each name once, or
// "NOT FOUND". Defender's own entry is left out by name (English) and by its
// "windowsdefender:" path (any language); so is an entry whose path, environment
// variables expanded, is an absolute file path naming no existing file: uninstallers
// leave such entries behind. An empty path or any other form keeps the entry.
// Constrained Language Mode refuses .NET method calls on most types, so the
// variables are expanded with -match and the env: drive (a %name% that is not set
// stays as it is, as ExpandEnvironmentVariables leaves it) and the file is looked
// for with Test-Path.
// https://learn.microsoft.com/en-us/powershell/module/microsoft.powershell.core/about/about_language_modes
inline constexpr std::string_view kAntivirusScript =
    R"($x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | Where-Object {$r=[string]$_.pathToSignedProductExe; $e=''; while($r -match '^([^%]*)%([^%]+)%(.*)$'){$v=(Get-Item -LiteralPath ('env:'+$Matches[2]) -ErrorAction SilentlyContinue).Value; if($null -eq $v){$e+=$Matches[1]+'%'; $r=$Matches[2]+'%'+$Matches[3]}else{$e+=$Matches[1]+$v; $r=$Matches[3]}}; $e+=$r; $_.displayName -notmatch 'Windows Defender|Microsoft Defender' -and $e -notlike 'windowsdefender:*' -and -not ($e -match '^[A-Za-z]:\\' -and -not (Test-Path -LiteralPath $e -PathType Leaf -ErrorAction SilentlyContinue))} | Select-Object -ExpandProperty displayName -Unique; if($x){$x -join ', '}else{'NOT FOUND'})";

// The same list limited to products that are on: the state nibble 0xF000 of
// productState is 0x1000 (0x0000 off, 0x2000 snoozed, 0x3000 expired). Windows
// turns Defender's real-time protection off while one is.
inline constexpr std::string_view kActiveAntivirusScript =
    R"($x=Get-CimInstance -Namespace root/SecurityCenter2 -ClassName AntiVirusProduct -ErrorAction SilentlyContinue | Where-Object {$r=[string]$_.pathToSignedProductExe; $e=''; while($r -match '^([^%]*)%([^%]+)%(.*)$'){$v=(Get-Item -LiteralPath ('env:'+$Matches[2]) -ErrorAction SilentlyContinue).Value; if($null -eq $v){$e+=$Matches[1]+'%'; $r=$Matches[2]+'%'+$Matches[3]}else{$e+=$Matches[1]+$v; $r=$Matches[3]}}; $e+=$r; $_.displayName -notmatch 'Windows Defender|Microsoft Defender' -and $e -notlike 'windowsdefender:*' -and (($_.productState -band 0xF000) -eq 0x1000) -and -not ($e -match '^[A-Za-z]:\\' -and -not (Test-Path -LiteralPath $e -PathType Leaf -ErrorAction SilentlyContinue))} | Select-Object -ExpandProperty displayName -Unique; if($x){$x -join ', '}else{'NOT FOUND'})";

// feature (feature_checks.cpp)
// The feature name, its single quotes doubled, takes the place of %s. Prints the
// feature's State (Enabled, Disabled, EnablePending, ...) or "Unavailable".
inline constexpr std::string_view kFeatureTemplate =
    R"($f=Get-WindowsOptionalFeature -Online -FeatureName '%s' -ErrorAction SilentlyContinue; if($f){$f.State}else{'Unavailable'})";

// integrity (integrity_checks.cpp)
// Prints "<exit code>|<DISM's report on one line>". DISM's output is captured
// directly (no file two runs could share), and DISM is found by its full path so a
// cut-short PATH does not matter. An exit code that is missing (DISM not started)
// leaves the part before "|" empty.
inline constexpr std::string_view kDismScript =
    R"($t=& (Join-Path $env:SystemRoot 'System32\dism.exe') /Online /Cleanup-Image /CheckHealth /English | Out-String; Write-Output ([string]$LASTEXITCODE+'|'+($t -replace '[\r\n]+',' ')))";

// Prints "Services=name=StartMode,...; Policies=Label=value,..." on one line; a
// service Win32_Service does not return is "name=Missing".
inline constexpr std::string_view kServicesScript =
    R"($svcNames=@('wuauserv','BITS','TrustedInstaller','WaaSMedicSvc','SecurityHealthService','mpssvc','WinDefend','WdNisSvc'); $svc=@(); foreach($n in $svcNames){$x=Get-CimInstance Win32_Service -Filter ("Name='"+$n+"'") -ErrorAction SilentlyContinue; if($x){$svc+=($n+'='+$x.StartMode)}else{$svc+=($n+'=Missing')}}; $pol=@(); $tests=@(@('WU.DisableAccess','HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate','DisableWindowsUpdateAccess'),@('WU.NoAutoUpdate','HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU','NoAutoUpdate'),@('Defender.DisableAntiSpyware','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender','DisableAntiSpyware'),@('Defender.DisableRealtime','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection','DisableRealtimeMonitoring'),@('Security.DisableNotifications','HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender Security Center\Notifications','DisableNotifications')); foreach($t in $tests){$v=(Get-ItemProperty -LiteralPath $t[1] -Name $t[2] -ErrorAction SilentlyContinue).($t[2]); if($null -ne $v){$pol+=($t[0]+'='+$v)}}; 'Services=' + ($svc -join ',') + '; Policies=' + ($pol -join ','))";

// kServiceStartHead, the quoted service names, kServiceStartTail. Reads the Start
// value of each named service from its registry key, which a standard user may read
// even where Win32_Service hides the service. Prints "name=<Start value>" or
// "name=Missing" for each, joined by ",".
inline constexpr std::string_view kServiceStartHead = R"($r=@(); foreach($n in @()";

inline constexpr std::string_view kServiceStartTail =
    R"()){$v=(Get-ItemProperty -LiteralPath ('HKLM:\SYSTEM\CurrentControlSet\Services\'+$n) -Name Start -ErrorAction SilentlyContinue).Start; if($null -eq $v){$r+=($n+'=Missing')}else{$r+=($n+'='+$v)}}; $r -join ',')";

// overlay (overlay_checks.cpp)
// kOverlayHead, the quoted process names, kOverlayTail. Prints "NOT RUNNING", or the
// names of the running ones joined by ", ".
inline constexpr std::string_view kOverlayHead = R"($n=@()";

inline constexpr std::string_view kOverlayTail =
    R"(); $f=@(); foreach($x in $n){$p=Get-Process -Name $x -ErrorAction SilentlyContinue; if($p){$f+=$x}}; if($f.Count){($f|Select-Object -Unique)-join ', '}else{'NOT RUNNING'})";

// support (support_checks.cpp)
// Prints one JSON object: the board's Manufacturer and Product (Win32_BaseBoard),
// the system's maker and model (Win32_ComputerSystem: on laptops and pre-built PCs
// they name the BIOS download, the board often does not), and the BIOS's
// SMBIOSBIOSVersion and ReleaseDate (Win32_BIOS). Each value goes out as Windows
// gives it (a text, or null when absent), and the program decides what it can show.
// Get-WmiObject hands the date over as WMI keeps it, "YYYYMMDDHHMMSS.MMMMMM+UUU";
// Get-CimInstance would turn it into a local DateTime, whose day can move with the
// time zone. Each part that fails gives null; no part needs elevation. The firmware
// type is read by the program itself (platform/firmware.h).
// https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-baseboard
// https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-computersystem
// https://learn.microsoft.com/en-us/windows/win32/cimwin32prov/win32-bios
// https://learn.microsoft.com/en-us/windows/win32/wmisdk/cim-datetime
inline constexpr std::string_view kSupportScript =
    R"($b=@(Get-CimInstance Win32_BaseBoard -ErrorAction SilentlyContinue)[0]; $c=@(Get-CimInstance Win32_ComputerSystem -ErrorAction SilentlyContinue)[0]; $i=@(Get-WmiObject Win32_BIOS -ErrorAction SilentlyContinue)[0]; ConvertTo-Json -Compress -Depth 2 -InputObject ([ordered]@{BoardManufacturer=$b.Manufacturer;BoardProduct=$b.Product;SystemManufacturer=$c.Manufacturer;SystemModel=$c.Model;BiosVersion=$i.SMBIOSBIOSVersion;BiosDate=$i.ReleaseDate}))";

// The TPM's maker and firmware version, readable only elevated. ManufacturerId is
// four ASCII bytes in a uint32 (0x54504D00 is "TPM"), 0 when unavailable;
// ManufacturerVersion is "Not Supported" when unavailable.
// https://learn.microsoft.com/en-us/windows/win32/secprov/win32-tpm
inline constexpr std::string_view kSupportTpmScript =
    R"(Get-CimInstance -Namespace root\cimv2\Security\MicrosoftTpm -ClassName Win32_Tpm -ErrorAction Stop | Select-Object -First 1 ManufacturerId,ManufacturerVersion)";

// system (system_checks.cpp)
// Read by psJSON (which adds the JSON conversion) into a data record.
inline constexpr std::string_view kWindowsVersionScript =
    R"(Get-ItemProperty 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion' | Select-Object ProductName,DisplayVersion,CurrentBuild,UBR,EditionID)";

// Prints the memory Windows may use in GB, rounded to one decimal, with a point:
// PowerShell would print a number with the user's decimal symbol, which can be any
// character the user set in the regional settings. The tenths are rounded by the
// [int64] conversion (to even at a half, as [math]::Round does), since Constrained
// Language Mode refuses [math]'s methods; ToString on the number is allowed there.
inline constexpr std::string_view kRamScript =
    R"(([int64]((Get-CimInstance Win32_ComputerSystem).TotalPhysicalMemory/1GB*10)/10).ToString([Globalization.CultureInfo]::InvariantCulture))";

// Prints the installed memory in bytes, as opposed to what Windows may use: firmware
// and integrated graphics take their share before TotalPhysicalMemory is counted.
inline constexpr std::string_view kInstalledRamScript =
    R"((Get-CimInstance Win32_PhysicalMemory | Measure-Object -Property Capacity -Sum).Sum)";

// Prints the partition style of the boot or system disk (GPT, MBR, RAW), or
// "Unknown" when there is none.
inline constexpr std::string_view kDiskScript =
    R"($d=Get-Disk | Where-Object {$_.IsBoot -or $_.IsSystem} | Select-Object -First 1; if($d){$d.PartitionStyle}else{'Unknown'})";

// virtualization (virtualization_checks.cpp)
// Read by psJSON (which adds the JSON conversion) into a cpu record.
inline constexpr std::string_view kCpuScript =
    R"(Get-CimInstance Win32_Processor | Select-Object -First 1 Name,VirtualizationFirmwareEnabled,SecondLevelAddressTranslationExtensions)";

// Prints True or False.
inline constexpr std::string_view kHypervisorScript = R"((Get-CimInstance Win32_ComputerSystem).HypervisorPresent)";

// Prints "Configured=<EnableVirtualizationBasedSecurity>;Status=<VBS status>", the
// status -1 when Win32_DeviceGuard has no instance. A query the class refuses (a
// standard user may be denied it) fails the script instead of printing a default.
// The value Group Policy sets (under Policies\Microsoft\Windows\DeviceGuard) takes
// the place of the local one when it is there, as Windows itself reads it. Status 1
// is "VBS is enabled but not running".
// https://learn.microsoft.com/en-us/windows/security/hardware-security/enable-virtualization-based-protection-of-code-integrity
inline constexpr std::string_view kVbsScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard' -Name EnableVirtualizationBasedSecurity -ErrorAction SilentlyContinue).EnableVirtualizationBasedSecurity; $g=(Get-ItemProperty 'HKLM:\SOFTWARE\Policies\Microsoft\Windows\DeviceGuard' -Name EnableVirtualizationBasedSecurity -ErrorAction SilentlyContinue).EnableVirtualizationBasedSecurity; if($null -ne $g){$v=$g}; $dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop; $st=if($dg){$dg.VirtualizationBasedSecurityStatus}else{-1}; 'Configured='+$v+';Status='+$st)";

// Prints "Configured=<Enabled value>;Running=<True|False>"; running means
// SecurityServicesRunning holds 2. With no Win32_DeviceGuard instance, Running is
// left empty: nothing was read. A refused query fails the script, as above.
inline constexpr std::string_view kHvciScript =
    R"($v=(Get-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity' -Name Enabled -ErrorAction SilentlyContinue).Enabled; $dg=Get-CimInstance -Namespace root\Microsoft\Windows\DeviceGuard -ClassName Win32_DeviceGuard -ErrorAction Stop; $run=''; if($dg){$run=[string](@($dg.SecurityServicesRunning) -contains 2)}; 'Configured='+$v+';Running='+$run)";

}  // namespace kv::scripts
