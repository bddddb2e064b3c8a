#!/usr/bin/env bash
# The layout of the sources as the #include lines draw it: each folder of
# src/ is a floor, and an include may only point to the same floor or one
# below. Prints the floors, every folder arrow with its count, the arrows
# that run back up and those across a floor (with the files behind them),
# and the folder loops.
#   scripts/layout.sh [ROOT]     exits 1 when an arrow runs back up or folders loop
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Ground floor first. Records are what every side passes on; frames and
# measures of frames come next; writers format records; the stages drive
# measures and writers; run control drives the stages.
floors="records:0 video:1 measures:1 output:2 shots:3 scenes:3 app:4"

grep -rHn --include='*.h' --include='*.cpp' '^#include "' src |
  sed -E 's#^src/([^:]+):[0-9]+:\#include "([^"]+)".*#\1 \2#' |
  awk -v floors="$floors" '
    BEGIN {
      n = split(floors, pairs, " ")
      for (i = 1; i <= n; i++) {
        split(pairs[i], kv, ":")
        floor[kv[1]] = kv[2]
        order[i] = kv[1]
      }
      count = n
    }
    {
      from = $1; to = $2
      split(from, f, "/"); split(to, t, "/")
      a = f[1]; b = t[1]
      if (!(a in floor)) { floor[a] = "?"; order[++count] = a }
      if (!(b in floor)) { floor[b] = "?"; order[++count] = b }
      if (a == b) { within[a]++; next }
      arrows[a SUBSEP b]++
      reach[a SUBSEP b] = 1
      if (floor[a] != "?" && floor[b] != "?" && floor[b] + 0 > floor[a] + 0) {
        up[a SUBSEP b] = up[a SUBSEP b] "    " from " -> " to "\n"
        upCount++
      } else if (floor[a] != "?" && floor[b] + 0 == floor[a] + 0) {
        across[a SUBSEP b] = across[a SUBSEP b] "    " from " -> " to "\n"
      }
    }
    END {
      top = 0
      for (i = 1; i <= count; i++) if (floor[order[i]] != "?" && floor[order[i]] + 0 > top) top = floor[order[i]] + 0
      print "floors, ground first:"
      for (level = 0; level <= top; level++) {
        line = ""
        for (i = 1; i <= count; i++) if (floor[order[i]] == level "") line = line " " order[i]
        printf "  %d:%s\n", level, line
      }
      for (i = 1; i <= count; i++) if (floor[order[i]] == "?") print "  no floor: " order[i]

      print "arrows between folders (includes):"
      for (i = 1; i <= count; i++) {
        a = order[i]
        line = ""
        for (j = 1; j <= count; j++) {
          b = order[j]
          if ((a SUBSEP b) in arrows) line = line sprintf(" %s %d,", b, arrows[a SUBSEP b])
        }
        if (line != "" || within[a] > 0) {
          sub(/,$/, "", line)
          printf "  %-9s -> itself %d;%s\n", a, within[a], line
        }
      }

      print "arrows back up:"
      if (upCount == 0) print "  none"
      for (i = 1; i <= count; i++) for (j = 1; j <= count; j++) {
        key = order[i] SUBSEP order[j]
        if (key in up) { printf "  %s -> %s\n%s", order[i], order[j], up[key] }
      }

      print "arrows across a floor:"
      acrossCount = 0
      for (i = 1; i <= count; i++) for (j = 1; j <= count; j++) {
        key = order[i] SUBSEP order[j]
        if (key in across) { printf "  %s -> %s\n%s", order[i], order[j], across[key]; acrossCount++ }
      }
      if (acrossCount == 0) print "  none"

      # Folders that reach each other through includes form a loop.
      for (k = 1; k <= count; k++) for (i = 1; i <= count; i++) for (j = 1; j <= count; j++) {
        if ((order[i] SUBSEP order[k]) in reach && (order[k] SUBSEP order[j]) in reach) reach[order[i] SUBSEP order[j]] = 1
      }
      print "folder loops:"
      loops = 0
      for (i = 1; i <= count; i++) {
        if (done[order[i]]) continue
        members = order[i]
        for (j = i + 1; j <= count; j++) {
          if ((order[i] SUBSEP order[j]) in reach && (order[j] SUBSEP order[i]) in reach) {
            members = members " " order[j]
            done[order[j]] = 1
          }
        }
        if (members != order[i]) { print "  " members; loops++ }
      }
      if (loops == 0) print "  none"
      exit (upCount > 0 || loops > 0) ? 1 : 0
    }'
