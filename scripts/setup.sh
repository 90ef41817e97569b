#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose:
#   setup.sh run    what building and running need (.ci/packages-run)
#   setup.sh test   what the tests need too (.ci/packages; the default)
#   setup.sh all    both lists (.ci/run)
# Needs root (or sudo) only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-test} in
  run) lists=(.ci/packages-run) ;;
  test) lists=(.ci/packages) ;;
  all) lists=(.ci/packages-run .ci/packages) ;;
  *) echo "setup: unknown purpose '$1' (run, test or all)" >&2; exit 2 ;;
esac
missing=()
while read -r p _; do
  case $p in ''|'#'*) continue ;; esac
  case " ${missing[*]-} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done < <(cat "${lists[@]}")
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
