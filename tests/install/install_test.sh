#!/usr/bin/env bash
# Installs the build into a fresh prefix and runs the installed programs with a
# clean environment: nothing from the build tree may be needed.
#   install_test.sh BUILD-DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log"

fail() { echo "FAIL: $*" >&2; exit 1; }

# What the programs load must resolve inside the prefix.
for f in "$prefix"/bin/* "$prefix"/lib/*.so; do
  if ldd "$f" | grep -q -e "$build" -e "not found"; then
    ldd "$f" >&2
    fail "$f resolves a library outside the prefix"
  fi
done
[ -f "$prefix/share/tarnwick/help/quorrel.html" ] || fail "help not installed"
[ -f "$prefix/share/man/man1/tstcon.1.gz" ] || fail "manual page not installed"

# A clean environment: a private settings folder, the system's PATH only.
windir=$work/windir
mkdir -p "$windir" "$work/home"
printf '[ports]\nCOM1=pty:/bin/cat\n' > "$windir/win.ini"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" TARNWICK_WINDIR="$windir" LANG=C.UTF-8)

# The installed container on a pseudo-terminal whose program echoes the line back.
out=$(printf 'set CommPort 1\nset PortOpen true\nset Output "ping\\r"\nwait 500\nget Input\nset PortOpen false\nquit\n' \
      | (cd "$work" && "${clean_env[@]}" "$prefix/bin/tstcon" quorrel.dll VixComm))
echo "$out" | grep -q '^= ".*ping' || { echo "$out" >&2; fail "tstcon did not read the echo back"; }

# The installed program for automation on a private session bus.
if [ -x "$prefix/bin/karvex" ]; then
  "${clean_env[@]}" dbus-run-session -- bash -c '
    "$1/bin/karvex" -Automation > "$2/karvex.log" 2>&1 &
    pid=$!
    for i in $(seq 100); do
      busctl --user status org.tarnwick.Tarnwick > /dev/null 2>&1 && break
      sleep 0.1
    done
    path=$(busctl --user call org.tarnwick.Tarnwick /org/tarnwick/Tarnwick org.tarnwick.Document Terminal) || { cat "$2/karvex.log"; exit 1; }
    echo "Terminal: $path"
    busctl --user call org.tarnwick.Tarnwick /org/tarnwick/Tarnwick org.tarnwick.Document Exit || true
    for i in $(seq 50); do kill -0 $pid 2> /dev/null || exit 0; sleep 0.1; done
    echo "karvex did not end after Exit"; exit 1
  ' _ "$prefix" "$work" || fail "installed karvex -Automation did not serve the bus"
  # Started for a client by a user who has no settings yet: the shipped ones are
  # copied in, so the terminal's start-up load finds every key.
  [ -f "$windir/settings.ini" ] || fail "no settings.ini was provided on the first start"
  if grep -q 'File Error' "$work/karvex.log"; then
    cat "$work/karvex.log" >&2
    fail "the first start reported missing settings"
  fi
else
  echo "karvex is not built: its part is skipped"
  exit 77
fi
echo "installed programs work from $prefix"
