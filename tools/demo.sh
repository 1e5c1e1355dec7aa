#!/usr/bin/env bash
# Lays out a simulated installation of the product in a fresh Wine prefix, runs the uninstaller
# as the list of installed programs would, and tells what happened and where the log is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/wine-env.sh"

prefix=demo
build=${UT_BUILD_DIR:-$root/build}
out=$build/demo
rm -rf "$UT_WINE_ROOT/$prefix" "$out"
mkdir -p "$out"
"$root/tools/skin-sheet.sh" "$build/res/skin" "$out/skin-contact-sheet.png"
python3 "$root/tools/skin-mockup.py" "$build/res/skin" "$out/skin-mockup.png"
echo "The 47 skin images (PNG resources of Uninstall.exe): $out/skin-contact-sheet.png"
echo "The wizard's pages and message boxes composed from them: $out/skin-mockup.png"
wine_prefix_ensure win64 "$prefix"
wine_env win64 "$prefix"
wine_session_start "win64:$prefix"
trap 'wine_session_stop "win64:$prefix"' EXIT

say() { printf '\n== %s\n' "$*"; }
win_install='C:\Program Files (x86)\VeluWallPaper'
install=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/VeluWallPaper
app_paths='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\zazado.exe'
temp_win=$(wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')
temp_host=$(realpath "$(winepath -u "$temp_win" 2>/dev/null)")
log_host=$temp_host/tapix_uninst.log

show_log() {
  if [ -f "$log_host" ]; then
    iconv -f GBK -t UTF-8 "$log_host" | sed 's/\r$//; s/^/    /'
  else
    echo "    (no log file)"
  fi
}

# The first stage exits once it has started its copy; the copy (a process whose command line holds
# /READYUNINSTALL) is waited for here, up to two minutes.
wait_for_copies() {
  for _ in $(seq 1 600); do
    pgrep -f 'READYUNINSTALL' >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  echo "    (a copy is still running after two minutes)"
}

run_uninstaller() {  # title, windows exe path, arguments...
  local title=$1; shift
  say "$title"
  echo "    > $*"
  rm -f "$log_host"
  local rc=0 started
  started=$(date +%s%N)
  wine "$@" >/dev/null 2>&1 || rc=$?
  echo "    exit code: $rc (after $(( ($(date +%s%N) - started) / 1000000 )) ms)"
  wait_for_copies
  echo "    log:"
  show_log
}

say "Simulated installation of Velu动态壁纸 (64-bit Windows 10 prefix: $WINEPREFIX)"
mkdir -p "$install/Utils" "$install/wallpaper" "$install/provider"
cp "$build/bin/Uninstall.exe" "$install/Uninstall.exe"
cp "$build/bin/7z.dll" "$install/Utils/7z.dll"
cp "$build/bin/Zulnet.dll" "$install/Utils/Zulnet.dll"
# The setup project's uninstall plug-in: a signed test library with the "DS" entry.
cp "$build/fixtures/PluginFixtureSigned.dll" "$install/provider/veruvozode.dll"
printf 'MZ placeholder of the product program\n' > "$install/zazado.exe"
printf '[auto_run]\r\nopen=1\r\n' > "$install/config.set"
printf 'placeholder icon\n' > "$install/Utils/veluwallpaper.ico"
printf 'placeholder wallpaper\n' > "$install/wallpaper/sample.mp4"
wine reg add "$app_paths" /v path /t REG_SZ /d "$win_install" /f /reg:32 >/dev/null 2>&1
wine reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\zazado' /v UninstallString /t REG_SZ \
  /d "$win_install\\Uninstall.exe" /f /reg:32 >/dev/null 2>&1
(cd "$install" && find . -type f | sort | sed 's/^\./    '"${win_install//\\/\\\\}"'/; s/\//\\/g')
echo "    $app_paths  path = $win_install"
echo "    Uninstall\\zazado  UninstallString = $win_install\\Uninstall.exe"

uninstall_string=$(wine reg query 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\zazado' /v UninstallString /reg:32 2>/dev/null \
  | tr -d '\r' | sed -n 's/^ *UninstallString *REG_SZ *//p')
# A copy placed by hand in a fresh "{GUID}.tmp" folder of the temporary folder, the way the first
# stage places its own: for the runs that show what a copy refuses or says on its own.
fresh_copy() {
  local guid
  guid=$(tr 'a-f' 'A-F' < /proc/sys/kernel/random/uuid)
  guid="{${guid:0:14}$(tr 'A-F' 'a-f' <<<"${guid:14:4}")${guid:18}}.tmp"
  copy_win="$temp_win\\$guid"
  copy_host="$temp_host/$guid"
  mkdir -p "$copy_host"
  cp "$build/bin/Uninstall.exe" "$copy_host/"
  cp "$build/bin/7z.dll" "$copy_host/"
  cp "$install/Utils/Zulnet.dll" "$copy_host/" 2>/dev/null || cp "$build/bin/Zulnet.dll" "$copy_host/"
}

# What the product registers, each item present or absent.
name='Velu动态壁纸'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\zazado'
common_desktop=$(winepath -u 'C:\users\Public\Desktop' 2>/dev/null)
user_desktop=$(winepath -u "$(wine cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')\\Desktop" 2>/dev/null)
programs=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs' 2>/dev/null)
old_edition=$WINEPREFIX/drive_c/Program\ Files\ \(x86\)/Velu\ Wallpaper/zazado
task_file=$WINEPREFIX/drive_c/windows/system32/tasks/ZazaDO
mark() { if "$@"; then echo present; else echo absent; fi; }
has_key() { wine reg query "$1" "${@:2}" >/dev/null 2>&1; }
has_value() { wine reg query "$1" /v "$2" "${@:3}" >/dev/null 2>&1; }
show_items() {
  printf '    %-58s %s\n' \
    "desktop link (all users) $name.lnk" "$(mark test -f "$common_desktop/$name.lnk")" \
    "desktop link (user) $name.lnk" "$(mark test -f "$user_desktop/$name.lnk")" \
    "start-menu folder $name ($(ls "$programs/$name" 2>/dev/null | wc -l) links)" "$(mark test -d "$programs/$name")" \
    "HKCU Run ZazaDO" "$(mark has_value "HKCU\\$run_key" ZazaDO)" \
    "HKLM Run ZazaDO" "$(mark has_value "HKLM\\$run_key" ZazaDO /reg:32)" \
    "HKLM Run zazado (32-bit view)" "$(mark has_value "HKLM\\$run_key" zazado /reg:32)" \
    "HKLM Run zazado (64-bit view)" "$(mark has_value "HKLM\\$run_key" zazado /reg:64)" \
    "logon task ZazaDO" "$(mark test -f "$task_file")" \
    "driver service vodivuv" "$(mark has_key 'HKLM\System\CurrentControlSet\Services\vodivuv')" \
    "uninstall entry Uninstall\\zazado" "$(mark has_key "$uninstall_key" /reg:32)" \
    "App Paths key of zazado.exe" "$(mark has_key "$app_paths" /reg:32)" \
    "HKCU Software\\VeluWallPaper" "$(mark has_key 'HKCU\Software\VeluWallPaper')" \
    "HKCU Software\\ZazaDO" "$(mark has_key 'HKCU\Software\ZazaDO')" \
    "older edition's Velu Wallpaper\\zazado\\Uninstall.exe" "$(mark test -f "$old_edition/Uninstall.exe")" \
    "install folder ($(find "$install" -type f 2>/dev/null | wc -l) files)" "$(mark test -d "$install")"
  local switch="(no file)"
  [ -f "$install/config.set" ] && switch=$(tr -d '\r' < "$install/config.set" | sed -n 's/^open=//p')
  printf '    %-58s %s\n' "config.set [auto_run] open" "$switch"
  (cd "$install" 2>/dev/null && find . -type f | sort | sed 's/^\.\//      left: /')
}

run_uninstaller "1. The restore run (/K) from the install folder makes the links, the uninstall entry and the autorun" \
  "$uninstall_string" /K
echo "    The first stage copied the uninstaller and 7z.dll into a fresh {GUID}.tmp folder (administrators only),"
echo "    started the copy with /READYUNINSTALL and exited; the copy did the work."
echo "    (Wine's Task Scheduler refuses logon triggers, so the autorun falls back to the Run value.)"

# The rest of what an installed product leaves: the user's desktop link, the Run values, the logon
# task, the driver service, the older edition's uninstaller and the per-user keys.
cp "$common_desktop/$name.lnk" "$user_desktop/$name.lnk" 2>/dev/null || true
run_data="\"$win_install\\zazado.exe\" /autorun"
wine reg add "HKCU\\$run_key" /v ZazaDO /d "$run_data" /f >/dev/null 2>&1
for view in 32 64; do
  wine reg add "HKLM\\$run_key" /v zazado /d "$run_data" /f "/reg:$view" >/dev/null 2>&1
done
task_xml=$out/task.xml
{ printf '<?xml version="1.0" encoding="UTF-16"?>\n'
  printf '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">\n'
  printf '  <Triggers><LogonTrigger><Enabled>true</Enabled><Delay>PT1M</Delay></LogonTrigger></Triggers>\n'
  printf '  <Actions Context="Author"><Exec><Command>"%s\\zazado.exe"</Command>' "$win_install"
  printf '<Arguments>/autorun --from=task</Arguments></Exec></Actions>\n</Task>\n'
} | iconv -f UTF-8 -t UTF-16 > "$task_xml"
wine schtasks /create /tn ZazaDO /xml "$(winepath -w "$task_xml" 2>/dev/null)" /f >/dev/null 2>&1 || true
wine sc create vodivuv type= kernel start= demand binPath= "$win_install\\driver\\vodivuv.sys" >/dev/null 2>&1 || true
mkdir -p "$old_edition"
printf 'MZ placeholder of the older edition\x27s uninstaller\n' > "$old_edition/Uninstall.exe"
wine reg add 'HKCU\Software\VeluWallPaper' /v pid /d demo-channel /f >/dev/null 2>&1
wine reg add 'HKCU\Software\ZazaDO' /v lastrun /d 1 /f >/dev/null 2>&1

say "BEFORE the silent uninstall"
show_items
ids=$(wine "$(winepath -w "$build/fixtures/MachineIds.exe")" 2>/dev/null | tr -d '\r')
mid=$(sed -n 1p <<<"$ids"); mid2=$(sed -n 2p <<<"$ids"); token=$(sed -n 3p <<<"$ids")
say "Machine identifiers of this prefix (cached in HKLM, 32-bit view)"
echo "    mid  = $mid"
echo "    mid2 = $mid2"
echo "    caller token (/CHK) = $token"
# The maker's servers, played by the loopback server; the OEM override table sends the statistics
# requests to it.
server_log=$out/reported.jsonl
port_file=$out/server.port
rm -f "$server_log" "$port_file"
python3 "$root/tools/loopback-server.py" --port-file "$port_file" --log "$server_log" --lifetime 600 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wine_session_stop "win64:$prefix"' EXIT
for _ in $(seq 1 100); do [ -s "$port_file" ] && break; sleep 0.1; done
server_host="localhost:$(cat "$port_file")"
oem_key=2E7B15C4-9A3D-4F06-8B1E-5C92D47A0E18
encipher() { python3 "$root/tools/loopback-server.py" encipher "$oem_key" "$1"; }
wine reg add "$app_paths" /v oem_f /t REG_SZ /d 1 /f /reg:32 >/dev/null 2>&1
wine reg add "$app_paths" /v "$(encipher statis)" /t REG_SZ /d "$(encipher "$server_host")" /f /reg:32 >/dev/null 2>&1
wine reg add "$app_paths" /v InstallDate /t REG_SZ /d '2024-03-01 10:20:30' /f /reg:32 >/dev/null 2>&1
say "The maker's servers: a loopback server at $server_host"
echo "    $app_paths  oem_f = 1, $(encipher statis) = $(encipher "$server_host")"
echo "    (the OEM override table: \"statis\" -> \"$server_host\", enciphered)"
echo "    $app_paths  InstallDate = 2024-03-01 10:20:30"

run_uninstaller "2. Uninstall from the list of installed programs, silent, as an administrator runs it" \
  "$uninstall_string" /S
echo "    The first stage copied itself away and started the copy with /READYUNINSTALL and this machine's"
echo "    caller token (/CHK). The copy read the install folder, checked its own signature and that its"
echo "    7z.dll is the installed one, read its"
echo "    embedded configuration, called the plug-ins, then removed the shortcuts, the autorun, the"
echo "    registry keys, the uninstall entry, the driver service and the folder's files, and at the"
echo "    end its own folder; what is still in use is deleted at the next start of Windows."

say "What the uninstaller reported to the loopback server"
python3 - "$server_log" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    entry = json.loads(line)
    print("    %s %s" % (entry["method"], entry["path"]))
PY
echo "    The end-of-uninstall record goes to the maker's report host (api.veluwallpaper.example),"
echo "    which this demo does not reach: the log above says \"re unistinfo ret=0\". The same record,"
echo "    posted by a probe through the same Zulnet.dll to the loopback server:"
probe=$(wine "$(winepath -w "$build/fixtures/ReportProbe.exe")" "$(winepath -w "$build/bin/Zulnet.dll")" \
  "http://$server_host/pc/zazado/dogsun" demo-channel 9.9.9.9 2>/dev/null | tr -d '\r')
python3 - "$server_log" <<'PY'
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    entry = json.loads(line)
    if entry["method"] == "POST":
        print("    POST %s  data=%s..." % (entry["path"], entry["body"][5:45]))
        print("    deciphered: %s" % json.dumps(entry.get("record"), ensure_ascii=False, separators=(",", ":")))
PY
echo "    answer checked by the probe: $probe"

say "AFTER the silent uninstall"
show_items
echo "    Copy folders left in the temporary folder until the restart:"
(cd "$temp_host" && ls -d '{'*'}.tmp' 2>/dev/null | sed 's/^/      /') || echo "      (none)"

fresh_copy
run_uninstaller "3. A copy started silently by hand, without the caller token" \
  "$copy_win\\Uninstall.exe" /S /READYUNINSTALL
echo "    A silent second stage serves only callers that carry this machine's token (/CHK)."

say "Machine identifier caches after the runs"
for entry in 'SOFTWARE\ComVantor:m2' 'Software\Vantor2\Rilset:mid'; do
  value=$(wine reg query "HKLM\\${entry%%:*}" /v "${entry#*:}" /reg:32 2>/dev/null | tr -d '\r' \
    | sed -n 's/^ *[^ ]* *REG_SZ *//p')
  echo "    HKLM\\${entry%%:*}  ${entry#*:} = ${value:-(none)}"
done

fresh_copy
say "4. A copy, not silent, after the App Paths value was removed"
wine reg delete "$app_paths" /f /reg:32 >/dev/null 2>&1 || true  # already gone after run 2
rm -f "$log_host"
wine "$copy_win\\Uninstall.exe" /READYUNINSTALL >/dev/null 2>&1 &
pid=$!
box=""
for _ in $(seq 1 100); do
  box=$(xdotool search --onlyvisible --name '卸载程序已被破坏' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.2
done
if [ -n "$box" ]; then
  sleep 0.5
  X=0; Y=0; WIDTH=381; HEIGHT=183
  eval "$(xdotool getwindowgeometry --shell "$box" 2>/dev/null || true)"
  # The skinned box alone, and where it sits on the screen.
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/damaged-box.png" 2>/dev/null || true
  import -window root "$out/damaged-box-screen.png" 2>/dev/null || true
  echo "    skinned message box shown (${WIDTH}x${HEIGHT}): $(xdotool getwindowname "$box")"
  echo "    screenshots: build/demo/damaged-box.png, build/demo/damaged-box-screen.png"
  # Its one button, 确定, sits at (225, 126), 118 x 33 pixels.
  xdotool mousemove $((X + 284)) $((Y + 142)) click 1 2>/dev/null || true
  sleep 1
  kill -0 "$pid" 2>/dev/null && xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
fi
rc=0; wait "$pid" || rc=$?
echo "    exit code after the box was closed: $rc"
echo "    log:"; show_log

say "5. An interactive uninstall: the wizard, clicked through with the pointer"
mkdir -p "$install/Utils"
cp "$build/bin/Uninstall.exe" "$install/Uninstall.exe"
cp "$build/bin/7z.dll" "$install/Utils/7z.dll"
cp "$build/bin/Zulnet.dll" "$install/Utils/Zulnet.dll"
printf 'MZ placeholder of the product program\n' > "$install/zazado.exe"
# Enough files that the progress page can be seen mid-way.
for a in $(seq 0 19); do
  for b in $(seq 0 4); do
    d="$install/resources/a$a/b$b"; mkdir -p "$d"
    for f in $(seq 0 29); do printf '0123456789abcdef' > "$d/file$f.dat"; done
  done
done
local_data=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')\\zazado" 2>/dev/null)
mkdir -p "$local_data/wallpapers" && printf 'wallpaper\n' > "$local_data/wallpapers/sea.mp4"
wine reg add "$app_paths" /v path /t REG_SZ /d "$win_install" /f /reg:32 >/dev/null 2>&1
echo "    install folder: $(find "$install" -type f | wc -l) files; wallpaper data: $local_data"
rm -f "$log_host"
echo "    > $uninstall_string"
wine "$uninstall_string" >/dev/null 2>&1 &
first_pid=$!
# The wizard: the one visible window of 450 x 491.
wizard=""
for _ in $(seq 1 300); do
  for w in $(xdotool search --onlyvisible --name '.*' 2>/dev/null || true); do
    WIDTH=0; HEIGHT=0
    eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null || true)"
    if [ "$WIDTH" = 450 ] && [ "$HEIGHT" = 491 ]; then wizard=$w; break; fi
  done
  [ -n "$wizard" ] && break
  sleep 0.2
done
shot() { import -window root -crop "450x491+${X}+${Y}" +repage "$out/$1" 2>/dev/null || true; echo "    screenshot: $out/$1"; }
if [ -n "$wizard" ]; then
  eval "$(xdotool getwindowgeometry --shell "$wizard")"
  sleep 1  # the start page's animation plays once
  echo "    wizard at ${X},${Y}, ${WIDTH}x${HEIGHT}"
  shot wizard-start.png
  # "立即卸载" at (141, 333), 157 x 45; the keep-data box stays checked.
  xdotool mousemove $((X + 120)) $((Y + 250)) sleep 0.2 mousemove $((X + 219)) $((Y + 355)) sleep 0.2 click 1
  for _ in $(seq 1 400); do
    p=$(grep -a -o 'Progress: [0-9]*' "$log_host" 2>/dev/null | tail -n 1 | tr -dc '0-9' || true)
    [ -n "$p" ] && [ "$p" -ge 30 ] && break
    sleep 0.02
  done
  shot wizard-progress.png
  echo "    progress in the log when it was taken: ${p:-?}%"
  for _ in $(seq 1 600); do
    grep -a -q 'uninstall end callback' "$log_host" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1
  shot wizard-done.png
  # "卸载完成" at (151, 354), 157 x 45.
  xdotool mousemove $((X + 229)) $((Y + 376)) sleep 0.2 click 1
else
  echo "    (no wizard window appeared)"
fi
wait "$first_pid" || true
wait_for_copies
echo "    install folder now: $(find "$install" -type f 2>/dev/null | wc -l) files"
(cd "$install" 2>/dev/null && find . -type f | sort | sed 's/^\.\//      left: /')
echo "    wallpaper data kept (the box was left checked): $(mark test -f "$local_data/wallpapers/sea.mp4")"
echo "    log ($(grep -a -c '^.* DeleteFile:' "$log_host" 2>/dev/null || echo 0) DeleteFile lines and" \
  "$(grep -a -c ' Progress: ' "$log_host" 2>/dev/null || echo 0) Progress lines left out):"
show_log | grep -v -e ' DeleteFile:' -e ' Progress: ' || true

say "The next start of Windows (wineboot -r performs the restart actions)"
copies() { (cd "$temp_host" && ls -d '{'*'}.tmp' 2>/dev/null | sed 's/^/      /') || true; }
echo "    copy folders in the temporary folder before:"; copies
wineboot -r >/dev/null 2>&1 || true
echo "    after:"; [ -n "$(copies)" ] && copies || echo "      (none)"
echo "    (the copies of runs 1 and 2 are gone; the copies of runs 3 and 4 stopped before their end,"
echo "    where a copy removes its folder, so theirs stay)"

say "Where the log is"
echo "    Windows path: $temp_win\\tapix_uninst.log"
echo "    on this machine: $log_host"
