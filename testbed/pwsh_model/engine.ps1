# The real engine behind the simulated PC: a warm PowerShell that runs each call's
# command in a fresh runspace against the Windows model (KvWindows.psm1).
#
#   pwsh -NoProfile -NonInteractive -File testbed/pwsh_model/engine.ps1 -Socket /tmp/kv-engine.sock
#
# Listens on a Unix socket. The simulated PC (SIMULATED_PC_ENGINE=<socket>) connects once
# per call and sends the profile's path, a line feed and the command it received after
# -Command, then closes its sending side. The answer is a run of frames, each a letter, a
# byte count, a line feed and that many bytes of UTF-8: "O" standard output, "E" standard
# error, in the order the command wrote them, then "X" and the exit status as text.
#
# Each call gets a new runspace, so nothing of one script is seen by the next; the model is
# loaded and the profile's culture set before the command is compiled. The command itself
# runs unchanged. Output is formatted as the console host formats it (Out-String per
# object), error records in Windows PowerShell 5.1's NormalView, without colour; the exit
# status follows powershell.exe -Command: 1 when the last statement failed or the command
# threw, else 0 (a line after the command records $?). The engine prints
# "engine: listening on <socket>" on standard output once the first calls can be served.
param(
  [Parameter(Mandatory)][string]$Socket,
  # Stop after this many seconds without a call (0: never).
  [int]$IdleSeconds = 0
)

$ErrorActionPreference = 'Stop'
# Error records are formatted here, in Windows PowerShell 5.1's view and without colour.
$ErrorView = 'NormalView'
$PSStyle.OutputRendering = 'PlainText'
$model = Join-Path $PSScriptRoot 'KvWindows.psm1'
$utf8 = [System.Text.UTF8Encoding]::new($false)
# One session state for every runspace: the default commands and the model.
$script:SessionState = [System.Management.Automation.Runspaces.InitialSessionState]::CreateDefault2()
$script:SessionState.ImportPSModule($model)

function Format-KvRecord($record) {
  if ($record -is [System.Management.Automation.ErrorRecord]) {
    return @('E', (($record | Out-String -Width 120).TrimStart("`n")))
  }
  if ($record -is [System.Management.Automation.WarningRecord]) { return @('O', "WARNING: $($record.Message)`n") }
  return @('O', ($record | Out-String -Width 120))
}

# Opening a runspace costs most of a call, so the next one is opened while no call waits.
$script:Spare = $null
function New-KvRunspace {
  $rs = [runspacefactory]::CreateRunspace($script:SessionState)
  $rs.ThreadOptions = 'UseCurrentThread'
  $rs.Open()
  $session = [powershell]::Create()
  $session.Runspace = $rs
  $null = $session.AddScript('Initialize-KvSession').Invoke()
  $session.Dispose()
  $rs
}

function Get-KvSpareRunspace {
  $rs = if ($script:Spare) { $script:Spare } else { New-KvRunspace }
  $script:Spare = $null
  $rs
}

function Invoke-KvCall([string]$ProfilePath, [string]$Command) {
  $frames = [System.Collections.Generic.List[object]]::new()
  $culture = 'en-US'
  $decimalSymbol = $null
  try {
    $machine = Get-Content -LiteralPath $ProfilePath -Raw | ConvertFrom-Json
    if ($machine.decimalComma) { $culture = 'ru-RU' }
    if ($machine.decimalSymbol) { $decimalSymbol = [string]$machine.decimalSymbol }
  } catch {
    $frames.Add(@('E', "engine: cannot read the profile ${ProfilePath}: $($_.Exception.Message)`n"))
    $frames.Add(@('X', '66'))
    return $frames
  }
  $before = [System.Globalization.CultureInfo]::CurrentCulture
  $info = [System.Globalization.CultureInfo]::GetCultureInfo($culture)
  if ($decimalSymbol) {
    # The decimal symbol a user set in the regional settings: the culture's own
    # numbers then print with it.
    $info = [System.Globalization.CultureInfo]$info.Clone()
    $info.NumberFormat.NumberDecimalSeparator = $decimalSymbol
  }
  [System.Globalization.CultureInfo]::CurrentCulture = $info
  $rs = Get-KvSpareRunspace
  try {
    $setup = [powershell]::Create()
    $setup.Runspace = $rs
    $null = $setup.AddScript('param($p) Initialize-KvMachine -ProfilePath $p; Register-KvTypes; $global:ErrorView = ''NormalView''; $PSStyle.OutputRendering = ''PlainText''').AddArgument($ProfilePath)
    $null = $setup.Invoke()
    # A model that could not be set up would leave the command to pwsh's own cmdlets: the
    # call fails loudly instead.
    $setupErrors = @($setup.Streams.Error)
    $setup.Dispose()
    if ($setupErrors.Count) {
      $frames.Add(@('E', "engine: the model could not be set up for ${ProfilePath}: $($setupErrors -join '; ')`n"))
      $frames.Add(@('X', '70'))
      return $frames
    }

    # A machine whose PowerShell runs in Constrained Language Mode: the session is
    # switched before the command, as App Control switches Windows PowerShell 5.1 for
    # every -Command. The model's own functions keep the module's full language.
    if ($machine.languageMode -eq 'ConstrainedLanguage') {
      $clm = [powershell]::Create()
      $clm.Runspace = $rs
      $null = $clm.AddScript('$ExecutionContext.SessionState.LanguageMode = ''ConstrainedLanguage''').Invoke()
      $clm.Dispose()
    }

    $ps = [powershell]::Create()
    $ps.Runspace = $rs
    # The status probe goes on a line of its own after the command, which it leaves as it
    # is: $? there is the last statement's success, what powershell.exe -Command exits on.
    $null = $ps.AddScript($Command + "`n" + '$global:KvLastStatementSucceeded = $?')
    $ps.Commands.Commands[0].MergeMyResults('Error', 'Output')
    $failed = $false
    $results = $null
    try {
      $results = $ps.Invoke()
    } catch {
      $failed = $true
      $inner = $_.Exception
      while ($inner.InnerException -and $inner -is [System.Management.Automation.MethodInvocationException]) { $inner = $inner.InnerException }
      $er = if ($inner -is [System.Management.Automation.IContainsErrorRecord]) { $inner.ErrorRecord } else { $_ }
      $results = @($er)
    }
    foreach ($r in $results) {
      $f = Format-KvRecord $r
      if ($f[1].Length -gt 0) { $frames.Add($f) }
    }
    foreach ($r in $ps.Streams.Error) { $frames.Add((Format-KvRecord $r)) }
    $ps.Dispose()
    if (-not $failed) {
      $last = [powershell]::Create()
      $last.Runspace = $rs
      $ok = $last.AddScript('$global:KvLastStatementSucceeded').Invoke()
      $failed = -not ($ok.Count -gt 0 -and $ok[0])
      $last.Dispose()
    }
    $frames.Add(@('X', $(if ($failed) { '1' } else { '0' })))
  } finally {
    $rs.Dispose()
    [System.Globalization.CultureInfo]::CurrentCulture = $before
  }
  return $frames
}

