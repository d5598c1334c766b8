# bash completion for vendrel: its options, and song files (.mid .midi .kar .rmi)
# where a song goes.

_vendrel()
{
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local options="--info --devices --render --out --format --tempo-percent --transpose
        --mute --soundfont --max-length --search --library-add --library-remove
        --library-scan --requests --unregister --help --version --"

    case $prev in
        --out)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        --format)
            COMPREPLY=($(compgen -W "wav flac ogg mp3" -- "$cur"))
            return ;;
        --soundfont)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -X '!*.@(sf2|SF2|sf3|SF3)' -- "$cur") $(compgen -d -- "$cur"))
            return ;;
        --library-add|--library-remove)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --tempo-percent|--transpose|--mute|--requests|--max-length|--search)
            return ;;
    esac

    # After "--" every word is a song.
    local i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && { _vendrel_songs; return; }
    done
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _vendrel_songs
}

_vendrel_songs()
{
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -X '!*.@(mid|MID|midi|MIDI|kar|KAR|rmi|RMI)' -- "$cur") $(compgen -d -- "$cur"))
}

shopt -s extglob 2>/dev/null
complete -F _vendrel vendrel
