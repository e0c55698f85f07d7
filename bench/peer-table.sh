#!/usr/bin/env bash
# The cost table beside a peer instrument: CPU seconds per audio second of
# 1, 8 and 32 held notes at 44.1 kHz, block 512, "Voices" at 32, for four
# patches, each the median of RUNS runs that render both libraries block by
# block in turn (talvara bench).
#   [TOOL=build/talvara] bench/peer-table.sh [LIB [PEER [RUNS]]]
# The instrument plays PROGRAM (default 127, a blank program: the registry
# defaults), the peer its program 0.
# Patches: defaults (PROGRAM with "Voices" at 32), fx (all seven
# effects on), heavy (both filters on with a 24 dB type, both shapers on,
# LFO 1 routed to both cutoffs and the pitch, both sequencers on) and heavy
# with all effects. DEFAULTS (I=V,... with normalised values) replaces the
# base settings.
set -euo pipefail
cd "$(dirname "$0")/.."
LIB=${1:-build/Talvara1vst.so}
PEER=${2:-/usr/lib/vst/amsynth_vst.so}
RUNS=${3:-5}
SECONDS_PER_RUN=${SECONDS_PER_RUN:-3}
PROGRAM=${PROGRAM:-127}
TOOL=${TOOL:-build/talvara}
[ -f "$PEER" ] || { echo "no peer instrument at $PEER"; exit 1; }

FX="338=1,350=1,373=1,412=1,437=1,462=1,491=1,543=1"
HEAVY="31=1,32=0.189189,41=1,42=0.189189,63=1,65=0.0294118,130=0.0294118,38=0.7,48=0.7,68=0.55,200=1,269=1"
DEFAULTS=${DEFAULTS:-14=1}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf '%-7s %-9s %10s %10s %7s\n' notes patch talvara peer ratio
for voices in 1 8 32; do
  for patch in defaults fx heavy heavyfx; do
    case $patch in
      defaults) set=$DEFAULTS ;;
      fx) set="$DEFAULTS,$FX" ;;
      heavy) set="$DEFAULTS,$HEAVY" ;;
      heavyfx) set="$DEFAULTS,$HEAVY,$FX" ;;
    esac
    mine=() theirs=()
    for _ in $(seq "$RUNS"); do
      out=$("$TOOL" bench "$LIB" --vs "$PEER" --voices "$voices" --seconds "$SECONDS_PER_RUN" \
        --program "$PROGRAM" --vs-program 0 --set "$set" 2>/dev/null)
      mine+=("$(echo "$out" | sed -n 1p | awk '{print $2}')")
      theirs+=("$(echo "$out" | sed -n 2p | awk '{print $2}')")
    done
    a=$(printf '%s\n' "${mine[@]}" | median)
    b=$(printf '%s\n' "${theirs[@]}" | median)
    awk -v v="$voices" -v p="$patch" -v a="$a" -v b="$b" 'BEGIN {printf "%-7s %-9s %10s %10s %7.3f\n", v, p, a, b, a / b}'
  done
done
