#!/usr/bin/env bash
# The commands' option tables at work: the completion script they write,
# run in bash as the shell runs it; their --help; bad command lines refused
# with the command's usage and exit 2; the manual page written from them.
talven="$(realpath "$1")"
manpage="$2"
failed=0
fail() { printf 'FAIL %s\n' "$*"; failed=1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- Completion -------------------------------------------------------------
"$talven" completion bash > "$work/completion.bash" || fail "completion bash"
bash -n "$work/completion.bash" || fail "the completion script does not parse"

"$talven" demo-db --out "$work/exam" --provinces 1 --centres-per-city 1 --rooms-per-centre 1 \
  --candidates-per-room 2 --no-photos > /dev/null 2>&1 || fail "demo-db"
mkdir -p "$work/files/sub folder" && touch "$work/files/a.frp" "$work/files/b.pdf" "$work/files/C.FRP" \
  "$work/files/sheets.pdf" "$work/files/sheets.txt" "$work/files/d.png" "$work/files/e.xlsx"

# complete WORD...: the words offered for the last one, sorted, on one line.
complete_line() {
  (
    cd "$work/files" || exit 1
    source "$work/completion.bash"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _talven
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd' '
  )
}

while IFS='|' read -r line expected; do
  # shellcheck disable=SC2086
  got="$(eval "complete_line $line")"
  [ "$got" = "$expected" ] || fail "completing '$line': expected '$expected', got '$got'"
done <<EOF
talven pri|print printers
talven --verbose pre|preview
talven print --f|--format --from
talven print --format ''|frp pdf xlsx
talven print --out s|sheets.pdf sub folder
talven print --home ''|sub folder
talven print --worker|
talven frp ''|build dump export print render
talven frp re|render
talven frp render ''|C.FRP a.frp sub folder
talven print --out ''|C.FRP a.frp b.pdf d.png e.xlsx sheets.pdf sub folder
talven report run t.frf --out ''|C.FRP a.frp b.pdf d.png e.xlsx sheets.pdf sub folder
talven frp render a.frp --out ''|C.FRP a.frp b.pdf d.png e.xlsx sheets.pdf sub folder
talven template render t.frf --out ''|b.pdf d.png sheets.pdf sub folder
talven frp export a.frp --out ''|e.xlsx sub folder
talven frp render --|--dpi --help --out --pages --quiet --verbose
talven frp render -- --|
talven template dump x.frf -o ''|sub folder
talven eval --var ''|
talven demo-db --schema ''|1 2
"$talven" print --home "$work/exam" --centre 1102|110201
"$talven" print --home "$work/exam" --centres 110101,1103|110101,110301
"$talven" print --home "$work/exam" --city ''|1101 1102 1103 1104
"$talven" print --province 1 --home "$work/exam" --db "sqlite:$work/exam/exam.db" --out-dir . --province ''|11
EOF

# --- --help from the tables ---------------------------------------------------
help="$("$talven" print --help)"
for line in '  --out-dir DIR +the folder the files go into' '  --centres CODE\[,CODE...\] +these test centres' \
            'Many centres at once, one file per centre named by its code and name:'; do
  grep -Eq -- "^$line" <<< "$help" || fail "print --help lacks '$line'"
done
[[ "$help" != *--worker* ]] || fail "print --help shows the internal --worker"
help="$("$talven" frp render --help)"
[[ "$help" == "usage: talven frp render FILE.frp "* ]] || fail "frp render --help: $help"
grep -Eq -- '^  --dpi N +the resolution of PNG pictures' <<< "$help" || fail "frp render --help lacks --dpi"
[[ "$help" != *--copies* ]] || fail "frp render --help shows frp print's options"
# Every format a command writes, in its usage and its --out help.
every='a prepared report (.frp),|a PDF file (.pdf),|a PNG picture (.png a page: OUT-1.png, OUT-2.png …)|or a workbook (.xlsx)'
for command in "print" "report run" "frp render"; do
  # shellcheck disable=SC2086
  help="$("$talven" $command --help)"
  grep -q -- '--out OUT.frp|OUT.pdf|OUT.png|OUT.xlsx' <<< "$help" || fail "$command usage lacks a format: $help"
  IFS='|' read -ra lines <<< "$every"
  for line in "${lines[@]}"; do
    grep -Fxq -- "                            $line" <<< "$help" || fail "$command --help lacks '$line'"
  done
done
help="$("$talven" template render --help)"
grep -q -- '--out OUT.pdf|OUT.png ' <<< "$help" || fail "template render usage: $help"
grep -Fxq -- '                            or a PNG picture (.png)' <<< "$help" || fail "template render --help: $help"
help="$("$talven" print --help)"
grep -Eq -- '^  --format frp\|pdf\|xlsx +the files' <<< "$help" || fail "print --help: --format's formats"

# --- Bad command lines: exit 2, the message and the usage ----------------------
while IFS='|' read -r line message usage; do
  # shellcheck disable=SC2086
  eval "set -- $line"
  status=0
  "$talven" "$@" > "$work/out" 2> "$work/err" || status=$?
  err="$(cat "$work/err")"
  [ "$status" = 2 ] || fail "talven $line: exit $status"
  [[ "$err" == "talven: $message"* ]] || fail "talven $line: said '$err'"
  [[ "$err" == *"usage: talven $usage"* ]] || fail "talven $line: no usage in '$err'"
  [ ! -s "$work/out" ] || fail "talven $line: wrote to stdout"
done <<'EOF'
print --bogus|print: unknown option '--bogus'|print [--home DIR]
print --out|print: --out needs a value (--out FILE)|print [--home DIR]
print --home --out x.pdf|print: --home needs a value (--home DIR)|print [--home DIR]
print --photos=yes --out x.pdf|print: --photos takes no value|print [--home DIR]
print --jobs 2 --out x.pdf|print: --jobs is for printing many centres|print [--home DIR]
print --all --out-dir d --out x.pdf|print: --out is not for printing many centres|print [--home DIR]
print extra --out x.pdf|print: unexpected argument 'extra'|print [--home DIR]
frp|frp: expected dump, build, render, export or print|frp dump FILE.frp
frp bogus|frp: expected dump, build, render, export or print|frp dump FILE.frp
frp render a.frp --dpi|frp render: --dpi needs a value (--dpi N)|frp render FILE.frp
frp render a.frp b.frp --out x.pdf|frp render: unexpected argument 'b.frp'|frp render FILE.frp
frp print a.frp --copies|frp print: --copies needs a value (--copies N)|frp print FILE.frp
template render --scale|template render: --scale needs a value (--scale S)|template render FILE.frf
script run --code x.txt|script run: unknown option '--code'|script run FILE
report run t.frf --sql|report run: --sql needs a value (--sql SELECT)|report run TEMPLATE.frf
demo-db --seed|demo-db: --seed needs a value (--seed N)|demo-db --out DIR
demo-db --out d --schema 3|demo-db: --schema wants a number from 1 to 2, not '3'|demo-db --out DIR
window --screenshot|window: --screenshot needs a value (--screenshot FILE.png)|window [--home DIR]
preview a.frp -z|preview: unknown option '-z'|preview FILE.frp
printers all|printers: unexpected argument 'all'|printers
version --short|version: unknown option '--short'|version
eval --var|eval: --var needs a value (--var NAME=VALUE)|eval [--var NAME=VALUE]...
EOF

# --- The manual page ------------------------------------------------------------
if [ -f "$manpage" ] && command -v groff > /dev/null; then
  text="$(groff -k -man -Tutf8 -ww "$manpage" 2> "$work/groff" | col -b)"
  [ ! -s "$work/groff" ] || fail "groff warns: $(cat "$work/groff")"
  for line in 'talven frp render' '--skip-existing' '--out-dir DIR' '--dpi N' 'COMMANDS AND THEIR OPTIONS'; do
    [[ "$text" == *"$line"* ]] || fail "the manual page lacks '$line'"
  done
  [[ "$text" != *--worker* ]] || fail "the manual page shows --worker"
fi
exit $failed
