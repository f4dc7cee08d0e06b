#!/usr/bin/env bash
# The man pages render without warnings and cover what a user looks for; every
# command that stowpadctl --help lists is in its man page and its completions.
# Usage: docs_test.sh SOURCE_DIR STOWPADCTL
set -euo pipefail
source=$1
stowpadctl=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# page: the sections and words it must hold ("~" stands for a space).
declare -A required=(
  [stowpad.1]="NAME SYNOPSIS DESCRIPTION COMMANDS LIBRARY~SELECTION MCP~SERVER ENVIRONMENT EXIT~STATUS FILES
               STOWPAD_LIBRARY XDG_DATA_HOME LC_ALL LANG location.json mcpServers search_captures get_capture"
  [stowpadctl.1]="NAME SYNOPSIS OPTIONS COMMANDS LIBRARY~SELECTION ENVIRONMENT EXIT~STATUS FILES
                  STOWPAD_LIBRARY XDG_DATA_HOME --library --help --version select-root --no-snapshot
                  STOWPAD_NO_SNAPSHOT"
  [stowpad-widget-host.1]="NAME SYNOPSIS DESCRIPTION COMMANDS ENVIRONMENT FILES EXIT~STATUS
                           STOWPAD_GROUP_CONTAINER snapshot.json stowpadctl~snapshot"
)
for page in "${!required[@]}"; do
  warnings=$(groff -man -Tutf8 -ww -z "$source/man/$page" 2>&1) || fail "$page does not render"
  [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
  text=$(MANWIDTH=200 man -l "$source/man/$page" 2>/dev/null)
  for word in ${required[$page]}; do
    grep -qF -- "${word//\~/ }" <<<"$text" || fail "$page lacks \"${word//\~/ }\""
  done
done

commands=$("$stowpadctl" --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 } listing && /^$/ { exit }')
[ -n "$commands" ] || fail "stowpadctl --help lists no commands"
page=$(MANWIDTH=200 man -l "$source/man/stowpadctl.1" 2>/dev/null)
for command in $commands; do
  grep -Eq "^ +$command( |$)" <<<"$page" || fail "stowpadctl(1) does not describe $command"
  grep -qw -- "$command" "$source/completions/stowpadctl.bash" || fail "the bash completion lacks $command"
  grep -q -- "'$command:" "$source/completions/_stowpadctl" || fail "the zsh completion lacks $command"
done

[ "$failures" -eq 0 ] && echo "docs test passed"
[ "$failures" -eq 0 ]
