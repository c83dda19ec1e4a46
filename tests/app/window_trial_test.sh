#!/usr/bin/env bash
# The window tried as a clerk uses it, on a real X server with a window
# manager (Xvfb and openbox) and a CUPS queue of the test's own: see
# window_trial.py for what it does. Skipped, with the reason, where Xvfb,
# openbox, xdotool or xprop are missing or the private CUPS scheduler cannot
# start.
set -u
talven=$1
fixtures=$2
here=$(dirname "$0")
for tool in Xvfb openbox xdotool xprop xwininfo xwd python3 sqlite3 pdfinfo; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
done
. "$fixtures/../private_cups.sh"
start_private_cups "$fixtures"
export CUPS_OUT
python3 "$here/window_trial.py" "$talven" "$CUPS_DIR"
