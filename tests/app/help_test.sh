#!/bin/sh
# Every subcommand that talven --help lists answers --help (and -h) with its
# own usage and --version with the module's version, exit code 0, without
# running; every option its usage names is in its table, so in its --help.
talven="$1"
failed=0

version=$("$talven" --version)
commands=$("$talven" --help | sed -n '/^commands:$/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[ -n "$commands" ] || { echo "FAIL no commands listed"; exit 1; }
for name in $commands; do
  for flag in --help -h; do
    out=$("$talven" "$name" $flag 2>&1)
    code=$?
    if [ "$code" != 0 ] || [ "$(printf '%s\n' "$out" | head -n 1 | cut -d' ' -f1-3)" != "usage: talven $name" ]; then
      printf 'FAIL talven %s %s (exit %s):\n%s\n' "$name" "$flag" "$code" "$out"
      failed=1
    fi
  done
  out=$("$talven" "$name" --version 2>&1)
  [ $? = 0 ] && [ "$out" = "$version" ] || { printf 'FAIL talven %s --version: %s\n' "$name" "$out"; failed=1; }
  help=$("$talven" "$name" --help)
  for option in $(printf '%s\n' "$help" | sed -n '/^usage:/,/^$/p' | grep -oE -- '[ [(|]--?[a-z][a-z-]*' | cut -c2- | sort -u); do
    printf '%s\n' "$help" | grep -Eq -- "^  $option( |\$)" ||
      { printf 'FAIL talven %s: %s is in the usage, not among the options\n' "$name" "$option"; failed=1; }
  done
done
# --help after other arguments too, but not after "--".
out=$("$talven" eval --var a=1 --help)
[ "$(printf '%s\n' "$out" | head -n 1 | cut -d' ' -f1-3)" = "usage: talven eval" ] || { echo "FAIL --help after an option"; failed=1; }
"$talven" eval -- --help >/dev/null 2>&1
[ $? = 1 ] || { echo "FAIL -- --help is an expression"; failed=1; }
exit $failed
