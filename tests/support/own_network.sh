#!/bin/sh
# Runs a command in a network of its own, where snapservers announce
# themselves: a veth with multicast on (the kernel has no dummy driver), a
# system bus over a tmpfs on /run, and avahi-daemon on that veth alone.
# Run under `unshare --mount --net --uts --ipc --pid --fork --kill-child`,
# so that all of it dies with the command. Listing tests needs none of it.
# The command gets OWN_NETWORK_AVAHI_PID, OWN_NETWORK_AVAHI_LOG and
# OWN_NETWORK_AVAHI_CONF (to start avahi-daemon again), and avahi's own
# directory of static services, empty, on a tmpfs of this namespace.
set -eu
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac

dir=$(mktemp -d /tmp/own-network.XXXXXX)
mount -t tmpfs tmpfs /run
# This namespace's own processes, as the command sees them by their ids.
mount -t proc proc /proc
mkdir -p /run/dbus /run/avahi-daemon
mount -t tmpfs tmpfs /etc/avahi/services
hostname snaptest
ip link set lo up
ip link add vt0 type veth peer name vt1
ip link set vt0 multicast on
ip link set vt0 up
ip link set vt1 up
ip -4 addr add 10.77.0.1/24 dev vt0

dbus-daemon --system --nofork --nopidfile 2> "$dir/dbus.log" &
i=0
until [ -S /run/dbus/system_bus_socket ]; do
  i=$((i + 1)); [ "$i" -lt 300 ] || { echo "no system bus" >&2; exit 1; }; sleep 0.1
done

cat > "$dir/avahi-daemon.conf" <<CONF
[server]
host-name=snaptest
use-ipv4=yes
use-ipv6=no
allow-interfaces=vt0
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$dir/avahi-daemon.conf" \
  > "$dir/avahi.log" 2>&1 &
avahi=$!
# A server started before this line never announces itself.
i=0
until grep -q "Server startup complete" "$dir/avahi.log"; do
  i=$((i + 1)); [ "$i" -lt 300 ] || { cat "$dir/avahi.log" >&2; exit 1; }; sleep 0.1
done

status=0
OWN_NETWORK_AVAHI_PID=$avahi OWN_NETWORK_AVAHI_LOG="$dir/avahi.log" \
  OWN_NETWORK_AVAHI_CONF="$dir/avahi-daemon.conf" "$@" || status=$?
rm -rf "$dir"
exit "$status"