function Read-KvRequest([System.Net.Sockets.Socket]$client) {
  $ms = [System.IO.MemoryStream]::new()
  $buf = [byte[]]::new(65536)
  while (($n = $client.Receive($buf)) -gt 0) { $ms.Write($buf, 0, $n) }
  $text = $utf8.GetString($ms.ToArray())
  $nl = $text.IndexOf("`n")
  if ($nl -lt 0) { return $null }
  return @($text.Substring(0, $nl), $text.Substring($nl + 1))
}

function Send-KvFrames([System.Net.Sockets.Socket]$client, $frames) {
  $ms = [System.IO.MemoryStream]::new()
  foreach ($f in $frames) {
    $body = $utf8.GetBytes([string]$f[1])
    $head = $utf8.GetBytes($f[0] + $body.Length + "`n")
    $ms.Write($head, 0, $head.Length)
    $ms.Write($body, 0, $body.Length)
  }
  $bytes = $ms.ToArray()
  $sent = 0
  while ($sent -lt $bytes.Length) { $sent += $client.Send($bytes, $sent, $bytes.Length - $sent, 'None') }
}

# A first call compiles most of what every call needs; made before anyone waits on it, it
# keeps the program's first calls inside their time limits.
$warm = Join-Path ([System.IO.Path]::GetTempPath()) "kv-engine-warm-$PID.json"
Set-Content -LiteralPath $warm -Value '{"admin": true, "memoryBytes": 8589934592, "windowsVersion": {"UBR": 1}}'
$null = Invoke-KvCall $warm ('$p=[Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::GetCurrent(); $p.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator); ' +
  '([math]::Round((Get-CimInstance Win32_ComputerSystem).TotalPhysicalMemory/1GB,1)).ToString([Globalization.CultureInfo]::InvariantCulture); Get-ItemProperty ''HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion'' | Select-Object UBR | ConvertTo-Json -Compress')
Remove-Item -LiteralPath $warm
$script:Spare = New-KvRunspace

if (Test-Path -LiteralPath $Socket) { Remove-Item -LiteralPath $Socket }
$listener = [System.Net.Sockets.Socket]::new('Unix', 'Stream', 'Unspecified')
$listener.Bind([System.Net.Sockets.UnixDomainSocketEndPoint]::new($Socket))
$listener.Listen(64)
[Console]::Out.WriteLine("engine: listening on $Socket")
[Console]::Out.Flush()
try {
  while ($true) {
    if ($IdleSeconds -gt 0 -and -not $listener.Poll($IdleSeconds * 1000000, 'SelectRead')) { break }
    $client = $listener.Accept()
    try {
      $req = Read-KvRequest $client
      $frames = if ($req) { Invoke-KvCall $req[0] $req[1] } else { @(, @('E', "engine: malformed request`n")), @('X', '64') }
      Send-KvFrames $client $frames
      $client.Dispose()
      $client = $null
      $script:Spare = New-KvRunspace
    } catch {
      [Console]::Error.WriteLine("engine: $($_.Exception.Message)")
    } finally {
      if ($client) { $client.Dispose() }
    }
  }
} finally {
  $listener.Dispose()
  Remove-Item -LiteralPath $Socket -ErrorAction SilentlyContinue
}
