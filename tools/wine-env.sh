# Sourced by ./run and tools/wine-exec: Wine prefixes under build/wine, Xvfb and the wine server.
UT_ROOT=${UT_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
UT_WINE_ROOT=${UT_WINE_ROOT:-$UT_ROOT/build/wine}

# Environment of every Wine process: a throwaway HOME, no menu builder, quiet.
wine_env() {  # arch [prefix name, default the arch]
  export WINEARCH=$1
  export WINEPREFIX=$UT_WINE_ROOT/${2:-$1}
  export HOME=$UT_WINE_ROOT/home
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  mkdir -p "$HOME"
}

# Creates a prefix once per build tree: Windows 10, Wine's fonts, CJK replacements.
wine_prefix_ensure() {  # arch [prefix name, default the arch]
  local arch=$1 name=${2:-$1}
  local dir=$UT_WINE_ROOT/$name
  [ -f "$dir/.ready" ] && return 0
  ( wine_env "$arch" "$name"
    rm -rf "$dir"
    echo "wine: creating the $arch prefix $name" >&2
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine winecfg -v win10 >/dev/null 2>&1
    cp /usr/share/wine/fonts/*.ttf "$dir/drive_c/windows/Fonts/" 2>/dev/null || true
    local reg=$UT_WINE_ROOT/fonts-$name.reg
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
      '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
      '"Microsoft YaHei"="WenQuanYi Micro Hei"' \
      '"微软雅黑"="WenQuanYi Micro Hei"' \
      '"宋体"="WenQuanYi Micro Hei"' \
      '"SimSun"="WenQuanYi Micro Hei"' \
      '"Tahoma"="WenQuanYi Micro Hei"' '' \
      | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg"
    wine regedit /S "$(winepath -w "$reg" 2>/dev/null)" >/dev/null 2>&1
    wineserver -w
    touch "$dir/.ready" )
}

# Xvfb on a free display and a wine server kept alive in each prefix, for one run of tests or the
# demo. Prefixes are given as "arch" or "arch:name".
wine_session_start() {
  mkdir -p "$UT_WINE_ROOT"
  if [ -z "${UT_XVFB_PID:-}" ]; then
    local fdfile=$UT_WINE_ROOT/.display.$$
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    UT_XVFB_PID=$!
    for _ in $(seq 1 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
    export DISPLAY=":$(head -n 1 "$fdfile")"
    rm -f "$fdfile"
    export UT_XVFB_PID
  fi
  local entry
  for entry in "$@"; do
    # The first process of a server starts Wine's own services, which inherit its output; start
    # them here, detached from the caller's pipes, or a test runner reading those pipes never
    # sees them close.
    ( wine_env "${entry%%:*}" "${entry#*:}"
      wineserver -p >/dev/null 2>&1 || true
      wine cmd /c exit </dev/null >/dev/null 2>&1 || true )
  done
}

wine_session_stop() {  # the same prefixes as wine_session_start
  local entry
  for entry in "$@"; do
    ( wine_env "${entry%%:*}" "${entry#*:}"; wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1 ) || true
  done
  if [ -n "${UT_XVFB_PID:-}" ]; then
    kill "$UT_XVFB_PID" 2>/dev/null || true
    wait "$UT_XVFB_PID" 2>/dev/null || true
    unset UT_XVFB_PID
  fi
}
