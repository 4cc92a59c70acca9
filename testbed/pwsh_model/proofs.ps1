# The real-engine proofs (testbed/pwsh_model/README.md), one per run:
#
#   pwsh -NoProfile -File testbed/pwsh_model/proofs.ps1 -Proof Parse|Planted|Answers|Runs -Bin build/native/bin
#
#   Parse    every script the program sends, gathered from whole runs over every profile
#            (each call recorded by bench-record-calls), parses in pwsh's parser, and none
#            uses syntax Windows PowerShell 5.1 lacks.
#   Planted  the 5.1 check refuses a planted script for each construct it knows.
#   Answers  for every profile and every gathered script, the real engine against the
#            model prints, trimmed as the program trims, what the simulated PC prints;
#            the exit status and the first line of standard error agree too.
#   Runs     whole runs through the real engine give the same exit status, screen, problem
#            list, text report and JSON report as through the simulated PC, in English and
#            in Russian.
# Exit status 0 when the proof holds (its last line then reads "<proof>: holds in N s"), 1
# with every difference listed when it does not, and 1 at once when this pwsh is not the
# pinned version (scripts/install-deps puts it in ~/.dotnet/tools).
param(
  [Parameter(Mandatory)][ValidateSet('Parse', 'Planted', 'Answers', 'Runs')][string]$Proof,
  [Parameter(Mandatory)][string]$Bin,
  # The profiles of the Runs proof, comma-separated.
  [string]$RunProfiles = 'healthy,budget-laptop,tweaked-build,broken,repair-needed,third-party-av,restricted',
  # The PowerShell the proofs were measured with; any other fails them.
  [string]$PinnedVersion = '7.6.9'
)

if ($PSVersionTable.PSVersion.ToString() -ne $PinnedVersion) {
  Write-Host ("FAILED: this is PowerShell {0} ({1}), not the pinned {2}: put ~/.dotnet/tools first on PATH or remove the other pwsh" -f
    $PSVersionTable.PSVersion, [Environment]::ProcessPath, $PinnedVersion)
  exit 1
}

$ErrorActionPreference = 'Stop'
$Bin = (Resolve-Path -LiteralPath $Bin).Path
$work = Join-Path ([System.IO.Path]::GetTempPath()) ("kv-pwsh-proof-" + $PID)
$null = New-Item -ItemType Directory -Path $work -Force
$clock = [System.Diagnostics.Stopwatch]::StartNew()

# --- Syntax Windows PowerShell 5.1 does not have, found in the AST of 7.6's parser.
# Cmdlet parameters added after 5.1, by cmdlet; matched by prefix as the binder does.
$script:NewParameters = @{
  'ForEach-Object'   = @('Parallel', 'ThrottleLimit', 'TimeoutSeconds', 'AsJob', 'UseNewRunspace')
  '%'                = @('Parallel', 'ThrottleLimit', 'TimeoutSeconds', 'AsJob', 'UseNewRunspace')
  'foreach'          = @('Parallel', 'ThrottleLimit', 'TimeoutSeconds', 'AsJob', 'UseNewRunspace')
  'ConvertFrom-Json' = @('AsHashtable', 'Depth', 'NoEnumerate', 'DateKind')
  'ConvertTo-Json'   = @('AsArray', 'EscapeHandling', 'EnumsAsStrings')
  'Select-Object'    = @('SkipIndex', 'CaseInsensitive')
  'Get-Content'      = @('AsByteStream')
  'Test-Connection'  = @('TargetName', 'TcpPort')
}
# Commands 5.1 does not have.
$script:NewCommands = @('Test-Json', 'Get-Error', 'Join-String', 'ConvertFrom-Markdown', 'Get-Uptime', 'Remove-Alias')

