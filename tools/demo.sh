#!/usr/bin/env bash
# Lays out a simulated installation of the product in a fresh Wine prefix, runs the uninstaller
# as the list of installed programs would, and tells what happened and where the log is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/wine-env.sh"

prefix=demo
out=$root/build/demo
rm -rf "$UT_WINE_ROOT/$prefix" "$out"
mkdir -p "$out"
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

run_uninstaller() {  # title, windows exe path, arguments...
  local title=$1; shift
  say "$title"
  echo "    > $*"
  rm -f "$log_host"
  local rc=0
  wine "$@" >/dev/null 2>&1 || rc=$?
  echo "    exit code: $rc"
  echo "    log:"
  show_log
}

say "Simulated installation of Velu动态壁纸 (64-bit Windows 10 prefix: $WINEPREFIX)"
mkdir -p "$install/Utils" "$install/wallpaper"
cp "$root/build/bin/Uninstall.exe" "$install/Uninstall.exe"
cp "$root/build/bin/7z.dll" "$install/Utils/7z.dll"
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
run_uninstaller "1. Started from the list of installed programs (first stage)" "$uninstall_string"
echo "    The first stage does not yet copy itself to a temporary folder and start the copy:"
echo "    relocation comes with a later piece of work, so this run ends without doing anything."

# What the first stage will do: a copy in a fresh "{GUID}.tmp" folder of the temporary folder,
# started with /READYUNINSTALL.
fresh_copy() {
  local guid
  guid=$(tr 'a-f' 'A-F' < /proc/sys/kernel/random/uuid)
  guid="{${guid:0:14}$(tr 'A-F' 'a-f' <<<"${guid:14:4}")${guid:18}}.tmp"
  copy_win="$temp_win\\$guid"
  copy_host="$temp_host/$guid"
  mkdir -p "$copy_host"
  cp "$install/Uninstall.exe" "$copy_host/"
  cp "$install/Utils/7z.dll" "$copy_host/"
}
ids=$(wine "$(winepath -w "$root/build/fixtures/MachineIds.exe")" 2>/dev/null | tr -d '\r')
mid=$(sed -n 1p <<<"$ids"); mid2=$(sed -n 2p <<<"$ids"); token=$(sed -n 3p <<<"$ids")
say "Machine identifiers of this prefix (cached in HKLM, 32-bit view)"
echo "    mid  = $mid"
echo "    mid2 = $mid2"
echo "    caller token (/CHK) = $token"
fresh_copy
run_uninstaller "2. The relocated copy, silent (second stage, as the first stage will start it)" \
  "$copy_win\\Uninstall.exe" /S /READYUNINSTALL "/CHK=$token"
echo "    The second stage read the install folder, looked for the HTTP library beside itself, checked"
echo "    its own signature and 7z.dll, unpacked its embedded configuration package with 7z.dll and read"
echo "    the setup project and the root-directory list (the log line above), then removed its own"
echo "    folder; what is still in use is deleted at the next start of Windows. The uninstall steps"
echo "    come with later pieces of work. Left in the copy's folder until the restart:"
(cd "$copy_host" 2>/dev/null && ls | sed 's/^/      /') || echo "      (nothing, the folder is gone)"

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
wine reg delete "$app_paths" /f /reg:32 >/dev/null 2>&1
rm -f "$log_host"
wine "$copy_win\\Uninstall.exe" /READYUNINSTALL >/dev/null 2>&1 &
pid=$!
box=""
for _ in $(seq 1 100); do
  box=$(xdotool search --onlyvisible --name 'Velu动态壁纸' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.2
done
if [ -n "$box" ]; then
  sleep 0.5
  import -window root "$out/damaged-box.png" 2>/dev/null || true
  echo "    message box shown: $(xdotool getwindowname "$box")  (screenshot: build/demo/damaged-box.png)"
  xdotool key --window "$box" Return 2>/dev/null || true
  sleep 1
  kill -0 "$pid" 2>/dev/null && xdotool windowactivate --sync "$box" key Return 2>/dev/null || true
fi
rc=0; wait "$pid" || rc=$?
echo "    exit code after the box was closed: $rc"
echo "    log:"; show_log

say "The next start of Windows (wineboot -r performs the restart actions)"
copies() { (cd "$temp_host" && ls -d '{'*'}.tmp' 2>/dev/null | sed 's/^/      /') || true; }
echo "    copy folders in the temporary folder before:"; copies
wineboot -r >/dev/null 2>&1 || true
echo "    after:"; [ -n "$(copies)" ] && copies || echo "      (none)"
echo "    (the relocated copy of run 2 is gone; the copies of runs 3 and 4 stopped before their end,"
echo "    where a copy removes its folder, so theirs stay)"

say "Where the log is"
echo "    Windows path: $temp_win\\tapix_uninst.log"
echo "    on this machine: $log_host"
