#!/bin/sh
# Runs a test on a private session bus with an unlocked keyring of its own, so that the
# secrets it stores and removes are real Secret Service items that no other run can see.
keyring_home="$(mktemp -d)"
trap 'rm -rf "$keyring_home"' EXIT
dbus-run-session -- sh -c 'echo -n tarnwick-test | XDG_DATA_HOME="$0" gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' "$keyring_home" "$@"
