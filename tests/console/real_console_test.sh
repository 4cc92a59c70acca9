#!/usr/bin/env bash
# kvor-vozovod.exe in a real console: Wine inside a tmux terminal, against the
# simulated PC and the recording cmd.exe. Keys are typed with send-keys and the
# screen is read back with its colours (capture-pane -e). Every step waits for a
# text to appear on the screen, with a time limit, rather than sleeping. Two more
# sessions run the program under the console probe (kv-console-probe.exe), which
# tells the console's code pages and modes before and after it: after a whole run
# and after Ctrl+C in the middle of the scan, the console must be as it was found.
#
#   real_console_test.sh <bin-dir> <wine-prefix>
#
# The terminal around the program is test equipment and must not end before the
# program does:
# - The pane's tty keeps ISIG on while Wine's console runs in it (stty on the pane
#   during the scan shows "isig"), so Ctrl+C typed there is SIGINT to the whole
#   foreground process group: the pane's own shell as well as every Wine process.
#   On Windows the shell around a console program (cmd.exe) outlives Ctrl+C; here
#   the pane's shell traps SIGINT for the same reason (children still get the
#   default action, so the Wine processes see Ctrl+C as before).
# - A pane whose command has ended stays with its last lines (remain-on-exit), so a
#   failed step shows what the pane showed, and why it ended.
# - Each session has a tmux server of its own. "kill-server" returns before the
#   server has acted on it (it signals itself), so a session created at once on
#   the same socket could land in the server that is going away.
# A failed step prints the pane's state, the processes of its session with their
# threads' wait channels, and its screen without the empty rows below the text.
set -u

bin=$(realpath "$1")
prefix=$2
sessions=0
socket="kv-console-$$-0"
failures=0
scratch=$(mktemp -d)
end_servers() {
  local n
  for n in $(seq 0 "$sessions"); do tmux -L "kv-console-$$-$n" kill-server 2>/dev/null; done
}
trap 'end_servers; rm -rf "$scratch"' EXIT

winpath() { echo "Z:${1//\//\\}"; }

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
  echo "pane: $(tmux -L "$socket" list-panes -t kv \
    -F 'dead=#{pane_dead} status=#{pane_dead_status} signal=#{pane_dead_signal} alternate=#{alternate_on}' 2>&1)" >&2
  echo "probe file: $(cat "$scratch/probe.txt" 2>&1)" >&2
  echo "processes in the pane's session, with each thread's state and wait channel:" >&2
  local leader pid
  leader=$(tmux -L "$socket" list-panes -t kv -F '#{pane_pid}' 2>/dev/null)
  for pid in $(ps -eo pid=,sid= | awk -v s="$leader" '$2 == s { print $1 }'); do
    ps -o pid=,ppid=,stat=,etime=,args= -p "$pid" >&2
    for task in /proc/"$pid"/task/*; do
      echo "    thread ${task##*/}: $(awk '{ print $3 }' "$task/stat" 2>/dev/null) $(cat "$task/wchan" 2>/dev/null)" >&2
    done
  done
  echo "screen, from the history's start:" >&2
  tmux -L "$socket" capture-pane -p -S - -t kv 2>&1 | grep -v '^$' | tail -n 20 >&2
}

screen() { tmux -L "$socket" capture-pane -p -J -S -3000 -t kv "$@"; }

# Waits until the screen shows the text; fails the step after the time limit.
wait_for() {
  local text=$1 limit=${2:-120} waited=0
  while ! screen | grep -qF -- "$text"; do
    if [ "$waited" -ge $((limit * 10)) ]; then
      fail "no \"$text\" on the screen after ${limit}s"
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

type_line() {
  [ -n "$1" ] && tmux -L "$socket" send-keys -t kv -l -- "$1"
  tmux -L "$socket" send-keys -t kv Enter
}

expect_screen() { screen | grep -qF -- "$1" || fail "missing on screen: $1"; }
expect_colored() { screen -e | grep -qF -- "$1" || fail "missing coloured text: $(printf '%q' "$1")"; }

# The screen's rows as the terminal shows them, without joining the rows that a
# long line ran over into.
rows() { tmux -L "$socket" capture-pane -p -S -3000 -t kv; }

# The text must stand on the screen after its lead, wrapped at spaces into rows
# that each continue under the text's first character; read back with one space
# at each row break it must be the text itself, so no word was split. Every row
# from the lead's on must end before the console's last column (none was cut by
# the console, and none made it add an empty row).
expect_wrapped() {
  local lead=$1 text=$2 LC_ALL=C.UTF-8
  local indent joined="" count=0 row
  indent=$(printf '%*s' "${#lead}" '')
  while IFS= read -r row; do
    if [ "$count" -eq 0 ]; then
      # The first row: the lead, then the beginning of the text.
      case $row in "$lead"*) ;; *) continue ;; esac
      joined=${row#"$lead"}
      [ -n "$joined" ] && [ "${text#"$joined"}" != "$text" ] || continue
    else
      # A further row: the indent, then the text goes on.
      case $row in "$indent"[!\ ]*) ;; *) break ;; esac
      joined="$joined ${row#"$indent"}"
    fi
    [ "${#row}" -lt "$columns" ] || fail "a row reaches the console's edge: $row"
    count=$((count + 1))
    [ "$joined" = "$text" ] && break
  done < <(rows)
  [ "$joined" = "$text" ] && [ "$count" -ge 2 ] && return 0
  fail "not wrapped at words under \"$lead\" at $columns columns ($count rows): \"$joined\""
  rows | tail -n 30 >&2
}