function Find-Kv51Problems([string]$Text) {
  $tokens = $null
  $errors = $null
  $ast = [System.Management.Automation.Language.Parser]::ParseInput($Text, [ref]$tokens, [ref]$errors)
  $problems = [System.Collections.Generic.List[string]]::new()
  foreach ($e in $errors) { $problems.Add("parse error at $($e.Extent.StartOffset): $($e.Message)") }
  if ($errors.Count) { return $problems }
  $found = $ast.FindAll({ $true }, $true)
  foreach ($n in $found) {
    $t = $n.GetType().Name
    switch ($t) {
      'TernaryExpressionAst' { $problems.Add("ternary operator ? : ($n)") }
      'PipelineChainAst' { $problems.Add("pipeline chain $($n.Operator) ($n)") }
      'BinaryExpressionAst' { if ($n.Operator -eq 'QuestionQuestion') { $problems.Add("null-coalescing ?? ($n)") } }
      'AssignmentStatementAst' { if ($n.Operator -eq 'QuestionQuestionEquals') { $problems.Add("null-coalescing assignment ??= ($n)") } }
      { $_ -in 'MemberExpressionAst', 'InvokeMemberExpressionAst' } { if ($n.NullConditional) { $problems.Add("null-conditional member access ?. ($n)") } }
      'IndexExpressionAst' { if ($n.NullConditional) { $problems.Add("null-conditional index ?[] ($n)") } }
      'ScriptBlockAst' { if ($n.CleanBlock) { $problems.Add("clean block ($($n.CleanBlock))") } }
      'CommandAst' {
        $name = $n.GetCommandName()
        if (-not $name) { break }
        if ($script:NewCommands -contains $name) { $problems.Add("command $name ($n)") }
        $key = $script:NewParameters.Keys | Where-Object { $_ -eq $name } | Select-Object -First 1
        if ($key) {
          foreach ($p in $n.CommandElements | Where-Object { $_ -is [System.Management.Automation.Language.CommandParameterAst] }) {
            foreach ($newer in $script:NewParameters[$key]) {
              if ($newer.StartsWith($p.ParameterName, [StringComparison]::OrdinalIgnoreCase) -and $p.ParameterName.Length -ge 2) {
                $problems.Add("$name -$newer ($n)")
              }
            }
          }
        }
      }
    }
  }
  return $problems
}

# --- Processes.
function Invoke-KvProcess([string]$File, [string[]]$Arguments, [hashtable]$Environment, [string]$InputText = '') {
  $psi = [System.Diagnostics.ProcessStartInfo]::new($File)
  foreach ($a in $Arguments) { $psi.ArgumentList.Add($a) }
  foreach ($k in $Environment.Keys) { $psi.Environment[$k] = [string]$Environment[$k] }
  $psi.RedirectStandardOutput = $true
  $psi.RedirectStandardError = $true
  $psi.RedirectStandardInput = $true
  $psi.UseShellExecute = $false
  $psi.StandardOutputEncoding = [System.Text.UTF8Encoding]::new($false)
  $psi.StandardErrorEncoding = [System.Text.UTF8Encoding]::new($false)
  $p = [System.Diagnostics.Process]::Start($psi)
  $err = $p.StandardError.ReadToEndAsync()
  $out = $p.StandardOutput.ReadToEndAsync()
  $p.StandardInput.Write($InputText)
  $p.StandardInput.Close()
  $p.WaitForExit()
  [pscustomobject]@{ Out = $out.Result; Err = $err.Result; Exit = $p.ExitCode }
}

# A copy of a profile for the proofs: no timing, no hangs (a hang is a wait, not a fact),
# and with -NoFaults none of the injected faults either.
function New-KvProofProfile([string]$Name, [switch]$NoFaults) {
  $m = Get-Content -LiteralPath (Join-Path $Bin "profiles/$Name.json") -Raw | ConvertFrom-Json
  $m.PSObject.Properties.Remove('timing')
  if ($NoFaults) { $m.PSObject.Properties.Remove('faults') }
  elseif ($m.faults) {
    foreach ($f in $m.faults.PSObject.Properties) { $f.Value.PSObject.Properties.Remove('hangSeconds') }
  }
  $path = Join-Path $work ("$Name" + $(if ($NoFaults) { '.nofaults' } else { '' }) + '.json')
  $m | ConvertTo-Json -Depth 10 | Set-Content -LiteralPath $path -Encoding utf8NoBOM
  $path
}

function Get-KvProfileNames { Get-ChildItem -LiteralPath (Join-Path $Bin 'profiles') -Filter *.json | ForEach-Object BaseName | Sort-Object }

