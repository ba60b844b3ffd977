#!/usr/bin/env bash
# Installs the Debian packages named in the given lists (default: packages.txt)
# that are not installed yet. Idempotent: does nothing when all are present.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lists=("$@")
[ ${#lists[@]} -gt 0 ] || lists=("$here/packages.txt")

wanted=()
for list in "${lists[@]}"; do
  while read -r pkg; do
    pkg="${pkg%%#*}"
    pkg="${pkg//[[:space:]]/}"
    [ -n "$pkg" ] && wanted+=("$pkg")
  done <"$list"
done
[ ${#wanted[@]} -gt 0 ] || exit 0

# One question to dpkg for every package: it answers the packages it knows
# (by name, and by name with architecture for multi-arch ones) and complains
# on stderr about the others, which are then missing too.
declare -A installed=()
while read -r name qualified status; do
  [ "$status" = "installed" ] || continue
  installed["$name"]=1
  installed["$qualified"]=1
done < <(dpkg-query -W -f='${Package} ${binary:Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null || true)

missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done
[ ${#missing[@]} -gt 0 ] || exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
