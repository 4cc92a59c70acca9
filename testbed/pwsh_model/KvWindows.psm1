# A model of the Windows machine a simulated-PC profile describes (testbed/profiles/*.json),
# for a real PowerShell engine: functions named like every Windows command and class the
# program's scripts use. A function takes precedence over a cmdlet of the same name, so
# a script runs unchanged and reads these answers. The simulated PC answers from the same
# profile files; testbed/pwsh_model/README.md says how the two are compared.
#
# Objects have the shapes and .NET types Windows gives them (UInt64 byte counts, UInt32
# flags and states, Int32 registry DWORDs, booleans, $null for an absent value), and
# failures are error records of the real kind: non-terminating where the real cmdlet
# writes an error and goes on, statement-terminating where it throws. A function's
# FullyQualifiedErrorId ends in the function's name where a cmdlet's ends in its class
# name ("PathNotFound,Microsoft.PowerShell.Commands.GetItemPropertyCommand" becomes
# "PathNotFound,Get-ItemProperty"); the part before the comma is the real one.

Set-StrictMode -Off

$script:Machine = $null
$script:Registry = @{}

function New-KvError {
  param([Exception]$Exception, [string]$Id, [System.Management.Automation.ErrorCategory]$Category, $Target)
  [System.Management.Automation.ErrorRecord]::new($Exception, $Id, $Category, $Target)
}

# A registry value from the profile: an integer is a REG_DWORD (Int32 in PowerShell), a
# string a REG_SZ, null no value at all.
function ConvertTo-KvRegistryValue($v) {
  if ($null -eq $v) { return $null }
  if ($v -is [string]) { return $v }
  if ($v -is [bool]) { return [int]$v }
  return [int]$v
}

function Set-KvValue([string]$Key, [string]$Name, $Value) {
  $Key = $Key.ToLowerInvariant()
  if (-not $script:Registry.ContainsKey($Key)) { $script:Registry[$Key] = [ordered]@{} }
  $v = ConvertTo-KvRegistryValue $Value
  if ($null -ne $v) { $script:Registry[$Key][$Name] = $v }
}

$script:StartValues = @{ Boot = 0; System = 1; Auto = 2; Manual = 3; Disabled = 4 }

$script:PolicyKeys = @{
  'WU.DisableAccess'              = @('HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate', 'DisableWindowsUpdateAccess')
  'WU.NoAutoUpdate'               = @('HKLM:\SOFTWARE\Policies\Microsoft\Windows\WindowsUpdate\AU', 'NoAutoUpdate')
  'Defender.DisableAntiSpyware'   = @('HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender', 'DisableAntiSpyware')
  'Defender.DisableRealtime'      = @('HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender\Real-Time Protection', 'DisableRealtimeMonitoring')
  'Security.DisableNotifications' = @('HKLM:\SOFTWARE\Policies\Microsoft\Windows Defender Security Center\Notifications', 'DisableNotifications')
}

