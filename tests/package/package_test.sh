#!/bin/bash
# Builds the Debian package from a build folder, checks it as a distribution
# would (lintian, its dependencies, what it holds), unpacks it into a
# temporary root and runs the unpacked programs from there.
#
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d /tmp/zephine32-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

# Not an error, not a warning, not even an information or pedantic tag.
lintian --pedantic -I --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
if grep -q '^[EWIPX]:' "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian --pedantic -I reports tags"
fi

# Any Japanese face the system has serves; the IPA faces otherwise.
depends=$(dpkg-deb -f "$deb" Depends)
for style in gothic mincho; do
    [[ ", $depends," == *", fonts-ipafont-$style | fonts-japanese-$style,"* ]] ||
        fail "Depends does not ask for fonts-ipafont-$style | fonts-japanese-$style: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

root=$work/root
dpkg-deb -x "$deb" "$root"
expected=(
    usr/bin/zephine32 usr/bin/zephine32-ctl usr/bin/zephine32-reg
    usr/share/applications/zephine32.desktop
    etc/xdg/autostart/zephine32.desktop
    usr/share/man/man1/zephine32.1.gz usr/share/man/man1/zephine32-ctl.1.gz
    usr/share/man/man1/zephine32-reg.1.gz
    usr/share/doc/zephine32/user-guide.md.gz usr/share/doc/zephine32/changelog.gz
    usr/share/metainfo/invalid.velmora.zephine32.metainfo.xml
    usr/share/doc/zephine32/copyright
    usr/share/bash-completion/completions/zephine32
    usr/share/bash-completion/completions/zephine32-ctl
    usr/share/bash-completion/completions/zephine32-reg
)
for size in 16 22 24 32 48 64 128; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/zephine32.png")
done
expected+=(usr/share/icons/hicolor/scalable/apps/zephine32.svg)
for f in "${expected[@]}"; do [ -s "$root/$f" ] || fail "the package lacks $f"; done
for size in 16 48 64 128; do
    head -c 24 "$root/usr/share/icons/hicolor/${size}x${size}/apps/zephine32.png" | od -An -tx1 |
        tr -d ' \n' | grep -q "^89504e470d0a1a0a0000000d49484452$(printf '%08x%08x' $size $size)" ||
        fail "the ${size}px icon is not a ${size}x${size} PNG"
done
xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/zephine32.svg" ||
    fail "the scalable icon is not well-formed"
# Stripped as a distribution strips, and hardened as it builds: a
# position-independent executable, relocations read-only after start, all
# bound at start (lintian checks the fortified functions).
for p in zephine32 zephine32-ctl zephine32-reg; do
    sections=$(readelf -SW "$root/usr/bin/$p")
    ! grep -q '\.symtab' <<<"$sections" || fail "$p is not stripped"
    ! grep -q '\.comment' <<<"$sections" || fail "$p keeps its .comment section"
    readelf -hW "$root/usr/bin/$p" | grep -q 'Type: *DYN' || fail "$p is not position-independent"
    readelf -lW "$root/usr/bin/$p" | grep -q GNU_RELRO || fail "$p has no read-only relocations"
    readelf -dW "$root/usr/bin/$p" | grep -q 'BIND_NOW\|FLAGS_1.*NOW' || fail "$p is not bound at start"
done
# Documentation over 4 KB goes compressed; the copyright file is machine-
# readable, and software centres can read the metainfo.
while IFS= read -r -d '' f; do
    [[ $f == *.gz || $(stat -c %s "$f") -le 4096 || $f == */copyright ]] ||
        fail "${f#"$root"/} is over 4 KB and not compressed"
done < <(find "$root/usr/share/doc" -type f -print0)
head -n 1 "$root/usr/share/doc/zephine32/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
metainfo=$root/usr/share/metainfo/invalid.velmora.zephine32.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli refuses the metainfo"; }
! grep -q '^[EW]:' "$work/appstream.log" ||
    { cat "$work/appstream.log"; fail "appstreamcli warns about the metainfo"; }
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo's release is not $version"
grep -qx 'Exec=zephine32' "$root/usr/share/applications/zephine32.desktop" ||
    fail "the menu entry does not start zephine32"
# Nobody's session starts it unasked: the system-wide entry is the
# administrator's switch, installed off. Every entry names what it starts in
# TryExec, so a removed program is not started at each login.
sysauto=$root/etc/xdg/autostart/zephine32.desktop
grep -qx 'Exec=zephine32 --wait-for-panel=15' "$sysauto" ||
    fail "the autostart entry does not wait for the panel"
grep -qx 'Hidden=true' "$sysauto" || fail "the system-wide autostart entry is not off"
for entry in "$sysauto" "$root/usr/share/applications/zephine32.desktop"; do
    grep -qx 'TryExec=zephine32' "$entry" || fail "$entry has no TryExec"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
done
grep -q 'Permission is hereby granted' "$root/usr/share/doc/zephine32/copyright" ||
    fail "the licence is not in the copyright file"

# The unpacked programs, on a store of their own and with no display.
mkdir -p "$work/config" "$work/home"
env=(env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/config" LANG=C.UTF-8)
got=$("${env[@]}" "$root/usr/bin/zephine32" --version | head -n 1)
[ "$got" = "zephine32 $version" ] || fail "zephine32 --version said: $got"
# Autostart is the user's own: on writes their entry, off takes it away.
"${env[@]}" "$root/usr/bin/zephine32" --autostart=on >/dev/null || fail "--autostart=on failed"
userauto=$work/config/autostart/zephine32.desktop
grep -qx "TryExec=$root/usr/bin/zephine32" "$userauto" || fail "the user's entry lacks TryExec"
desktop-file-validate "$userauto" || fail "desktop-file-validate refuses the user's entry"
"${env[@]}" "$root/usr/bin/zephine32" --autostart=off >/dev/null || fail "--autostart=off failed"
[ ! -e "$userauto" ] || fail "--autostart=off left $userauto"
key='HKCU\Software\Velmora\Zephine32\CFG'
"${env[@]}" "$root/usr/bin/zephine32-reg" add "$key" /v timer /t REG_DWORD /d 250 /f >/dev/null ||
    fail "zephine32-reg add failed"
got=$("${env[@]}" "$root/usr/bin/zephine32-reg" query "$key")
[[ $got == *timer*REG_DWORD*0xfa* ]] || fail "zephine32-reg query said: $got"
[ -s "$work/config/zephine32/registry.db" ] || fail "the store is not under XDG_CONFIG_HOME"

# The completion offers the new verb.
got=$(bash -c 'source "$1"; COMP_WORDS=(zephine32-ctl to); COMP_CWORD=1; _zephine32_ctl
               echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/zephine32-ctl")
[ "$got" = "toggle" ] || fail "completion of 'zephine32-ctl to' gave: $got"
got=$(bash -c 'source "$1"; compopt() { :; }; COMP_WORDS=(zephine32 --autostart = o); COMP_CWORD=3
               _zephine32; echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/zephine32")
[ "$got" = "on off" ] || fail "completion of 'zephine32 --autostart=o' gave: $got"
echo "package ok: $(basename "$deb")"
