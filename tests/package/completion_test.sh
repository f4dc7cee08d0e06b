#!/usr/bin/env bash
# The bash and zsh completions offer the right words for commands, options, option
# values, folders and files.
# Usage: completion_test.sh SOURCE_DIR STOWPADCTL
set -uo pipefail
source=$1
stowpadctl=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/albums" "$work/archive"
touch "$work/photo.png" "$work/notes.txt"
cd "$work" || exit 1
failures=0

# shellcheck source=/dev/null
. "$source/completions/stowpad.bash"
# shellcheck source=/dev/null
. "$source/completions/stowpadctl.bash"

# complete LINE: the words offered for the last word of LINE (a trailing space
# starts a new, empty word), sorted and joined by spaces.
complete_line() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+) .*/\1/')
  "$function" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

commands=$("$stowpadctl" --help | awk '/^Commands:/ { listing = 1; next } listing && /^  [a-z]/ { print $1 } listing && /^$/ { exit }')
all_commands=$(printf '%s\n' $commands help | sort | tr '\n' ' ' | sed 's/ $//')

cases=(
  "stowpad |get list mcp search"
  "stowpad s|search"
  "stowpad list |"
  "stowpadctl |$all_commands"
  "stowpadctl --library albums |$all_commands"
  "stowpadctl --|--help --library --no-snapshot --now --tz --version"
  "stowpadctl --library |albums archive"
  "stowpadctl --library al|albums"
  "stowpadctl --tz Europe/Berl|Europe/Berlin"
  "stowpadctl --now 2026-01-01T00:00:00Z add-file |albums archive notes.txt photo.png"
  "stowpadctl add-file p|photo.png"
  "stowpadctl add-file photo.png --kind |audio file image link recording screenshot text video"
  "stowpadctl add-file photo.png --category v|video"
  "stowpadctl add-file photo.png --kind image --source |automatic manual"
  "stowpadctl add-text hello --origin q|quickNote"
  "stowpadctl add-text hello --o|--offset --origin"
  "stowpadctl archive --kind |daily manual"
  "stowpadctl export |albums archive"
  "stowpadctl copy-library ar|archive"
  "stowpadctl select-root |albums archive"
  "stowpadctl favorite |off on"
  "stowpadctl trash o|off on"
  "stowpadctl collection-favorite 0000 |off on"
  "stowpadctl place 0000 |box: current new:"
  "stowpadctl help rename|rename-collection"
  "stowpadctl snapshot --|--arrive --help --present-in --shared"
  "stowpadctl snapshot --shared a|albums archive"
  "stowpadctl backup |export restore size"
  "stowpadctl backup export a|albums archive"
  "stowpadctl backup export albums |"
  "stowpadctl backup restore albums |albums archive"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  want=${case#*|}
  got=$(complete_line "$line")
  if [ "$got" != "$want" ]; then
    echo "FAIL: [$line] offers [$got], expected [$want]"
    failures=$((failures + 1))
  fi
done

# zsh: the completion functions load from fpath, register for both tools and
# offer the same words (zsh completes folders and files itself).
if command -v zsh >/dev/null; then
  registered=$(HOME=$work zsh -f -c "fpath=('$source/completions' \$fpath); autoload -Uz compinit; compinit -u -D;
                                      print -r -- \$_comps[stowpad] \$_comps[stowpadctl]" 2>&1)
  [ "$registered" = "_stowpad _stowpadctl" ] || { echo "FAIL: zsh registers [$registered]"; failures=$((failures + 1)); }
  zsh_cases=(
    "stowpad |get list mcp search"
    "stowpadctl |$all_commands"
    "stowpadctl --|--help --library --no-snapshot --now --tz --version"
    "stowpadctl --library |albums archive"
    "stowpadctl add-file p|photo.png"
    "stowpadctl add-file photo.png --kind |audio file image link recording screenshot text video"
    "stowpadctl add-file photo.png --category v|video"
    "stowpadctl add-text hello --source |automatic manual"
    "stowpadctl add-text hello --origin q|quickNote"
    "stowpadctl archive --kind |daily manual"
    "stowpadctl export |albums archive"
    "stowpadctl favorite |off on"
    "stowpadctl place 0000 |box: current new:"
    "stowpadctl help rename|rename-collection"
    "stowpadctl snapshot --|--arrive --help --present-in --shared"
    "stowpadctl backup |export restore size"
    "stowpadctl backup restore albums a|albums archive"
  )
  for case in "${zsh_cases[@]}"; do
    line=${case%%|*}
    want=${case#*|}
    got=$(HOME=$work timeout 20 zsh -f "$source/tests/package/zsh_complete.zsh" "$source/completions" "$line" |
          tr '\n' ' ' | sed 's/ $//')
    if [ "$got" != "$want" ]; then
      echo "FAIL: zsh [$line] offers [$got], expected [$want]"
      failures=$((failures + 1))
    fi
  done
else
  echo "zsh not installed: its completions were not tried"
fi

[ "$failures" -eq 0 ] && echo "completion test passed"
[ "$failures" -eq 0 ]
