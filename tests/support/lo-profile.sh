#!/bin/sh
# Gives a LibreOffice run its own profile at <dest>, copied from one made once
# per build tree (a new profile costs soffice seconds of its first start, and
# several suites start it). Callers at the same time wait for the one that
# makes it; when soffice cannot make it, nothing is copied and soffice makes
# its own at <dest>, as without this.
#   tests/support/lo-profile.sh <dest> [shared profile, default build/lo-profile]
set -u
dest=$1
shared=${2:-$(cd "$(dirname "$0")/../.." && pwd)/build/lo-profile}
[ -d "$dest" ] && exit 0
mkdir -p "$(dirname "$shared")"
flock "$shared.lock" sh -c '
  [ -d "$0/user" ] && exit 0
  rm -rf "$0" "$0.new"; mkdir -p "$0.new/home"
  HOME="$0.new/home" timeout 240 soffice --headless --norestore --terminate_after_init \
    "-env:UserInstallation=file://$0.new/profile" > /dev/null 2>&1
  [ -d "$0.new/profile/user" ] && mv "$0.new/profile" "$0"
  rm -rf "$0.new"' "$shared"
[ -d "$shared/user" ] && cp -a "$shared" "$dest"
exit 0