# Ends the previous session's server and names a new one for the next session.
new_server() {
  tmux -L "$socket" kill-server 2>/dev/null
  sessions=$((sessions + 1))
  socket="kv-console-$$-$sessions"
}

# One session: profile, console width, options; then the run is driven by the
# caller.
start() {
  local profile=$1
  columns=$2
  shift 2
  : >"$scratch/cmd.log"
  new_server
  tmux -L "$socket" new-session -d -s kv -x "$columns" -y 50 \
    "trap : INT; env WINEDEBUG=-all WINEPREFIX='$prefix' WINEDLLOVERRIDES='mscoree,mshtml=' \
     WINEPATH='$(winpath "$bin/simpc");$(winpath "$bin/fakecmd")' \
     SIMULATED_PC_PROFILE='$(winpath "$bin/profiles/$profile.json")' \
     RECORDING_CMD_LOG='$(winpath "$scratch/cmd.log")' \
     wine '$bin/kvor-vozovod.exe' $*; echo \"EXIT=\$?\"; sleep 600" \; set-option -t kv remain-on-exit on
}

# One session through the console probe (kv-console-probe.exe): it puts the console
# on code page 866, as a Russian user's window is, runs the program in it and writes
# the console's code pages and modes before and after the program to a file.
start_probed() {
  columns=$1
  shift
  rm -f "$scratch/probe.txt"
  new_server
  tmux -L "$socket" new-session -d -s kv -x "$columns" -y 50 \
    "trap : INT; env WINEDEBUG=-all WINEPREFIX='$prefix' WINEDLLOVERRIDES='mscoree,mshtml=' \
     WINEPATH='$(winpath "$bin/simpc");$(winpath "$bin/fakecmd")' \
     SIMULATED_PC_PROFILE='$(winpath "$bin/profiles/healthy.json")' \
     wine '$bin/kv-console-probe.exe' 866 '$(winpath "$scratch/probe.txt")' '$(winpath "$bin/kvor-vozovod.exe")' $*; \
     echo \"EXIT=\$?\"; sleep 600" \; set-option -t kv remain-on-exit on
}

# The console the program leaves is the one it found: code pages and modes alike.
expect_console_kept() {
  local way=$1 before after
  before=$(sed -n 's/^console before: //p' "$scratch/probe.txt" 2>/dev/null)
  after=$(sed -n 's/^console after: //p' "$scratch/probe.txt" 2>/dev/null)
  case $before in
    "input 866, output 866, "*) ;;
    *) fail "$way: the probe did not set up the console: $(cat "$scratch/probe.txt" 2>/dev/null)"; return ;;
  esac
  [ "$before" = "$after" ] || fail "$way: the console changed: before \"$before\", after \"$after\""
}

esc=$'\x1b'
bright_red="${esc}[1m${esc}[31m"
bright_green="${esc}[1m${esc}[32m"
bright_yellow="${esc}[1m${esc}[33m"
bright_cyan="${esc}[1m${esc}[36m"

