# Prints the words zsh's completion offers for the command line $2, one per line,
# sorted, with the completion functions of the folder $1. An interactive zsh in a
# pseudo-terminal gets the line and a Tab; every compadd also writes its matches
# to a file, and the end of the completion writes "#done" there.
# Usage: zsh -f zsh_complete.zsh FOLDER LINE
zmodload zsh/zpty
local out=$(mktemp -u)
zpty z zsh -f -i
zpty -w z "fpath=('$1' \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd() { builtin compadd -O _found \"\$@\"; print -l -- \$_found >> '$out'; builtin compadd \"\$@\" }"
zpty -w z "comppostfuncs=(_done); _done() { print -- '#done' >> '$out' }"
zpty -w z "$2"$'\t'
integer tries=0
while (( tries++ < 600 )); do
  [[ -f $out ]] && grep -q '^#done$' $out && break
  sleep 0.05
done
zpty -d z
[[ -f $out ]] && grep -v -e '^$' -e '^#done$' $out | sort -u
rm -f $out
