#!/usr/bin/env bash
# Installs the Debian packages given, as root with apt-get; as anyone else it
# prints the apt-get line to run and fails.
# Usage: tools/apt-install.sh PACKAGE...
set -euo pipefail

[ $# -gt 0 ] || exit 0
if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: $*"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$@" </dev/null
else
    echo "Wyrmbore needs these Debian packages. Install them, then run this again:"
    echo "  sudo apt-get install $*"
    exit 1
fi
