#!/usr/bin/env bash
# Builds the Debian package from the build folder given, checks its file list
# and control fields, then runs the packaged program from the unpacked files:
# a demo installation printed from another folder, and one without templates
# of its own printed with the packaged ones. Exit 77 where dpkg is not usable.
set -euo pipefail
build="$1"
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
deb="$work/out/talven_3.00-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no $(basename "$deb") in"; ls "$work/out"; exit 1; }

fail() { echo "FAIL: $*"; exit 1; }

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = talven ] || fail "Package: $(field Package)"
[ "$(field Version)" = 3.00-1 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = education ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# (Not a pipe into grep -q: under pipefail its early exit can fail the pipe.)
[[ "$(field Description)" == *'sign-in sheets'* ]] || fail "Description: $(field Description)"
depends="$(field Depends)"
# Computed from the shared libraries the program and the module link (with
# versions) …
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6sql6 libjpeg62-turbo libzint2.11; do
  [[ ", $depends," == *", $lib ("* ]] || fail "Depends lacks $lib: $depends"
done
# … and what they load by name.
for pkg in fonts-arphic-uming fonts-wqy-zenhei fonts-liberation2 fonts-hanazono; do
  [[ ", $depends," == *", $pkg,"* ]] || fail "Depends lacks $pkg: $depends"
done

# No maintainer scripts: removing the package leaves nothing, not even an
# entry in dpkg's database.
scripts="$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'inst$|rm$' || true)"
[ -z "$scripts" ] || fail "maintainer scripts: $scripts"

# The file list, exactly: nothing of the build tree, tests or libraries.
dpkg-deb --fsys-tarfile "$deb" | tar -tv --quoting-style=literal > "$work/list.txt"
files="$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 $7 $8 }' "$work/list.txt" | LC_ALL=C sort)"
expected="$(LC_ALL=C sort <<'LIST'
usr/bin/talven->../libexec/talven/talven
usr/libexec/talven/TALVENDLL.so
usr/libexec/talven/talven
usr/libexec/talven/talven_barcode.so
usr/libexec/talven/talven_desktop.so
usr/libexec/talven/talven_gui.so
usr/libexec/talven/talven_metafile.so
usr/libexec/talven/talven_odbc.so
usr/libexec/talven/talven_workbook.so
usr/libexec/talven/报表/笔试考场清单打印(相片).frf
usr/libexec/talven/报表/笔试考场清单打印.frf
usr/libexec/talven/报表/示例/笔试考场清单打印(条码).frf
usr/libexec/talven/translations/qtbase_zh_CN.qm
usr/share/applications/talven-design.desktop
usr/share/applications/talven.desktop
usr/share/bash-completion/completions/talven
usr/share/doc/talven/changelog.Debian.gz
usr/share/doc/talven/copyright
usr/share/icons/hicolor/256x256/apps/talven.png
usr/share/icons/hicolor/48x48/apps/talven.png
usr/share/lintian/overrides/talven
usr/share/man/man1/talven.1.gz
LIST
)"
[ "$files" = "$expected" ] || { echo "FAIL: the file list"; diff <(echo "$expected") <(echo "$files"); exit 1; }
grep -q '^-rwxr-xr-x root/root .* ./usr/libexec/talven/talven$' "$work/list.txt" || fail "the program's mode or owner"
! grep -v ' root/root ' "$work/list.txt" || fail "files not owned by root"

# The completion script completes the program's commands; the manual page
# holds every command's options.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/bash-completion/completions/talven > "$work/completion"
offered="$(bash -c 'source "$1"; COMP_WORDS=(talven fr); COMP_CWORD=1; _talven; echo "${COMPREPLY[*]}"' - "$work/completion")"
[ "$offered" = frp ] || fail "the completion script offers '$offered' for 'talven fr'"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/talven.1.gz | gzip -d > "$work/talven.1"
grep -q '^\.SS "talven print"$' "$work/talven.1" || fail "the manual page lacks the options of talven print"

# The packaged program from its unpacked, read-only files, run from another
# folder: a demo installation in a folder of the user's, printed with --home.
dpkg-deb -x "$deb" "$work/root"
chmod -R a-w "$work/root"
talven="$work/root/usr/libexec/talven/talven"
mkdir "$work/cwd" && cd "$work/cwd"
"$talven" demo-db --out "$work/exam" --rooms-per-centre 2 --candidates-per-room 5 >/dev/null
"$talven" print --home "$work/exam" --quiet --out sheets.pdf
pdftotext sheets.pdf - | grep -q '笔试考场签到表' || fail "the sheets printed from the package"
# Without templates of its own the installation prints with the packaged
# ones; nothing is written beside the program.
rm -r "$work/exam/报表"
"$talven" print --home "$work/exam" --quiet --photos --out photos.pdf
pdftotext photos.pdf - | grep -q '准考证号' || fail "the photo sheets with the packaged templates"
[ ! -e "$work/root/usr/libexec/talven/qelvane.ini" ] || fail "a file written beside the program"
# The command list comes from the desktop part, opened from beside the
# program.
"$talven" --help | grep -q '^  window ' || fail "the desktop part's commands"
echo "package: ok"