# --- Russian, chosen at the prompt, on the Hyper-V developer PC -------------------
start hyperv-dev 120
wait_for "Language / Язык" 60 &&
  type_line "1" &&
  wait_for "Выберите действие:" 180 && {
    expect_colored "${bright_red}╔════"
    expect_screen "║                              KVOR VOZOVOD                                  ║"
    expect_screen "Версия: 1.2.3 FIX  |  Режим: полная диагностика"
    expect_screen "[01/36] Версия Windows          "
    expect_colored "${bright_green}[ OK ]"
    expect_colored "${bright_yellow}[ ПРОВЕРИТЬ ]"
    expect_colored "${bright_cyan}[ ИНФО ]"
    expect_screen "РЕЗУЛЬТАТ ПРОВЕРКИ"
    expect_screen "$(printf '═%.0s' $(seq 84))"
    expect_screen "  $(printf '─%.0s' $(seq 80))"
    # tmux writes only the attributes that change from the cell before, so a bright
    # heading after another bright line may show just its colour.
    expect_colored "${esc}[36mКЛЮЧЕВАЯ ИНФОРМАЦИЯ"
    expect_screen "  • Активный гипервизор Windows:   Гипервизор активен"
    expect_colored "${bright_yellow}Что важно исправить или проверить:"
    expect_screen "Проверено: 36   |   Норма: "
  }
# Virtual Machine Platform is the fifth problem listed on this machine (hyperv-dev):
# its VBS and Memory Integrity run, which the anti-cheats ask for, so neither is listed.
type_line "1" && wait_for "Номер проблемы:" 30 &&
  type_line "5" && wait_for "Открыть подходящий системный раздел? [Y/N]:" 30 && {
    expect_screen "РАЗБОР ПРОБЛЕМЫ"
    expect_screen "Пункт: Virtual Machine Platform"
    expect_screen "Технические данные: VirtualMachinePlatform=Enabled"
  }
type_line "Да"
# The start command runs detached; wait (bounded) for its log.
for _ in $(seq 100); do grep -q "optionalfeatures.exe" "$scratch/cmd.log" && break; sleep 0.1; done
[ "$(cat "$scratch/cmd.log")" = "/C | start | <empty> | optionalfeatures.exe" ] ||
  fail "start command log: $(cat "$scratch/cmd.log")"
type_line "0" && wait_for "EXIT=0" 30

# --- English, by option, on the old laptop (not elevated), 100 columns wide -------
start old-laptop 100 -lang en
ram_advice="Close unnecessary apps before running demanding software. 8 GB or more is generally recommended for modern games."
wait_for "Choose an action:" 180 && {
  expect_colored "${bright_yellow}Important: the program is NOT running as administrator."
  expect_screen "$(printf '[02/36] %-38s [ CHECK ]' 'Administrator rights')"
  expect_screen "$(printf '  [ !! ]  %-34s %s' 'RAM amount' '3.8 GB')"
  expect_screen "Checked: 36   |   OK: "
  expect_colored "${bright_yellow}The items that deserve attention are listed below."
  expect_wrapped "      " "$ram_advice"
}
type_line "1" && wait_for "Problem number: " 30 && type_line "1" &&
  wait_for "ISSUE DETAILS" 30 && {
    expect_screen "Item: Administrator rights"
    # No system page for this one: straight back to the menu.
    screen | grep -qF "Open the relevant system page?" && fail "a question for a problem without a page"
  }
# The second problem's details, typed ahead: its advice is wider than the console.
type_line "1" && type_line "2" && wait_for "Item: RAM amount" 30 &&
  wait_for "What to do: Close" 30 && expect_wrapped "What to do: " "$ram_advice"
expect_screen "  [2] Save the report"
type_line "x" && wait_for "Enter 1, 2 or 0." 30
type_line "" && wait_for "EXIT=0" 30
[ -s "$scratch/cmd.log" ] && fail "the start command ran: $(cat "$scratch/cmd.log")"

# --- The console as found, after a whole run and after Ctrl+C ---------------------
start_probed 120 -lang ru
wait_for "Выберите действие:" 180 && type_line "0" && wait_for "program exit: 0" 30 &&
  expect_console_kept "after a run"
start_probed 120 -lang en
# Ctrl+C in the middle of the scan: the control handler puts the console back.
wait_for "[01/36]" 180 && tmux -L "$socket" send-keys -t kv C-c && wait_for "program exit: " 30 && {
    # (Wine's default handler ends the program with status 0, so only the screen
    # tells that it ended in the scan.)
    screen | grep -qF "Choose an action:" && fail "Ctrl+C came after the scan"
    expect_console_kept "after Ctrl+C"
    # The probe outlived Ctrl+C, as a Windows shell around the program does.
    wait_for "EXIT=0" 30
  }

if [ "$failures" -eq 0 ]; then
  echo "real console: 4 sessions passed"
  exit 0
fi
echo "real console: $failures failed steps" >&2
exit 1
