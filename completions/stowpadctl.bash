# bash completion for stowpadctl                                -*- shell-script -*-
# Completes the global options, the commands, each command's options and their
# values (--kind, --source, --category, --origin), folders and files.

_stowpadctl_commands="add-text add-file archive rollover restore rename-collection collection-favorite
  collections favorite place named-boxes select-root trash system-trash delete export search
  copy-library snapshot backup check help"
_stowpadctl_kinds="screenshot image text link audio video file recording"
_stowpadctl_categories="screenshot image text link audio video file"
_stowpadctl_origins="clipboard fileImport dragDrop screenshot recording quickNote"

# COMPREPLY from a word list, a folder or a file, matching the current word.
_stowpadctl_words() { mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur"); }
_stowpadctl_folders() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -d -- "$cur")
}
_stowpadctl_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

_stowpadctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The command is the first word that is neither a global option nor its value.
  local i command="" at=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --library | --tz | --now) ((i++)) ;;
      -*) ;;
      *) command=${COMP_WORDS[i]} at=$i && break ;;
    esac
  done

  # Values of options.
  case $prev in
    --library | --shared) _stowpadctl_folders; return ;;
    --tz)
      local zones
      zones=$(cd /usr/share/zoneinfo 2>/dev/null && find . -type f -name "[A-Z]*" | sed 's|^\./||')
      _stowpadctl_words "$zones"
      return
      ;;
    --now | --date | --offset | --record-id | --present-in | --name) return ;;
    --kind)
      # archive's --kind names a collection's kind; add-file's the material's.
      if [ "$command" = archive ]; then
        _stowpadctl_words "manual daily"
      else
        _stowpadctl_words "$_stowpadctl_kinds"
      fi
      return
      ;;
    --source) _stowpadctl_words "manual automatic"; return ;;
    --category) _stowpadctl_words "$_stowpadctl_categories"; return ;;
    --origin) _stowpadctl_words "$_stowpadctl_origins"; return ;;
  esac

  if [ -z "$command" ]; then
    if [[ $cur == -* ]]; then
      _stowpadctl_words "--library --tz --now --no-snapshot --help --version"
    else
      _stowpadctl_words "$_stowpadctl_commands"
    fi
    return
  fi

  # The position of the current word among the command's own plain words.
  local position=0
  for ((i = at + 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --source | --origin | --record-id | --offset | --kind | --category | --date | --name | --present-in | --shared) ((i++)) ;;
      -*) ;;
      *) ((position++)) ;;
    esac
  done

  if [[ $cur == -* ]]; then
    local options="--help"
    case $command in
      add-text) options+=" --source --origin --record-id --offset" ;;
      add-file) options+=" --kind --category --source --origin --date --record-id --offset" ;;
      archive) options+=" --kind --name" ;;
      snapshot) options+=" --arrive --present-in --shared" ;;
      check) options+=" --repair" ;;
    esac
    _stowpadctl_words "$options"
    return
  fi

  case $command:$position in
    help:0) _stowpadctl_words "$_stowpadctl_commands" ;;
    add-file:0) _stowpadctl_files ;;
    export:0 | copy-library:0 | select-root:0) _stowpadctl_folders ;;
    favorite:0 | trash:0 | collection-favorite:1) _stowpadctl_words "on off" ;;
    place:1) compopt -o nospace 2>/dev/null; _stowpadctl_words "current box: new:" ;;
    backup:0) _stowpadctl_words "export restore size" ;;
    backup:1 | backup:2)
      # backup export DIR, backup restore BACKUP DIR, backup size DIR
      local action=${COMP_WORDS[at + 1]}
      if [ "$action" = restore ] || [ "$position" = 1 ]; then _stowpadctl_folders; fi
      ;;
  esac
}

complete -F _stowpadctl stowpadctl
