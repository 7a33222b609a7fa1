# bash completion for velkcal: commands, their options (read from the
# tool's own --help), panel names found under --root, and the mode ids of
# the panel given with --panel.

# The panel names of the calibration files under a root.
_velkcal_panels() {
  local root=${1:-/} dir f name
  for dir in data/vendor/display usr/data/display oem/etc vendor/etc \
             mnt/vendor/persist/display persist/display; do
    for f in "$root/$dir"/velk_calib_data_*.xml \
             "$root/$dir"/disp_user_calib_data_*.xml; do
      [ -e "$f" ] || continue
      name=${f##*/}
      name=${name%.xml}
      name=${name#velk_calib_data_}
      name=${name#disp_user_calib_data_}
      printf '%s\n' "$name"
    done
  done | sort -u
}

# The mode ids of a panel, as velkcal reads them.
_velkcal_mode_ids() {
  local root=${1:-/} panel=$2 cmd=$3
  [ -n "$panel" ] || return
  {
    "$cmd" explain --root "$root" --panel "$panel" --json 2>/dev/null
    "$cmd" user list --root "$root" --panel "$panel" --json 2>/dev/null
  } | grep -o '"mode_id": -\{0,1\}[0-9]*' | sed 's/.* //' | sort -un
}

_velkcal() {
  local cur prev cmd word root="" panel="" i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  cmd=${COMP_WORDS[0]}
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --root) root=${COMP_WORDS[i+1]} ;;
      --panel) panel=${COMP_WORDS[i+1]} ;;
    esac
  done

  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "modes explain check dump plot diff report curves
      user help --help --version" -- "$cur"))
    return
  fi
  local command=${COMP_WORDS[1]}
  if [ "$command" = user ] || [ "$command" = curves ] ||
     [ "$command" = help ]; then
    if [ "$COMP_CWORD" -eq 2 ]; then
      case $command in
        user)
          COMPREPLY=($(compgen -W "list save rename remove default --help" \
            -- "$cur")) ;;
        curves)
          COMPREPLY=($(compgen -W "export import --help" -- "$cur")) ;;
        *)
          COMPREPLY=($(compgen -W "modes explain check dump plot diff report
            curves user" -- "$cur")) ;;
      esac
      return
    fi
    [ "$command" != help ] && command="$command ${COMP_WORDS[2]}"
  fi

  case $prev in
    --root)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --panel)
      COMPREPLY=($(compgen -W "$(_velkcal_panels "$root")" -- "$cur"))
      return ;;
    --mode|--from-mode)
      COMPREPLY=($(compgen -W "$(_velkcal_mode_ids "$root" "$panel" "$cmd")" \
        -- "$cur"))
      return ;;
    --against)
      # A mode to draw against in plot, an older tree in report.
      if [ "$command" = report ]; then
        COMPREPLY=($(compgen -d -- "$cur"))
      else
        COMPREPLY=($(compgen -W "$(_velkcal_mode_ids "$root" "$panel" \
          "$cmd")" -- "$cur"))
      fi
      return ;;
    --table)
      COMPREPLY=($(compgen -W "igc gc" -- "$cur"))
      return ;;
    --format)
      COMPREPLY=($(compgen -W "csv cal" -- "$cur"))
      return ;;
    --type|--from)
      COMPREPLY=($(compgen -W "generic factory user" -- "$cur"))
      return ;;
    -o|--output|--description)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
  esac

  if [[ $cur == -* ]]; then
    local options
    options=$("$cmd" $command --help 2>/dev/null |
      sed -n 's/^  \(-., \)\{0,1\}\(--[a-z-]*\).*/\2/p')
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
    return
  fi
  case $command in
    "user rename"|"user remove"|"user default")
      COMPREPLY=($(compgen -W "$(_velkcal_mode_ids "$root" "$panel" "$cmd")" \
        -- "$cur")) ;;
    check|dump|diff|"curves import")
      COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
}
complete -F _velkcal velkcal
