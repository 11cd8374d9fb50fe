#!/usr/bin/env bash
# The emulated panel's costs, each beside its target:
# - wire bytes a second through the host link into the emulated panel, five link calls a byte
#   (epd_emulated_bench, median of repetitions; at least 40 million), with the instructions a
#   byte counted by callgrind;
# - the time that --out adds to the emulated show (epd-sim), from runs with and without it taken
#   in turn (medians; at most 25 %);
# - the instructions of all the show's work besides its busy-wait pauses, as a share of the
#   pauses' own, without and with --out (callgrind; at most 0.1 each). The pauses are the
#   instructions on the lines of the controller's counted pause, which the driver's delay() runs,
#   wherever the compiler put them, so this count needs a build with line information (the
#   default preset's).
# usage: dev/bench/emulated_cost.sh [optimised build dir] [build dir with line information]
#        (default: build/bench and build/default)
set -euo pipefail
optimised=${1:-build/bench}
lined=${2:-build/default}
command -v valgrind >/dev/null || { echo "emulated_cost.sh: needs valgrind (apt-get install valgrind)" >&2; exit 2; }
for program in "$optimised/dev/bench/epd_emulated_bench" "$optimised/programs/epd-sim/epd-sim" "$lined/programs/epd-sim/epd-sim"; do
    [[ -x $program ]] || { echo "emulated_cost.sh: no $program; build it first" >&2; exit 2; }
done
readelf -S "$lined/programs/epd-sim/epd-sim" | grep -q debug_line ||
    { echo "emulated_cost.sh: $lined/programs/epd-sim/epd-sim has no line information" >&2; exit 2; }
controller=$(cd "$(dirname "$0")/../.." && pwd)/lib/controller/epd_controller.cpp
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Median bytes a second of one benchmark, in millions.
bytesPerSecond() {
    "$optimised/dev/bench/epd_emulated_bench" --benchmark_filter="$1\$" --benchmark_min_time=0.2 \
        --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
        awk '/"name".*_median/ { median = 1 } median && /"bytes_per_second"/ { printf "%.1f", $2 / 1e6; exit }'
}

# Instructions a data byte: everything inside Epaper_Write_Data, over its calls.
instructionsPerByte() {
    valgrind --tool=callgrind --callgrind-out-file="$scratch/bytes.out" --toggle-collect='Epaper_Write_Data*' \
        "$optimised/dev/bench/epd_emulated_bench" --benchmark_filter="$1\$" --benchmark_min_time=0.1 >/dev/null 2>&1
    awk '/^summary:/ { total = $2 }
         /^c?fn=/ {
             spec = substr($0, index($0, "=") + 1)
             if (match(spec, /^\([0-9]+\)/)) {
                 id = substr(spec, 1, RLENGTH); rest = substr(spec, RLENGTH + 2)
                 if (rest != "") names[id] = rest
                 spec = names[id]
             }
             if ($0 ~ /^cfn=/) callee = spec
         }
         /^calls=/ && callee ~ /^Epaper_Write_Data/ { split(substr($0, 7), count, " "); calls += count[1] }
         END { printf "%.0f", total / calls }' "$scratch/bytes.out"
}

for mode in XDown XUp; do
    echo "host link into the emulated panel, $mode: $(bytesPerSecond "$mode") million bytes/s" \
         "(target at least 40), $(instructionsPerByte "$mode") instructions a byte"
done

# Wall time of one run of the show, in nanoseconds.
runTime() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
for run in $(seq 11); do
    runTime "$optimised/programs/epd-sim/epd-sim" >>"$scratch/plain.times"
    rm -rf "$scratch/pictures"
    runTime "$optimised/programs/epd-sim/epd-sim" --out "$scratch/pictures" >>"$scratch/out.times"
done
plain=$(median <"$scratch/plain.times")
out=$(median <"$scratch/out.times")
echo "the show: $(awk -v p="$plain" 'BEGIN { printf "%.1f", p / 1e6 }') ms, with --out" \
     "$(awk -v o="$out" 'BEGIN { printf "%.1f", o / 1e6 }') ms: --out adds" \
     "$(awk -v p="$plain" -v o="$out" 'BEGIN { printf "%.0f", (o / p - 1) * 100 }') % (target at most 25 %)"

# The lines of the counted pause: from its definition to the closing brace that ends it.
first=$(grep -n '^void Controller::pauseCounted(' "$controller" | cut -d: -f1)
last=$(awk -v from="$first" 'NR > from && /^}/ { print NR; exit }' "$controller")
# Instructions on delay's lines (the pause) and in all, from a callgrind profile. File names are
# compressed to "(id)" after their first use; fi=/fe= switch to an inlined function's file; the
# cost line after calls= is the call's inclusive cost, counted where it is spent instead.
pauseShare() {
    valgrind --tool=callgrind --callgrind-out-file="$scratch/show.out" "$lined/programs/epd-sim/epd-sim" "$@" >/dev/null 2>&1
    awk -v first="$first" -v last="$last" '
        function file(spec,   id, rest) {
            if (!match(spec, /^\([0-9]+\)/)) return spec
            id = substr(spec, 2, RLENGTH - 2); rest = substr(spec, RLENGTH + 1); sub(/^ /, "", rest)
            if (rest != "") files[id] = rest
            return files[id]
        }
        /^fl=/ { fl = file(substr($0, 4)); current = fl; next }
        /^f[ie]=/ { current = file(substr($0, 4)); next }
        /^fn=/ { current = fl; next }
        /^cf[il]=/ { file(substr($0, 5)); next }
        /^calls=/ { call = 1; next }
        /^[0-9+*-]/ {
            line = $1 == "*" ? line : $1 ~ /^[+-]/ ? line + $1 : $1
            if (call) { call = 0; next }
            total += $2
            if (current ~ /\/controller\/epd_controller\.cpp$/ && line >= first && line <= last) pause += $2
        }
        END { printf "pauses %.0f, other work %.0f, share %.3f", pause, total - pause, (total - pause) / pause }
    ' "$scratch/show.out"
}
echo "the show without --out, instructions: $(pauseShare) (target at most 0.1)"
echo "the show with --out, instructions: $(pauseShare --out "$scratch/counted") (target at most 0.1)"
