# bash completion for stowpad                                   -*- shell-script -*-
# Completes the command; `list`, `search`, `get` and `mcp` take free words.

_stowpad() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "list search get mcp" -- "$cur")
  fi
}

complete -F _stowpad stowpad
