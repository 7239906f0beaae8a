# bash completion for tracvox: the options, then modules and directories.
_tracvox() {
    local word="${COMP_WORDS[COMP_CWORD]}"
    case "$word" in
        /*)
            # An option at /A or /D takes a directory right behind the letter.
            if [[ "$word" == /[AaDd]?* ]]; then
                local prefix="${word:0:2}"
                COMPREPLY=($(compgen -d -P "$prefix" -- "${word:2}"))
            else
                COMPREPLY=($(compgen -W "/MOD /SEQ /TAB /A /C /D /H /K /R /220 /IAMIGA /ISMOOTH" -- "$word"))
            fi
            ;;
        -*)
            COMPREPLY=($(compgen -W "--help -h --version" -- "$word"))
            ;;
        *)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -X '!*.[mM][oO][dD]' -- "$word") $(compgen -d -- "$word"))
            ;;
    esac
}
complete -F _tracvox tracvox
