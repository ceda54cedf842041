#!/usr/bin/env bash
# Runs the source package's autopkgtests (debian/tests) on the packages that
# stage_install.sh built into RELEASE, on this machine itself (autopkgtest's
# null runner): autopkgtest installs them with their test dependencies, as
# root only. The packages it installed are removed again afterwards, so that
# the machine is left as it was found. Without root the test is skipped.
# Usage: run_autopkgtest.sh RELEASE OUTPUT
set -euo pipefail
export LC_ALL=C

release=$1
output=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: autopkgtest cannot install the packages here; skipped."
    exit 77
fi
changes=$(find "$release" -maxdepth 1 -name '*.changes' | head -n 1)
packages=$(sed -n 's/^Binary: //p' "$changes")
# Other programs may be using apt too: wait for them rather than fail.
apt_config=$(mktemp)
trap 'rm -f "$apt_config"' EXIT
echo 'DPkg::Lock::Timeout "900";' >"$apt_config"
installed_before=()
for package in $packages; do
    if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | cut -c1-2)" = ii ]; then
        installed_before+=("$package")
    fi
done
remove_ours() {
    local package ours=()
    for package in $packages; do
        if [[ " ${installed_before[*]} " != *" $package "* ]] &&
            dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^ii'; then
            ours+=("$package")
        fi
    done
    if [ ${#ours[@]} -gt 0 ]; then
        APT_CONFIG=$apt_config DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "${ours[@]}" \
            >/dev/null </dev/null
    fi
    rm -f "$apt_config"
}
trap remove_ours EXIT

started=$SECONDS
rm -rf "$output"
status=0
APT_CONFIG=$apt_config autopkgtest --output-dir "$output" "$changes" -- null || status=$?
echo "autopkgtest took $((SECONDS - started)) s and ended with status $status"
[ "$status" -eq 0 ]