$script:BasePath = $env:PATH

# Every call of a whole run over every profile, recorded by bench-record-calls: the
# distinct argument vectors, and the script ids the simulated PC logged.
function Get-KvGatheredCalls {
  $calls = [ordered]@{}
  $ids = [System.Collections.Generic.HashSet[string]]::new()
  foreach ($name in Get-KvProfileNames) {
    $profilePath = New-KvProofProfile $name
    $record = Join-Path $work "calls-$name.jsonl"
    $log = Join-Path $work "log-$name.txt"
    $envs = @{ PATH = (Join-Path $Bin 'benchrec') + ':' + $script:BasePath; KV_BENCH_RECORD = $record
      SIMULATED_PC_PROFILE = $profilePath; SIMULATED_PC_LOG = $log }
    $r = Invoke-KvProcess (Join-Path $Bin 'kvor-vozovod') @('-lang', 'en', '-non-interactive', '-no-color') $envs
    if ($r.Exit -ne 0) { throw "the run of $name ended with $($r.Exit): $($r.Err)" }
    foreach ($line in Get-Content -LiteralPath $record) {
      $argv = [string[]]($line | ConvertFrom-Json)
      $calls[$argv[3]] = $argv
    }
    foreach ($id in Get-Content -LiteralPath $log) { $null = $ids.Add($id) }
  }
  # Each kind of script, the fallbacks included, must have been sent by some profile: every
  # id the simulated PC knows, as it lists them itself.
  $known = Invoke-KvProcess (Join-Path $Bin 'simpc/powershell.exe') @('--script-ids') @{}
  $wanted = @($known.Out -split "`n" | Where-Object { $_ })
  if ($known.Exit -ne 0 -or -not $wanted.Count) { throw "simulated-pc --script-ids ended with $($known.Exit) and listed $($wanted.Count) ids: $($known.Err)" }
  $missing = @($wanted | Where-Object { $w = $_; -not ($ids | Where-Object { $_ -like $w }) })
  if ($missing.Count) { throw "no profile's run sent: $($missing -join ', ')" }
  if ($ids.Contains('unknown')) { throw 'a run sent a script the simulated PC does not know' }
  Write-Host ("gathered {0} distinct scripts ({1} script ids) from {2} profiles" -f $calls.Count, $ids.Count, @(Get-KvProfileNames).Count)
  , @($calls.Values)
}

# --- The engine.
function Start-KvEngine {
  $socket = Join-Path $work 'engine.sock'
  # This same pwsh: a .NET global tool runs as "dotnet pwsh.dll".
  $psi = [System.Diagnostics.ProcessStartInfo]::new([Environment]::ProcessPath)
  if ([System.IO.Path]::GetFileNameWithoutExtension([Environment]::ProcessPath) -eq 'dotnet') {
    $psi.ArgumentList.Add((Join-Path $PSHOME 'pwsh.dll'))
  }
  foreach ($a in @('-NoProfile', '-NonInteractive', '-File', (Join-Path $PSScriptRoot 'engine.ps1'), '-Socket', $socket, '-IdleSeconds', '600')) { $psi.ArgumentList.Add($a) }
  $psi.UseShellExecute = $false
  $psi.RedirectStandardOutput = $true
  $script:Engine = [System.Diagnostics.Process]::Start($psi)
  $line = $script:Engine.StandardOutput.ReadLine()
  if ($line -notlike 'engine: listening*') { throw "the engine did not start: $line`n$($script:Engine.StandardOutput.ReadToEnd())" }
  $socket
}

function Stop-KvEngine { if ($script:Engine -and -not $script:Engine.HasExited) { $script:Engine.Kill() } }

# An error record's first line, the command and the message ("Get-Tpm : Access denied.");
# the lines after it are laid out differently by 5.1 and 7.6 (README).
function Get-KvFirstLine([string]$s) { (($s.Trim() -split "`n")[0]).TrimEnd() }

# What the program keeps of an answer: its text trimmed of white space at both ends.
function Format-KvTrimmed([string]$s) { $s.Trim() }

