#!/usr/bin/env bash
# Lists every global symbol the given archives and objects define outside namespace epd, and fails
# if there is one. Allowed, by their mangled names: anything nested in namespace epd (functions,
# variables, local statics, their vtables, typeinfo, guards and thunks, and the exception tables'
# references to them), the instantiations of std (and __gnu_cxx) templates the compiler emits as
# weak symbols (with the placement new and delete of <new>), the C++ runtime's personality
# reference, and the sanitizer's markers of epd's own variables. With clang also its helper that
# ends the program when a destructor throws, and the typeinfo of function types, which its
# UndefinedBehaviorSanitizer emits to check the calls through function pointers.
# usage: global_names.sh NM FILE...
set -euo pipefail
nm=$1
shift

special='(T[VIS]|GV|GR|TH|TW|Thn[0-9]+_|Tv[0-9n_]+)?'
nested='Z?N[rVK]*[RO]?'
# std:: itself (St) and its abbreviations (Sa allocator, Sb basic_string, Ss string, Si, So, Sd streams)
std='(S[tabsiod]|9__gnu_cxx)'
# The placement forms of operator new and delete are inline functions of <new>.
placement='_Zn[wa]mPv|_Zd[la]PvS_'
allowed="^(DW\.ref\.__gxx_personality_v0|__clang_call_terminate|_ZT[IS]F|(DW\.ref\.|__odr_asan\.)?_Z${special}${nested}3epd|(DW\.ref\.)?_Z${special}Z?N?[rVK]*[RO]?${std}|(${placement})$)"

found=0
for file in "$@"; do
    while read -r symbol; do
        echo "$(basename "$file"): $symbol ($(echo "$symbol" | c++filt))"
        found=1
    done < <("$nm" --defined-only --extern-only "$file" | awk 'NF == 3 { print $3 }' | grep -Ev "$allowed" | sort -u)
done
if [ "$found" -ne 0 ]; then
    echo "the libraries above define global names outside namespace epd" >&2
    exit 1
fi
echo "no global name outside namespace epd in $# files"
