#!/usr/bin/env bash
# Builds the Debian packages from a finished build folder, unpacks them into a throwaway
# root and checks the result the way a user's system would meet it: the validators of the
# desktop entry, the software-centre entry, the packages and the manual pages, then the
# installed programs themselves. The installed player is pointed at the installed portal
# and must get its device identity from it, which it asks for on its splash screen.
#
#   tests/install/check_install.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

echo "-- packages"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/packages/*.deb)
[ ${#debs[@]} -eq 2 ] || fail "expected two packages, got: ${debs[*]}"
root=$work/root
for deb in "${debs[@]}"; do
    echo "   $(basename "$deb"): $(dpkg-deb -f "$deb" Depends | cut -c1-100)..."
    dpkg -x "$deb" "$root"
done

echo "-- validators"
desktop-file-validate "$root"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
lintian --fail-on error "${debs[@]}" ||
    fail "lintian found errors"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    errors=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$errors" ] || fail "$(basename "$page"): $errors"
done
for size in 16 24 32 48 64 128 256 512; do
    [ -s "$root/usr/share/icons/hicolor/${size}x${size}/apps/org.vantri.Vantri.png" ] ||
        fail "no ${size}x${size} icon"
done
[ -s "$root/usr/share/icons/hicolor/scalable/apps/org.vantri.Vantri.svg" ] || fail "no SVG icon"
[ -f "$root/lib/systemd/system/vantri-portal.service" ] || fail "no systemd unit"
[ -f "$root/etc/vantri-portal.conf" ] || fail "no /etc/vantri-portal.conf"

echo "-- --version and --help"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
for program in vantri vantri-portal vantri-playlist-check vantri-boxtool vantri-sample-provider; do
    [ -f "$root/usr/share/man/man1/$program.1.gz" ] || fail "no manual page for $program"
    # A time limit: a program that ignored the option would simply start.
    answer=$(timeout 20 "$root/usr/bin/$program" --version) || fail "$program --version failed"
    [ "$answer" = "$program $version" ] || fail "$program --version said: $answer"
    timeout 20 "$root/usr/bin/$program" --help | grep -q -- --version || fail "$program --help lists no --version"
done

echo "-- the installed portal"
# The shipped configuration, with a free port and a temporary data folder on top.
"$root/usr/bin/vantri-portal" --config "$root/etc/vantri-portal.conf" \
    --listen 127.0.0.1:0 --data "$work/portal" >"$work/portal.out" 2>"$work/portal.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/portal.out" ] && break
    sleep 0.1
done
portal=$(head -n1 "$work/portal.out")
[[ $portal == http://127.0.0.1:* ]] || fail "portal did not start: $(cat "$work/portal.log")"
curl -fsS "$portal/" | grep -q '<form' || fail "the website page has no form"
curl -fsS "$portal/static/portal.css" | grep -q '{' || fail "no style sheet"

echo "-- the installed player"
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
export XDG_CACHE_HOME=$work/home/cache
mkdir -p "$XDG_DATA_HOME/vantri/localData"
box=$XDG_DATA_HOME/vantri/localData/hive-vantri-box.box
"$root/usr/bin/vantri-boxtool" put "$box" api-url "$portal/api/"
"$root/usr/bin/vantri" >"$work/player.log" 2>&1 &
player=$!
pids+=("$player")
# The splash screen asks the portal's playlist_info for the device identity and stores
# the answer; the box can be read while the player holds it.
for _ in $(seq 600); do
    "$root/usr/bin/vantri-boxtool" dump "$box" | grep -q '"mac-address", "value": "..:' && break
    kill -0 "$player" 2>/dev/null || fail "the player ended: $(cat "$work/player.log")"
    sleep 0.1
done
"$root/usr/bin/vantri-boxtool" dump "$box" | grep -q '"mac-address", "value": "..:' ||
    fail "the player got no identity from the portal: $(cat "$work/player.log")"

echo "-- the player's device on the portal's website"
# The identity must be the installed portal's (not one from a fallback address): it
# logs in to that portal's website.
value() { "$root/usr/bin/vantri-boxtool" dump "$box" | sed -n "s/.*\"$1\", \"value\": \"\([^\"]*\)\".*/\1/p" | tail -n1; }
mac=$(value mac-address)
key=$(value device-key)
jar=$work/cookies
csrf=$(curl -fsS -c "$jar" "$portal/" | sed -n 's/.*name="csrf" value="\([^"]*\)".*/\1/p' | head -n1)
[ -n "$csrf" ] || fail "the login page has no form token"
where=$(curl -sS -o /dev/null -w '%{http_code} %{redirect_url}' -b "$jar" -c "$jar" \
    -H "Origin: $portal" --data-urlencode "csrf=$csrf" --data-urlencode "mac_address=$mac" \
    --data-urlencode "device_key=$key" "$portal/login")
[[ $where == 30?\ */device ]] || fail "logging in as the player's device gave: $where"
curl -fsS -b "$jar" "$portal/device" | grep -qi "$mac" || fail "the device page does not show $mac"
echo "check_install: all good"