# A screen or report made comparable: the time of the run and how long its scan took, and
# an error record's position and category lines, which 5.1 and 7.6 lay out differently (README), are left out. The
# record's first line (the command and the message) and the part of its
# FullyQualifiedErrorId before the comma (after it a function's id has its own name where
# a cmdlet's has its class) are compared.
function Format-KvComparable([string]$s) {
  $s = $s -replace '\d{4}-\d\d-\d\d[T ]\d\d:\d\d(:\d\d)?Z?', '<time>'
  $s = $s -replace '(Scan duration: |Длительность проверки: |"scan_seconds": )[\d.,]+', '$1<seconds>'
  $s -replace '(?s)At line:\d+ char:\d+.*?FullyQualifiedErrorId : ((?:HRESULT )?[^,\s"]+)(?:,[^\s"]+)?', '<error position> $1'
}

# A whole run with -save-report, through the engine when a socket is given: its exit
# status, screen, text report and JSON report, each made comparable (the reports are read
# and removed).
function Invoke-KvWholeRun([string]$ProfilePath, [string]$Lang, [string]$Socket) {
  $envs = @{ PATH = (Join-Path $Bin 'simpc') + ':' + $script:BasePath; SIMULATED_PC_PROFILE = $ProfilePath
    SIMULATED_PC_ENGINE = $Socket; KV_SCAN_ONE_WORKER = '1' }
  $r = Invoke-KvProcess (Join-Path $Bin 'kvor-vozovod') @('-lang', $Lang, '-non-interactive', '-no-color', '-save-report') $envs
  $reports = foreach ($pattern in '(?m)^(?:Report saved|Отчёт сохранён): (.*)$', '(?m)^(?:JSON report saved|JSON-отчёт сохранён): (.*)$') {
    $saved = [regex]::Match($r.Out, $pattern)
    if ($saved.Success) {
      Get-Content -LiteralPath $saved.Groups[1].Value -Raw
      Remove-Item -LiteralPath $saved.Groups[1].Value
    } else { '' }
  }
  $screen = $r.Out -replace '(?m)^((?:JSON report saved|JSON-отчёт сохранён|Report saved|Отчёт сохранён): ).*$', '$1<path>'
  @($r.Exit, (Format-KvComparable $screen), (Format-KvComparable $reports[0]), (Format-KvComparable $reports[1]))
}

