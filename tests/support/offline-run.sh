#!/usr/bin/env bash
# Runs a command in the network namespace that the caller made (unshare -rn):
# no route leaves the machine, and one link with a hardware address stands in
# for the machine's network card, so the game reads a device address as usual.
# Loopback is up, as on any machine without a network: the game's own server
# listens there.
ip link set lo up >/dev/null 2>&1 || true
ip link add zovlink0 type veth peer name zovlink1 >/dev/null 2>&1 || true
exec "$@"