# Loads a profile and builds the registry it implies. Called once per call, before the
# script runs.
function Initialize-KvMachine {
  param([Parameter(Mandatory)][string]$ProfilePath)
  $m = Get-Content -LiteralPath $ProfilePath -Raw | ConvertFrom-Json
  $script:Machine = $m
  $script:Registry = @{}
  # Windows keeps its temporary folder in TEMP; the DISM script writes its output there.
  if (-not $env:TEMP) { $env:TEMP = [System.IO.Path]::GetTempPath().TrimEnd('/') }

  $cv = 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion'
  Set-KvValue $cv 'SystemRoot' 'C:\WINDOWS'
  foreach ($p in $m.windowsVersion.PSObject.Properties) { Set-KvValue $cv $p.Name $p.Value }
  foreach ($p in $m.serviceStartModes.PSObject.Properties) {
    $start = if ($null -eq $p.Value) { $null } elseif ($script:StartValues.ContainsKey($p.Value)) { $script:StartValues[$p.Value] } else { $p.Value }
    Set-KvValue ('HKLM:\SYSTEM\CurrentControlSet\Services\' + $p.Name) 'Start' $start
  }
  foreach ($p in $m.policies.PSObject.Properties) {
    $k = $script:PolicyKeys[$p.Name]
    if ($k) { Set-KvValue $k[0] $k[1] $p.Value }
  }
  Set-KvValue 'HKLM:\SYSTEM\CurrentControlSet\Control\SecureBoot\State' 'UEFISecureBootEnabled' $m.secureBootRegistry
  Set-KvValue 'HKLM:\SYSTEM\CurrentControlSet\Services\TPM\Enum' 'Count' $m.tpmRegistry.EnumCount
  Set-KvValue 'HKLM:\SYSTEM\CurrentControlSet\Services\TPM\WMI' 'TaskReadyForStorage' $m.tpmRegistry.TaskReadyForStorage
  Set-KvValue 'HKLM:\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer' 'SmartScreenEnabled' $m.smartScreen.Explorer
  Set-KvValue 'HKCU:\Software\Microsoft\Windows\CurrentVersion\AppHost' 'EnableWebContentEvaluation' $m.smartScreen.AppHost
  Set-KvValue 'HKLM:\SOFTWARE\Microsoft\Windows Defender\Features' 'TamperProtection' $m.tamperProtection
  Set-KvValue 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard' 'EnableVirtualizationBasedSecurity' $m.vbsRegistry
  Set-KvValue 'HKLM:\SYSTEM\CurrentControlSet\Control\DeviceGuard\Scenarios\HypervisorEnforcedCodeIntegrity' 'Enabled' $m.hvciRegistry

  # SystemStartOptions: the options the running system was started with, as Windows
  # writes them (leading space, two spaces between options). Not in the profile: an
  # ordinary start; null: no value.
  $boot = if ($m.PSObject.Properties['bootOptions']) { $m.bootOptions } else { ' NOEXECUTE=OPTIN' }
  Set-KvValue 'HKLM:\SYSTEM\CurrentControlSet\Control' 'SystemStartOptions' $boot

  # The .NET stand-ins read the machine from the process, not from their own statics: a
  # compiled script keeps the type it first resolved, which a module loaded again (a new
  # runspace after the module file changed) would not update.
  [AppDomain]::CurrentDomain.SetData('KvElevated', [bool]$m.admin)
  # The kernel's Kernel DMA Protection byte: the profile's true or false, "invalid-class"
  # for a build that does not know the information class; not given, on exactly when
  # Win32_DeviceGuard lists DMA protection (3) as available.
  $dma = if ($m.PSObject.Properties['kernelDmaProtection']) {
    $v = $m.kernelDmaProtection
    if ($v -is [string] -and $v -ceq 'invalid-class') { 'invalid-class' }
    elseif ($v -is [bool]) { $v }
    else { throw "profile: kernelDmaProtection is `"$v`", not true, false or `"invalid-class`"" }
  } else {
    $dg = $m.deviceGuard
    $available = if ($dg -is [string] -or $null -eq $dg) { @() }
    elseif ($dg.PSObject.Properties['AvailableSecurityProperties']) { @($dg.AvailableSecurityProperties) } else { @(1, 2) }
    ($null -ne $dg -and $dg -isnot [string]) -and ($available -contains 3)
  }
  [AppDomain]::CurrentDomain.SetData('KvKernelDmaProtection', $dma)
  # GetFirmwareType's FIRMWARE_TYPE: FirmwareTypeBios 1, FirmwareTypeUefi 2
  # (https://learn.microsoft.com/windows/win32/api/winnt/ne-winnt-firmware_type).
  [AppDomain]::CurrentDomain.SetData('KvFirmwareType', [int]$(if ($m.firmware -eq 'BIOS') { 1 } else { 2 }))

  # Windows' own environment variables, for [Environment]::ExpandEnvironmentVariables
  # and $env:SystemRoot. Unix compares their names with letter case; Windows does not.
  foreach ($pair in $script:WindowsEnvironment.GetEnumerator()) {
    [Environment]::SetEnvironmentVariable($pair.Key, $pair.Value)
  }
  # The files that exist on the machine, for [IO.File]::Exists: each antivirus product's
  # program unless the profile says its uninstaller removed it.
  $existing = [System.Collections.Generic.HashSet[string]]::new([StringComparer]::OrdinalIgnoreCase)
  foreach ($a in @($m.antivirusProducts)) {
    if ($a -is [string] -or -not $a.path) { continue }
    if ($a.PSObject.Properties['fileExists'] -and -not $a.fileExists) { continue }
    $null = $existing.Add([Environment]::ExpandEnvironmentVariables([string]$a.path))
  }
  [AppDomain]::CurrentDomain.SetData('KvExistingFiles', $existing)
}

$script:WindowsEnvironment = [ordered]@{
  'SystemRoot' = 'C:\WINDOWS'; 'windir' = 'C:\WINDOWS'; 'SystemDrive' = 'C:'
  'ProgramFiles' = 'C:\Program Files'; 'ProgramFiles(x86)' = 'C:\Program Files (x86)'
  'ProgramW6432' = 'C:\Program Files'; 'ProgramData' = 'C:\ProgramData'
}

# The C: drive, so that Join-Path and the provider accept Windows paths, and the hook
# that answers a call of dism.exe by any path. Called in each new runspace.
function Initialize-KvSession {
  $root = Join-Path ([System.IO.Path]::GetTempPath()) 'kv-model-c'
  if (-not (Test-Path -LiteralPath $root)) { $null = New-Item -ItemType Directory -Path $root -Force }
  if (-not (Get-PSDrive -Name C -ErrorAction SilentlyContinue)) {
    $null = New-PSDrive -Name C -PSProvider FileSystem -Root $root -Scope Global
  }
  $ExecutionContext.InvokeCommand.PreCommandLookupAction = {
    param([string]$Name, [System.Management.Automation.CommandLookupEventArgs]$Lookup)
    if ($Name -match '(^|[\\/])dism(\.exe)?$') {
      $Lookup.CommandScriptBlock = { Invoke-KvDism @args }
      $Lookup.StopSearch = $true
    }
  }
}

function Test-KvElevated { [bool]$script:Machine.admin }

# --- The registry provider: Get-ItemProperty on HKLM: and HKCU: paths.
# Missing key: "Cannot find path 'HKLM:\...' because it does not exist." (ItemNotFoundException,
# PathNotFound, ObjectNotFound); missing value: "Property X does not exist at path
# HKEY_LOCAL_MACHINE\..." (PSArgumentException, InvalidArgument). Both non-terminating.
function Get-ItemProperty {
  [CmdletBinding(DefaultParameterSetName = 'Path')]
  param(
    [Parameter(Position = 0, ParameterSetName = 'Path', Mandatory)][string[]]$Path,
    [Parameter(ParameterSetName = 'LiteralPath', Mandatory)][string[]]$LiteralPath,
    [Parameter(Position = 1)][string[]]$Name
  )
  $paths = if ($PSCmdlet.ParameterSetName -eq 'Path') { $Path } else { $LiteralPath }
  foreach ($p in $paths) {
    $key = $p.TrimEnd('\').ToLowerInvariant()
    if (-not $script:Registry.ContainsKey($key)) {
      $ex = [System.Management.Automation.ItemNotFoundException]::new("Cannot find path '$p' because it does not exist.")
      $PSCmdlet.WriteError((New-KvError $ex 'PathNotFound' ObjectNotFound $p))
      continue
    }
    $values = $script:Registry[$key]
    $native = $p -replace '^HKLM:', 'HKEY_LOCAL_MACHINE' -replace '^HKCU:', 'HKEY_CURRENT_USER'
    $o = [ordered]@{}
    $names = if ($Name) { $Name } else { @($values.Keys) }
    $found = $false
    foreach ($n in $names) {
      $match = @($values.Keys | Where-Object { $_ -eq $n })
      if ($match.Count -eq 0) {
        $ex = [System.Management.Automation.PSArgumentException]::new("Property $n does not exist at path $native.")
        $PSCmdlet.WriteError((New-KvError $ex 'System.Management.Automation.PSArgumentException' InvalidArgument $n))
        continue
      }
      $o[$match[0]] = $values[$match[0]]
      $found = $true
    }
    if (-not $found) { continue }
    $provider = 'Microsoft.PowerShell.Core\Registry'
    $o['PSPath'] = "$provider::$native"
    $o['PSParentPath'] = "$provider::" + ($native -replace '\\[^\\]*$', '')
    $o['PSChildName'] = ($native -split '\\')[-1]
    $o['PSDrive'] = $p.Substring(0, 4)
    $o['PSProvider'] = $provider
    [pscustomobject]$o
  }
}

# --- CIM. Get-CimInstance [-Namespace ns] [-ClassName] class [-Filter "Name='x'"].
# Unknown class: "Invalid class " (CimException, HRESULT 0x80041010, MetadataError); unknown
# namespace: "Invalid namespace " (0x8004100e). Both non-terminating, as the broken profile's
# recorded errors show.
function New-KvCim([string]$Class, [System.Collections.IDictionary]$Properties, [string]$Namespace = 'root/cimv2') {
  $o = [pscustomobject]$Properties
  $o.PSObject.TypeNames.Insert(0, "Microsoft.Management.Infrastructure.CimInstance#$Namespace/$Class")
  $o
}

# The TPM devices Plug and Play lists under the TPM service: the profile's tpmDevices
# (records with Windows' property names), or when it names none, one firmware TPM 2.0
# (_HID MSFT0101, no _CID) where Get-Tpm or the TPM service's Enum key sees a TPM.
# The sources of these facts are beside the simulated PC's profile loader
# (testbed/simulated_pc/profile.cpp).
function Get-KvTpmDevices {
  $m = $script:Machine
  if ($m.PSObject.Properties['tpmDevices']) { return @($m.tpmDevices) }
  $count = $m.tpmRegistry.EnumCount
  if ($m.tpm.TpmPresent -eq $true -or ($null -ne $count -and [string]$count -ne '0')) {
    return @([pscustomobject]@{ DeviceID = 'ACPI\MSFT0101\1'; HardwareID = @('ACPI\MSFT0101', '*MSFT0101'); CompatibleID = $null })
  }
  @()
}

# A string array property as WMI gives it: string[], or $null for none (WMI gives an
# empty array as null).
function ConvertTo-KvIdList($v) {
  $ids = @($v | Where-Object { $null -ne $_ })
  if ($ids.Count -eq 0) { return $null }
  , [string[]]$ids
}

function Get-KvCimInstances([string]$Namespace, [string]$Class) {
  $m = $script:Machine
  switch ($Class.ToLowerInvariant()) {
    'win32_computersystem' {
      # https://learn.microsoft.com/windows/win32/cimwin32prov/win32-computersystem:
      # TotalPhysicalMemory uint64, HypervisorPresent boolean, Manufacturer and Model
      # strings (the profile's computerSystem; null without it).
      $cs = $m.computerSystem
      New-KvCim 'Win32_ComputerSystem' ([ordered]@{
          Name = 'DESKTOP-KV'; TotalPhysicalMemory = [uint64]$m.memoryBytes; HypervisorPresent = [bool]$m.hypervisorPresent
          Manufacturer = $(if ($cs) { $cs.Manufacturer } else { $null }); Model = $(if ($cs) { $cs.Model } else { $null }) })
    }
    'win32_physicalmemory' {
      # Capacity uint64 per module; the profile gives the sum, modelled as two equal
      # modules when it halves evenly (as two DIMMs), else one.
      $total = if ($null -ne $m.installedMemoryBytes) { [uint64]$m.installedMemoryBytes }
      else { [uint64]([math]::Ceiling([double]$m.memoryBytes / 1GB) * 1GB) }
      $modules = if ($total % 2 -eq 0 -and $total -ge 8GB) { @(($total / 2), ($total / 2)) } else { @($total) }
      $i = 0
      foreach ($c in $modules) {
        New-KvCim 'Win32_PhysicalMemory' ([ordered]@{ Tag = "Physical Memory $i"; Capacity = [uint64]$c })
        $i++
      }
    }
    'win32_processor' {
      $virt = [bool]$m.processor.VirtualizationFirmwareEnabled
      $slat = [bool]$m.processor.SecondLevelAddressTranslationExtensions
      # With the Windows hypervisor running, the root partition's virtual processor
      # reports both firmware flags False.
      if ($m.hypervisorPresent) { $virt = $false; $slat = $false }
      New-KvCim 'Win32_Processor' ([ordered]@{
          DeviceID = 'CPU0'; Name = $m.processor.Name; VirtualizationFirmwareEnabled = $virt
          SecondLevelAddressTranslationExtensions = $slat })
    }
    'win32_service' {
      foreach ($p in $m.serviceStartModes.PSObject.Properties) {
        if ($null -eq $p.Value) { continue }
        # WaaSMedicSvc's security descriptor refuses a standard user: WMI leaves it out.
        if (-not (Test-KvElevated) -and $p.Name -eq 'WaaSMedicSvc') { continue }
        New-KvCim 'Win32_Service' ([ordered]@{ Name = $p.Name; StartMode = [string]$p.Value; State = 'Stopped' })
      }
    }
    'win32_pnpentity' {
      # https://learn.microsoft.com/windows/win32/cimwin32prov/win32-pnpentity: DeviceID and
      # PNPDeviceID are the device instance path; Service the driver's service name.
      foreach ($d in Get-KvTpmDevices) {
        $hardware = ConvertTo-KvIdList $d.HardwareID
        $compatible = ConvertTo-KvIdList $d.CompatibleID
        $present = if ($d.PSObject.Properties['Present']) { [bool]$d.Present } else { $true }
        $code = if ($d.PSObject.Properties['ConfigManagerErrorCode']) { [uint32]$d.ConfigManagerErrorCode } else { [uint32]0 }
        $ids = @($hardware) + @($compatible)
        $name = if ($ids -contains 'ACPI\MSFT0101') { 'Trusted Platform Module 2.0' } else { 'Trusted Platform Module 1.2' }
        New-KvCim 'Win32_PnPEntity' ([ordered]@{
            Name = $name; Status = $(if ($code -eq 0) { 'OK' } else { 'Error' }); ClassGuid = '{d94ee5d8-d189-4994-83d2-f68d7d41b0e6}'
            CompatibleID = $compatible; ConfigManagerErrorCode = $code; DeviceID = [string]$d.DeviceID; HardwareID = $hardware
            Manufacturer = '(Standard)'; PNPClass = 'SecurityDevices'; PNPDeviceID = [string]$d.DeviceID; Present = $present
            Service = 'TPM' })
      }
    }
    'antivirusproduct' {
      # SecurityCenter2 (no published schema): displayName, instanceGuid,
      # pathToSignedProductExe and pathToSignedReportingExe as strings, environment
      # variables unexpanded ("windowsdefender://" for Defender), productState a uint32,
      # timestamp an RFC 1123 date as text.
      $i = 0
      foreach ($a in @($m.antivirusProducts)) {
        $name = if ($a -is [string]) { $a } else { $a.displayName }
        $state = if ($a -is [string]) { 266240 } else { $a.productState }
        $path = if ($a -is [string] -or $null -eq $a.path) { '' } else { [string]$a.path }
        New-KvCim 'AntiVirusProduct' ([ordered]@{
            displayName = $name; instanceGuid = ('{{{0:D8}-0000-4000-8000-000000000000}}' -f $i++)
            pathToSignedProductExe = $path; pathToSignedReportingExe = $path; productState = [uint32]$state
            timestamp = 'Mon, 02 Dec 2024 10:00:00 GMT' }) 'root/SecurityCenter2'
      }
    }
    'win32_baseboard' {
      # https://learn.microsoft.com/windows/win32/cimwin32prov/win32-baseboard: Manufacturer
      # and Product strings; the profile's baseBoard, or no instance without it.
      $b = $m.baseBoard
      if ($null -eq $b) { return }
      New-KvCim 'Win32_BaseBoard' ([ordered]@{
          Manufacturer = $b.Manufacturer; Name = 'Base Board'; Product = $b.Product; Tag = 'Base Board' })
    }
    'win32_tpm' {
      # https://learn.microsoft.com/windows/win32/secprov/win32-tpm: ManufacturerId uint32
      # (the vendor's four ASCII letters, big-endian), ManufacturerVersion string, the three
      # *_InitialValue booleans; the profile's win32Tpm, or no instance without it. A standard
      # user is refused before this.
      $w = $m.win32Tpm
      if ($null -eq $w) { return }
      $t = $m.tpm
      New-KvCim 'Win32_Tpm' ([ordered]@{
          IsActivated_InitialValue = [bool]$t.TpmActivated; IsEnabled_InitialValue = [bool]$t.TpmEnabled
          IsOwned_InitialValue = [bool]$t.TpmReady
          ManufacturerId = $(if ($null -eq $w.ManufacturerId) { $null } else { [uint32]$w.ManufacturerId })
          ManufacturerVersion = $(if ($null -eq $w.ManufacturerVersion) { $null } else { [string]$w.ManufacturerVersion })
          PSComputerName = $null }) 'root/cimv2/Security/MicrosoftTpm'
    }
    'win32_deviceguard' {
      # https://learn.microsoft.com/windows/security/hardware-security/enable-virtualization-based-protection-of-code-integrity
      # lists the properties: uint32 arrays for the security properties and services
      # (null when empty, as WMI gives an empty array), uint32 for the statuses. The
      # profile's "no-instance" gives none; "access-denied" is refused before this.
      $dg = $m.deviceGuard
      if ($dg -is [string]) { return }
      $available = if ($dg.PSObject.Properties['AvailableSecurityProperties']) { ConvertTo-KvNumberList $dg.AvailableSecurityProperties } else { [uint32[]]@(1, 2) }
      $running = ConvertTo-KvNumberList $dg.SecurityServicesRunning
      $status = if ($null -eq $dg.VirtualizationBasedSecurityStatus) { $null } else { [uint32]$dg.VirtualizationBasedSecurityStatus }
      New-KvCim 'Win32_DeviceGuard' ([ordered]@{
          AvailableSecurityProperties = $available; CodeIntegrityPolicyEnforcementStatus = [uint32]0
          InstanceIdentifier = '4ff40742-2649-41b8-bdd1-e80fad1cce80'; RequiredSecurityProperties = [uint32[]]@(0)
          SecurityServicesConfigured = $running; SecurityServicesRunning = $running
          UsermodeCodeIntegrityPolicyEnforcementStatus = [uint32]0; Version = '1.0'
          VirtualizationBasedSecurityStatus = $status; PSComputerName = $null }) 'root/Microsoft/Windows/DeviceGuard'
    }
  }
}

function ConvertTo-KvNumberList($v) {
  $n = @($v | Where-Object { $null -ne $_ })
  if ($n.Count -eq 0) { return $null }
  , [uint32[]]$n
}

$script:CimClasses = @{
  'root/cimv2'                          = @('win32_computersystem', 'win32_physicalmemory', 'win32_processor', 'win32_service', 'win32_pnpentity',
    'win32_baseboard')
  'root/cimv2/security/microsofttpm'    = @('win32_tpm')
  'root/securitycenter2'                = @('antivirusproduct')
  'root/microsoft/windows/deviceguard' = @('win32_deviceguard')
}

function Get-CimInstance {
  [CmdletBinding()]
  param(
    [Parameter(Position = 0, Mandatory)][string]$ClassName,
    [string]$Namespace = 'root/cimv2',
    [string]$Filter
  )
  $ns = $Namespace.Replace('\', '/').ToLowerInvariant()
  $known = $script:CimClasses[$ns]
  $target = "${Namespace}:$ClassName"
  # A refused query: WMI's WBEM_E_ACCESS_DENIED, "Access denied " as CimException gives
  # it (https://learn.microsoft.com/windows/win32/wmisdk/wmi-error-constants).
  # The TPM namespace's security admits administrators only: a standard user is refused
  # whatever the class.
  $refused = ($ns -eq 'root/microsoft/windows/deviceguard' -and $script:Machine.deviceGuard -is [string] -and $script:Machine.deviceGuard -eq 'access-denied') -or
    ($ns -eq 'root/cimv2/security/microsofttpm' -and -not (Test-KvElevated))
  if ($refused) {
    $ex = [Microsoft.Management.Infrastructure.CimException]::new('Access denied ')
    $PSCmdlet.WriteError((New-KvError $ex 'HRESULT 0x80041003' PermissionDenied $target))
    return
  }
  if ($null -eq $known) {
    $ex = [Microsoft.Management.Infrastructure.CimException]::new('Invalid namespace ')
    $PSCmdlet.WriteError((New-KvError $ex 'HRESULT 0x8004100e' MetadataError $target))
    return
  }
  if ($known -notcontains $ClassName.ToLowerInvariant()) {
    $ex = [Microsoft.Management.Infrastructure.CimException]::new('Invalid class ')
    $PSCmdlet.WriteError((New-KvError $ex 'HRESULT 0x80041010' MetadataError $target))
    return
  }
  $all = @(Get-KvCimInstances $ns $ClassName)
  if ($Filter) {
    # The WQL the scripts use: Property='x' (case-insensitive, as WQL compares strings).
    if ($Filter -notmatch "^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$") {
      $ex = [Microsoft.Management.Infrastructure.CimException]::new('Invalid query ')
      $PSCmdlet.WriteError((New-KvError $ex 'HRESULT 0x80041017' InvalidArgument $Filter))
      return
    }
    $property = $Matches[1]
    $want = $Matches[2].Replace("''", "'")
    $all = @($all | Where-Object { $_.$property -eq $want })
  }
  $all
}

# --- WMI through Windows PowerShell 5.1's Get-WmiObject (gone from 7, so this function
# is the only one). https://learn.microsoft.com/powershell/module/microsoft.powershell.management/get-wmiobject?view=powershell-5.1
# Win32_BIOS (https://learn.microsoft.com/windows/win32/cimwin32prov/win32-bios):
# SMBIOSBIOSVersion string and ReleaseDate as the ManagementObject gives a datetime, the
# DMTF text "YYYYMMDDHHMMSS.MMMMMM+UUU" (not a DateTime, as Get-CimInstance would give);
# the profile's bios, or no instance without it. Any other class: 'Invalid class "X"'
# (ManagementException, InvalidType), non-terminating.
function Get-WmiObject {
  [CmdletBinding()]
  param([Parameter(Position = 0, Mandatory)][Alias('ClassName')][string]$Class, [string]$Namespace = 'root\cimv2')
  $ns = $Namespace.Replace('/', '\')
  if ($Class -ne 'Win32_BIOS' -or $ns -ne 'root\cimv2') {
    $ex = [System.Management.Automation.RuntimeException]::new("Invalid class `"$Class`"")
    $PSCmdlet.WriteError((New-KvError $ex 'GetWMIManagementException' InvalidType $null))
    return
  }
  $b = $script:Machine.bios
  if ($null -eq $b) { return }
  $o = [pscustomobject][ordered]@{
    SMBIOSBIOSVersion = $(if ($null -eq $b.SMBIOSBIOSVersion) { $null } else { [string]$b.SMBIOSBIOSVersion })
    ReleaseDate = $(if ($null -eq $b.ReleaseDate) { $null } else { [string]$b.ReleaseDate })
  }
  $o.PSObject.TypeNames.Insert(0, 'System.Management.ManagementObject#root\cimv2\Win32_BIOS')
  $o
}

# --- Add-Type -MemberDefinition with a DllImport: the scripts' two P/Invoke types. Off
# Windows neither library exists, so each stands in as a compiled type with the same static
# method (name, parameters, out parameter, return type) answering from the machine loaded
# for the call. The types are compiled once per process under names of their own and read
# the machine from the process (AppDomain data set by Initialize-KvMachine), as every call
# gets a new runspace. Only the two member definitions the program sends are accepted.
#
# NtQuerySystemInformation (https://learn.microsoft.com/windows/win32/api/winternl/nf-winternl-ntquerysysteminformation)
# with SystemDmaGuardPolicyInformation (202): one BOOLEAN, Kernel DMA Protection on or off
# (https://learn.microsoft.com/windows/security/hardware-security/kernel-dma-protection-for-thunderbolt);
# the NTSTATUS is STATUS_SUCCESS, STATUS_INVALID_INFO_CLASS (0xC0000003) on a build that does
# not know the class, STATUS_INFO_LENGTH_MISMATCH (0xC0000004) for a buffer too small
# (https://learn.microsoft.com/openspecs/windows_protocols/ms-erref/596a1078-e883-4972-9bbc-49e60bebca55).
# GetFirmwareType (https://learn.microsoft.com/windows/win32/api/winbase/nf-winbase-getfirmwaretype):
# TRUE and the FIRMWARE_TYPE.
$script:NativeSource = @'
using System;
namespace KvModelNative {
  public static class DmaGuard {
    public static int NtQuerySystemInformation(int SystemInformationClass, byte[] SystemInformation, int SystemInformationLength, out int ReturnLength) {
      if (SystemInformationClass != 202) throw new NotSupportedException("the model answers information class 202 only, not " + SystemInformationClass);
      object v = AppDomain.CurrentDomain.GetData("KvKernelDmaProtection");
      if (v == null) throw new InvalidOperationException("no machine is loaded (KvKernelDmaProtection)");
      ReturnLength = 0;
      if (v is string) return unchecked((int)0xC0000003);
      ReturnLength = 1;
      if (SystemInformationLength < 1) return unchecked((int)0xC0000004);
      if (SystemInformation == null || SystemInformation.Length < SystemInformationLength) throw new ArgumentException("the buffer is shorter than SystemInformationLength");
      SystemInformation[0] = (bool)v ? (byte)1 : (byte)0;
      return 0;
    }
  }
  public static class Firmware {
    public static bool GetFirmwareType(out int FirmwareType) {
      object v = AppDomain.CurrentDomain.GetData("KvFirmwareType");
      if (v == null) throw new InvalidOperationException("no machine is loaded (KvFirmwareType)");
      FirmwareType = (int)v;
      return true;
    }
  }
}
'@

$script:NativeMembers = @{
  'KvNative.DmaGuard' = @('DmaGuard', '[DllImport("ntdll.dll")] public static extern int NtQuerySystemInformation(int SystemInformationClass, byte[] SystemInformation, int SystemInformationLength, out int ReturnLength);')
  'KvNative.Firmware' = @('Firmware', '[DllImport("kernel32.dll")] public static extern bool GetFirmwareType(out int FirmwareType);')
}

# Compiled when the first runspace loads the model (the engine's warm-up call), not while
# a call waits.
if ($null -eq [AppDomain]::CurrentDomain.GetData('KvNativeTypes')) {
  $compiled = @{}
  foreach ($t in Microsoft.PowerShell.Utility\Add-Type -TypeDefinition $script:NativeSource -PassThru) { $compiled[$t.Name] = $t }
  [AppDomain]::CurrentDomain.SetData('KvNativeTypes', $compiled)
}

function Add-Type {
  [CmdletBinding()]
  param(
    [Parameter(Position = 0, Mandatory)][string]$Name,
    [Parameter(Position = 1, Mandatory)][string[]]$MemberDefinition,
    [Alias('NS')][string]$Namespace,
    [switch]$PassThru
  )
  $key = "$Namespace.$Name"
  $known = $script:NativeMembers[$key]
  if ($null -eq $known -or ($MemberDefinition -join "`n") -cne $known[1]) {
    $ex = [System.NotImplementedException]::new("the Windows model has no stand-in for Add-Type -Namespace $Namespace -Name $Name -MemberDefinition '$($MemberDefinition -join "`n")'")
    $PSCmdlet.ThrowTerminatingError((New-KvError $ex 'KvModelNoStandIn' NotImplemented $key))
  }
  if ($PassThru) { ([AppDomain]::CurrentDomain.GetData('KvNativeTypes'))[$known[0]] }
}

# --- Storage: Get-Disk. PartitionStyle reads as text (GPT, MBR, RAW) through the Storage
# module's type data; IsBoot and IsSystem are booleans.
function Get-Disk {
  [CmdletBinding()]
  param()
  $style = $script:Machine.bootDiskPartitionStyle
  if ($null -ne $style) {
    [pscustomobject][ordered]@{ Number = [uint32]0; FriendlyName = 'NVMe Disk'; IsBoot = $true; IsSystem = $true
      PartitionStyle = [string]$style; Size = [uint64]512110190592 }
  } else {
    # No boot or system disk visible: a data disk only.
    [pscustomobject][ordered]@{ Number = [uint32]1; FriendlyName = 'USB Disk'; IsBoot = $false; IsSystem = $false
      PartitionStyle = 'RAW'; Size = [uint64]32010928128 }
  }
}

# --- Secure Boot. https://learn.microsoft.com/powershell/module/secureboot/confirm-securebootuefi:
# $True or $False on UEFI; "Cmdlet not supported on this platform." on BIOS;
# "Unable to set proper privileges. Access was denied." without elevation. Both throw.
function Confirm-SecureBootUEFI {
  [CmdletBinding()]
  param()
  $m = $script:Machine
  if (-not (Test-KvElevated)) {
    $ex = [System.UnauthorizedAccessException]::new('Unable to set proper privileges. Access was denied.')
    $PSCmdlet.ThrowTerminatingError((New-KvError $ex 'System.UnauthorizedAccessException' PermissionDenied $null))
  }
  if ($m.firmware -eq 'BIOS' -or $m.secureBoot -eq 'NotSupported') {
    $ex = [System.PlatformNotSupportedException]::new('Cmdlet not supported on this platform.')
    $PSCmdlet.ThrowTerminatingError((New-KvError $ex 'System.PlatformNotSupportedException' NotImplemented $null))
  }
  switch ($m.secureBoot) {
    'Enabled' { $true }
    'Disabled' { $false }
    default {
      # The firmware variable cannot be read.
      $ex = [System.ComponentModel.Win32Exception]::new(1, 'Variable is currently undefined: 0xC0000100')
      $PSCmdlet.ThrowTerminatingError((New-KvError $ex 'System.ComponentModel.Win32Exception' InvalidOperation $null))
    }
  }
}

# --- TPM. https://learn.microsoft.com/powershell/module/trustedplatformmodule/get-tpm gives
# the TpmObject (TpmPresent, TpmReady, TpmEnabled, TpmActivated booleans, ManufacturerIdTxt).
# Without elevation it throws "Access denied." (UnauthorizedAccessException).
function Get-Tpm {
  [CmdletBinding()]
  param()
  if (-not (Test-KvElevated)) {
    $ex = [System.UnauthorizedAccessException]::new('Access denied.')
    $PSCmdlet.ThrowTerminatingError((New-KvError $ex 'System.UnauthorizedAccessException' NotSpecified $null))
  }
  $t = $script:Machine.tpm
  $o = [pscustomobject][ordered]@{
    TpmPresent = [bool]$t.TpmPresent; TpmReady = [bool]$t.TpmReady; TpmEnabled = [bool]$t.TpmEnabled
    TpmActivated = [bool]$t.TpmActivated; TpmOwned = [bool]$t.TpmReady; RestartPending = $false
    ManufacturerId = [uint32]0; ManufacturerIdTxt = $t.ManufacturerIdTxt; ManagedAuthLevel = 'Full'
    OwnerAuth = $null; OwnerClearDisabled = $false; AutoProvisioning = 'Enabled'; LockedOut = $false
  }
  $o.PSObject.TypeNames.Insert(0, 'Microsoft.Tpm.Commands.TpmObject')
  $o
}

# --- Defender: the MSFT_MpComputerStatus instance (booleans, the engine version as text).
# https://learn.microsoft.com/powershell/module/defender/get-mpcomputerstatus shows the
# instance. The cmdlet is a CIM (CDXML) function, so its error ids end in its own name, as
# the model's do: with Defender's service stopped (often so while another antivirus is
# active; the profile's "defender": null) the CIM call fails with HRESULT 0x800106ba and
# Windows' text for it, "A general error occurred that is not covered by a more specific
# error code." (reported with CrowdStrike: github.com/scipag/HardeningKitty issue 52), a
# non-terminating error.
function Get-MpComputerStatus {
  [CmdletBinding()]
  param()
  $d = $script:Machine.defender
  if ($null -eq $d) {
    $ex = [Microsoft.Management.Infrastructure.CimException]::new('A general error occurred that is not covered by a more specific error code.')
    $PSCmdlet.WriteError((New-KvError $ex 'HRESULT 0x800106ba' NotSpecified 'MSFT_MpComputerStatus'))
    return
  }
  New-KvCim 'MSFT_MpComputerStatus' ([ordered]@{
      AMEngineVersion = [string]$d.AMEngineVersion; AMServiceEnabled = $true
      AntivirusEnabled = [bool]$d.AntivirusEnabled; RealTimeProtectionEnabled = [bool]$d.RealTimeProtectionEnabled })
}

# --- Optional features (DISM). The State is the DISM FeatureState enum; without elevation
# the cmdlet throws "The requested operation requires elevation." (COMException), which
# -ErrorAction does not hide. An unknown name gives no object.
function Get-WindowsOptionalFeature {
  [CmdletBinding()]
  param([switch]$Online, [string]$FeatureName)
  if (-not (Test-KvElevated)) {
    $ex = [System.Runtime.InteropServices.COMException]::new('The requested operation requires elevation.', -2147024156)
    $PSCmdlet.ThrowTerminatingError((New-KvError $ex 'Microsoft.Dism.Commands.GetWindowsOptionalFeatureCommand' NotSpecified $null))
  }
  foreach ($p in $script:Machine.optionalFeatures.PSObject.Properties) {
    if ($p.Name -ne $FeatureName) { continue }
    $state = $null
    if (-not [enum]::TryParse([KvFeatureState], [string]$p.Value, $false, [ref]$state) -or [string]$p.Value -notmatch '^[A-Za-z]+$') {
      throw "profile: optionalFeatures.$($p.Name) is `"$($p.Value)`", not a state Get-WindowsOptionalFeature gives ($([enum]::GetNames([KvFeatureState]) -join ', '))"
    }
    $o = [pscustomobject][ordered]@{ FeatureName = $p.Name; DisplayName = $p.Name; State = $state; RestartRequired = 'Possible' }
    $o.PSObject.TypeNames.Insert(0, 'Microsoft.Dism.Commands.AdvancedFeatureObject')
    return $o
  }
}

# --- Services and processes.
# Get-Service -Name: "Cannot find any service with service name 'X'." (ServiceCommandException,
# NoServiceFoundForGivenName); Get-Process -Name: 'Cannot find a process with the name "X".
# Verify the process name and call the cmdlet again.' (ProcessCommandException,
# NoProcessFoundForGivenName). Both non-terminating; names compared ignoring case.
function Get-Service {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string[]]$Name)
  foreach ($n in $Name) {
    $hit = $script:Machine.services.PSObject.Properties | Where-Object { $_.Name -eq $n } | Select-Object -First 1
    if (-not $hit) {
      $ex = [System.InvalidOperationException]::new("Cannot find any service with service name '$n'.")
      $PSCmdlet.WriteError((New-KvError $ex 'NoServiceFoundForGivenName' ObjectNotFound $n))
      continue
    }
    $status = $hit.Value
    $parsed = $null
    if ([enum]::TryParse([KvServiceStatus], [string]$status, $true, [ref]$parsed)) { $status = $parsed }
    $o = [pscustomobject][ordered]@{ Status = $status; Name = $hit.Name; DisplayName = $hit.Name }
    $o.PSObject.TypeNames.Insert(0, 'System.ServiceProcess.ServiceController')
    $o
  }
}

function Get-Process {
  [CmdletBinding()]
  param([Parameter(Position = 0)][string[]]$Name)
  foreach ($n in $Name) {
    $hits = @($script:Machine.processes | Where-Object { $_ -eq $n })
    if ($hits.Count -eq 0) {
      $ex = [System.InvalidOperationException]::new("Cannot find a process with the name `"$n`". Verify the process name and call the cmdlet again.")
      $PSCmdlet.WriteError((New-KvError $ex 'NoProcessFoundForGivenName' ObjectNotFound $n))
      continue
    }
    $id = 1000
    foreach ($h in $hits) {
      $o = [pscustomobject][ordered]@{ Id = $id++; ProcessName = $h; Name = $h }
      $o.PSObject.TypeNames.Insert(0, 'System.Diagnostics.Process')
      $o
    }
  }
}

# --- dism.exe, called by any path (the session's command lookup hands it here). It writes
# its report to standard output, which PowerShell reads as one string per line, and exits
# with its code ($LASTEXITCODE). Not elevated: "Error: 740 / Elevated permissions are
# required to run DISM." and exit code 740.
# https://learn.microsoft.com/windows-hardware/manufacture/desktop/repair-a-windows-image
function Invoke-KvDism {
  $d = $script:Machine.dism
  $code = [int]$d.exitCode
  $text = [string]$d.output
  if (-not (Test-KvElevated)) {
    $code = 740
    $text = "`r`nDeployment Image Servicing and Management tool`r`nVersion: 10.0.19041.3636`r`n`r`n`r`nError: 740`r`n`r`nElevated permissions are required to run DISM.`r`nUse an elevated command prompt to complete these tasks.`r`n"
  }
  $lines = $text -split "`r?`n"
  if ($lines.Count -gt 0 -and $lines[-1] -eq '') { $lines = $lines[0..($lines.Count - 2)] }
  $lines
  $global:LASTEXITCODE = $code
}

# --- The elevation query's .NET types. WindowsIdentity.GetCurrent() throws off Windows, so
# the engine host maps [Security.Principal.WindowsIdentity] and [...WindowsPrincipal] to
# these two (type accelerators, in place before the script is compiled).
# [IO.File]::Exists answers for the machine's files: a Windows path exists when the
# profile says so; any other path is looked up on this machine.
# --- Test-Path for a Windows file path: whether the machine has that file (the profile's
# antivirus paths); any other path goes to the cmdlet itself.
function Test-Path {
  [CmdletBinding(DefaultParameterSetName = 'Path')]
  param(
    [Parameter(Position = 0, ParameterSetName = 'Path', Mandatory)][string[]]$Path,
    [Parameter(ParameterSetName = 'LiteralPath', Mandatory)][string[]]$LiteralPath,
    [Microsoft.PowerShell.Commands.TestPathType]$PathType = 'Any'
  )
  $paths = if ($PSCmdlet.ParameterSetName -eq 'Path') { $Path } else { $LiteralPath }
  foreach ($p in $paths) {
    if ($p -match '^[A-Za-z]:\\') {
      $PathType -ne 'Container' -and ([AppDomain]::CurrentDomain.GetData('KvExistingFiles')).Contains($p)
    } elseif ($PSCmdlet.ParameterSetName -eq 'Path') {
      Microsoft.PowerShell.Management\Test-Path -Path $p -PathType $PathType
    } else {
      Microsoft.PowerShell.Management\Test-Path -LiteralPath $p -PathType $PathType
    }
  }
}

class KvFile {
  static [bool] Exists([string]$path) {
    if ($path -match '^[A-Za-z]:\\') { return ([AppDomain]::CurrentDomain.GetData('KvExistingFiles')).Contains($path) }
    return [System.IO.File]::Exists($path)
  }
}

class KvWindowsIdentity {
  [string]$Name = 'DESKTOP-KV\user'
  static [KvWindowsIdentity] GetCurrent() { return [KvWindowsIdentity]::new() }
}

class KvWindowsPrincipal {
  [KvWindowsIdentity]$Identity
  KvWindowsPrincipal([KvWindowsIdentity]$identity) { $this.Identity = $identity }
  [bool] IsInRole([System.Security.Principal.WindowsBuiltInRole]$role) {
    if ($role -eq [System.Security.Principal.WindowsBuiltInRole]::Administrator) { return [bool][AppDomain]::CurrentDomain.GetData('KvElevated') }
    return $role -eq [System.Security.Principal.WindowsBuiltInRole]::User
  }
}

# Microsoft.Dism.Commands.FeatureState and System.ServiceProcess.ServiceControllerStatus,
# printed by name as Windows prints them. The feature states are the DISM API's
# (https://learn.microsoft.com/windows-hardware/manufacture/desktop/dism/dismpackagefeaturestate-enumeration:
# installed, install pending, uninstall pending, removed, partially installed) under the
# cmdlet's names; "Disable Pending" with a space is dism.exe's text, never the cmdlet's.
enum KvFeatureState {
  Disabled = 0; Enabled = 2; EnablePending = 3; DisablePending = 4; DisabledWithPayloadRemoved = 6
  EnabledWithPayloadRemoved = 7; PartiallyInstalled = 8
}

enum KvServiceStatus {
  Stopped = 1; StartPending = 2; StopPending = 3; Running = 4; ContinuePending = 5; PausePending = 6; Paused = 7
}

function Register-KvTypes {
  $ta = [psobject].Assembly.GetType('System.Management.Automation.TypeAccelerators')
  foreach ($pair in @(@('Security.Principal.WindowsIdentity', [KvWindowsIdentity]),
      @('Security.Principal.WindowsPrincipal', [KvWindowsPrincipal]), @('IO.File', [KvFile]))) {
    $null = $ta::Remove($pair[0])
    $ta::Add($pair[0], $pair[1])
  }
}

Export-ModuleMember -Function Initialize-KvMachine, Initialize-KvSession, Register-KvTypes, Get-ItemProperty, Test-Path,
  Get-CimInstance, Get-WmiObject, Add-Type, Get-Disk, Confirm-SecureBootUEFI, Get-Tpm, Get-MpComputerStatus, Get-WindowsOptionalFeature,
  Get-Service, Get-Process