$failures = [System.Collections.Generic.List[string]]::new()
try {
  switch ($Proof) {
    'Planted' {
      $planted = [ordered]@{
        'ternary operator'                = '$x = $a ? 1 : 2'
        'null-coalescing ??'              = '$x = $a ?? ''none'''
        'null-coalescing assignment ??='  = '$x ??= 5'
        'null-conditional member access'  = '${a}?.Name'
        'null-conditional index'          = '${a}?[0]'
        'pipeline chain'                  = 'Get-Date && ''ok'''
        'clean block'                     = '& { process { $_ } clean { ''done'' } }'
        'ForEach-Object -Parallel'        = '1..3 | ForEach-Object -Parallel { $_ }'
        'ConvertFrom-Json -AsHashtable'   = '''{}'' | ConvertFrom-Json -AsHashtable'
      }
      foreach ($k in $planted.Keys) {
        $p = @(Find-Kv51Problems $planted[$k])
        $hit = @($p | Where-Object { $_ -notlike 'parse error*' })
        if ($hit.Count -ne 1) { $failures.Add("planted $k was not refused exactly once: $($p -join '; ')") }
        else { Write-Host "refused: $k -> $($hit[0])" }
      }
      $clean = @(Find-Kv51Problems '$v = if ($a) { 1 } else { 2 }; $a -and $b; $h = @{}; 1..3 | ForEach-Object { $_ }')
      if ($clean.Count) { $failures.Add("a 5.1 script was refused: $($clean -join '; ')") }
    }
    'Parse' {
      $calls = Get-KvGatheredCalls
      foreach ($argv in $calls) {
        foreach ($p in Find-Kv51Problems $argv[3]) { $failures.Add("$p`n    in: $($argv[3])") }
      }
      Write-Host "parsed $($calls.Count) scripts"
    }
    'Answers' {
      $calls = Get-KvGatheredCalls
      $socket = Start-KvEngine
      $simpc = Join-Path $Bin 'simpc/powershell.exe'
      $count = 0
      foreach ($name in Get-KvProfileNames) {
        $profilePath = New-KvProofProfile $name -NoFaults
        foreach ($argv in $calls) {
          $envs = @{ SIMULATED_PC_PROFILE = $profilePath; SIMULATED_PC_ENGINE = '' }
          $want = Invoke-KvProcess $simpc $argv $envs
          $envs.SIMULATED_PC_ENGINE = $socket
          $got = Invoke-KvProcess $simpc $argv $envs
          $count++
          $script = $argv[3].Substring(142)
          if ((Format-KvTrimmed $want.Out) -cne (Format-KvTrimmed $got.Out)) {
            $failures.Add("$name`: output differs`n    script:     $script`n    simulated:  $($want.Out.Trim())`n    engine:     $($got.Out.Trim())`n    engine err: $($got.Err.Trim())")
          } elseif ($want.Exit -ne $got.Exit) {
            $failures.Add("$name`: exit status $($want.Exit) simulated, $($got.Exit) engine`n    script: $script`n    engine err: $($got.Err.Trim())")
          } elseif ((Get-KvFirstLine $want.Err) -cne (Get-KvFirstLine $got.Err)) {
            $failures.Add("$name`: standard error simulated [$($want.Err.Trim())], engine [$($got.Err.Trim())]`n    script: $script")
          }
        }
      }
      Write-Host "compared $count answers"
    }
    'Runs' {
      $socket = Start-KvEngine
      # One whole run first, not compared: the engine compiles each command's code on first
      # use, and on a loaded machine that can outlast the first calls' limits.
      $warmProfile = New-KvProofProfile (($RunProfiles -split ',')[0])
      $null = Invoke-KvProcess (Join-Path $Bin 'kvor-vozovod') @('-lang', 'en', '-non-interactive', '-no-color') @{
        PATH = (Join-Path $Bin 'simpc') + ':' + $script:BasePath; SIMULATED_PC_PROFILE = $warmProfile
        SIMULATED_PC_ENGINE = $socket; KV_SCAN_ONE_WORKER = '1' }
      foreach ($name in $RunProfiles -split ',') {
        $profilePath = New-KvProofProfile $name
        foreach ($lang in 'en', 'ru') {
          # One row at a time on both sides (the screen is the same either way): the engine
          # serves one call at a time, and calls queued behind others could outlast their
          # limits on a loaded machine, which would be a difference of load, not of answers.
          $want = Invoke-KvWholeRun $profilePath $lang ''
          # A run through the engine that differs is made again, up to three times in all: a
          # call that outlasts its limit on a loaded machine differs once, a wrong answer
          # every time. The last run's differences stand.
          foreach ($attempt in 1, 2, 3) {
            $got = Invoke-KvWholeRun $profilePath $lang $socket
            $differs = @(0, 1, 2, 3 | Where-Object { $want[$_] -cne $got[$_] })
            if ($differs.Count -eq 0) { break }
            if ($attempt -lt 3) { Write-Host "$name/$lang`: the engine's run differs (attempt $attempt); once more" }
          }
          foreach ($i in $differs) {
            $what = @('exit status', 'screen', 'report', 'JSON report')[$i]
            $a = ([string]$want[$i] -split "`n")
            $b = ([string]$got[$i] -split "`n")
            $diff = @(Compare-Object $a $b -SyncWindow 200 | ForEach-Object { "      $($_.SideIndicator) $($_.InputObject)" }) -join "`n"
            $failures.Add("$name/$lang`: the $what differs (<= simulated PC, => engine):`n$diff")
          }
          Write-Host ("{0}/{1} compared ({2:N0} s)" -f $name, $lang, $clock.Elapsed.TotalSeconds)
        }
      }
    }
  }
} finally {
  Stop-KvEngine
  Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
}

foreach ($f in $failures) { Write-Host "DIFFERENCE: $f" }
Write-Host ("{0}: {1} in {2:N1} s" -f $Proof, $(if ($failures.Count) { "$($failures.Count) difference(s)" } else { 'holds' }), $clock.Elapsed.TotalSeconds)
exit $(if ($failures.Count) { 1 } else { 0 })
