# Sourced by the other scripts: installs the Debian packages given as
# arguments when any of them is missing (as root, or through sudo).
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  # What the tests install must not start services of its own (the metrics
  # exporter and the Prometheus server would, where an init system runs, and
  # their postinst fails when a start fails): a policy-rc.d that denies every
  # start is in place for the install, unless the machine has one already.
  local policy=/usr/sbin/policy-rc.d placed="" status=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    placed=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" ||
    status=$?
  [ -z "$placed" ] || "${sudo_cmd[@]}" rm -f "$policy"
  return "$status"
}
