#!/usr/bin/env bash
# Times whole conversions against the floor, on pictures it makes itself with
# giflib (photo-like: 320 x 200 in 256 colours for mode 13, 640 x 480 in 16 and
# in 2 colours for modes 12 and 11), on the disk and on tmpfs in one go.
#
# The floor (bench/floor.c) is a process with nothing beyond libc that reads
# the picture whole and creates each file tesselor writes, same name and size,
# with one write each. bench/run_timer.c runs tesselor and the floor
# interleaved, one right after the other, PAIRS times (the way an A/B
# comparison is made on a busy machine: both meet the same load), and prints
# the median of the per-pair time ratios with its quartiles, the median times,
# page faults and peak memory of each. The job's own floor (bench/job_floor.cpp:
# the converter's decoder straight into a fresh screen-sized plane, the scan
# and the writes, nothing else) is timed the same way against the floor and
# against tesselor: what no run of this job can go below with this decoder. Where the machine has performance
# counters, `perf stat` adds the instructions (user and kernel) of a run;
# where valgrind is installed, callgrind's count of tesselor's own
# instructions (user space only, the same from run to run) is added too.
# ImageMagick and Pillow, where installed, cut the same scan area into
# transposed 30 x 30 tiles of raw bytes, timed in pairs against tesselor.
#
# Usage: bench/whole_run.sh [PAIRS]     (default 200)
# Environment: TESSELOR=program   time that binary instead of building build/tesselor
#              DISK_DIR=directory where the disk runs write (default build/, which must not be tmpfs)
#              MEMORY_DIR=directory where the tmpfs runs write (default /dev/shm)
#              OTHER_PAIRS=n      pairs for ImageMagick and Pillow (default 21; 0 leaves them out)
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=${1:-200}
other_pairs=${OTHER_PAIRS:-21}
if [ -z "${TESSELOR:-}" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build -j4 --target tesselor make_bench_pictures job_floor >/dev/null
  tesselor=$PWD/build/tesselor
else
  cmake --build build -j4 --target make_bench_pictures job_floor >/dev/null
  tesselor=$(realpath "$TESSELOR")
fi
tools=$(mktemp -d)
directories=("$tools")
trap 'rm -rf "${directories[@]}"' EXIT
cc -O2 -o "$tools/floor" bench/floor.c
cc -O2 -o "$tools/run_timer" bench/run_timer.c
floor=$tools/floor
job_floor=$PWD/build/tests/job_floor

disk_parent=${DISK_DIR:-$PWD/build}
memory_parent=${MEMORY_DIR:-/dev/shm}
disk=$(mktemp -d -p "$disk_parent")
directories+=("$disk")
memory=$(mktemp -d -p "$memory_parent")
directories+=("$memory")
fs_type() { df -T "$1" | awk 'NR == 2 { print $2 }'; }
if [ "$(fs_type "$disk")" = tmpfs ]; then echo "DISK_DIR $disk_parent is on tmpfs: give one on a disk" >&2; exit 2; fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
worst() { awk -v a="$1" -v b="$2" 'BEGIN { print (b > a ? b : a) }'; }
least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

have_counters=0
if perf stat -e instructions true >/dev/null 2>&1 &&
  ! perf stat -x, -e instructions true 2>&1 >/dev/null | grep -q 'not supported\|not counted'; then
  have_counters=1
fi
have_callgrind=0
if command -v valgrind >/dev/null; then have_callgrind=1; fi
python=/usr/bin/python3
[ -x "$python" ] || python=python3
have_magick=0
if command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; then have_magick=1; fi
have_pillow=0
if "$python" -c 'import PIL' 2>/dev/null; then have_pillow=1; fi
((other_pairs > 0)) || have_magick=0 have_pillow=0

# "USER KERNEL" instructions, the mean of 20 runs of "$@" in directory $1.
instructions() {
  local directory=$1
  shift
  (cd "$directory" && perf stat -x, -r 20 -e instructions:u,instructions:k -o "$tools/perf.out" -- "$@" \
    </dev/null >/dev/null 2>&1)
  awk -F, '$3 ~ /^instructions:u/ { u = $1 } $3 ~ /^instructions:k/ { k = $1 } END { print u, k }' "$tools/perf.out"
}
# Tesselor's own instructions (user space) under callgrind.
callgrind_count() {
  local directory=$1
  shift
  (cd "$directory" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null) |
    awk '/Collected :/ { print $NF }'
}
millions() { awk -v n="$1" 'BEGIN { printf "%.2f M", n / 1e6 }'; }

echo "whole runs: $pairs interleaved pairs (tesselor, floor) per picture, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
echo "tesselor: $tesselor"
worst_time=0 worst_memory=0 least_magick=1000000 least_pillow=1000000
for directory in "$disk" "$memory"; do
  make_pictures=build/tests/make_bench_pictures
  "$make_pictures" "$directory"
  echo
  echo "in $directory ($(fs_type "$directory"))"
  printf '%-7s %-13s %8s %8s  %-19s %13s %15s\n' picture files 'ms' 'floor ms' 'x floor [q1 q3]' 'faults (floor)' \
    'peak KB (x floor)'
  for job in "M13PIC 0 300 200 320 200" "M12PIC 1 630 330 640 480" "M11PIC 2 630 330 640 480"; do
    read -r picture option width height screen_width screen_height <<<"$job"
    # One run first, to learn what tesselor writes: the floor writes the same.
    (cd "$directory" && rm -f ./*.ico ./*.TIX && "$tesselor" "$picture" "${option}G" >/dev/null </dev/null)
    mapfile -t written < <(cd "$directory" && stat -c '%n %s' ./*.ico ./*.TIX)
    floor_arguments=()
    bytes=0
    for entry in "${written[@]}"; do
      read -r name size <<<"$entry"
      floor_arguments+=("${name#./}" "$size")
      bytes=$((bytes + size))
    done
    read -r r_median r_q1 r_q3 t_ms f_ms t_kb f_kb t_faults f_faults < <("$tools/run_timer" "$pairs" "$directory" \
      "$tesselor" "$picture" "${option}G" -- "$floor" "$picture.GIF" "${floor_arguments[@]}")
    memory_ratio=$(ratio "$t_kb" "$f_kb")
    worst_time=$(worst "$worst_time" "$r_median")
    worst_memory=$(worst "$worst_memory" "$memory_ratio")
    printf '%-7s %-13s %8s %8s  %-19s %13s %15s\n' "$picture" "${#written[@]}, $bytes B" "$t_ms" "$f_ms" \
      "$(printf '%.2f [%.2f %.2f]' "$r_median" "$r_q1" "$r_q3")" "$t_faults ($f_faults)" "$t_kb ($memory_ratio)"
    extra=()
    # The job's own floor (bench/job_floor.cpp): the decode, the scan and the
    # writes alone, against the floor and against tesselor.
    job_arguments=("$picture.GIF" "$screen_width" "$screen_height" "$width" "$height" "${floor_arguments[@]}")
    read -r j_median j_q1 j_q3 j_ms _ _ _ j_faults _ < <("$tools/run_timer" "$pairs" "$directory" \
      "$job_floor" "${job_arguments[@]}" -- "$floor" "$picture.GIF" "${floor_arguments[@]}")
    read -r tj_median tj_q1 tj_q3 _ < <("$tools/run_timer" "$pairs" "$directory" \
      "$tesselor" "$picture" "${option}G" -- "$job_floor" "${job_arguments[@]}")
    extra+=("$(printf 'job floor %s ms, x %.2f [%.2f %.2f] the floor, %s faults; tesselor x %.2f [%.2f %.2f] the job floor' \
      "$j_ms" "$j_median" "$j_q1" "$j_q3" "$j_faults" "$tj_median" "$tj_q1" "$tj_q3")")
    if ((have_counters)); then
      read -r t_user t_kernel < <(instructions "$directory" "$tesselor" "$picture" "${option}G")
      read -r f_user f_kernel < <(instructions "$directory" "$floor" "$picture.GIF" "${floor_arguments[@]}")
      extra+=("instructions user $(millions "$t_user") (floor $(millions "$f_user")), kernel $(millions "$t_kernel") (floor $(millions "$f_kernel"))")
    fi
    if ((have_callgrind)) && [ "$directory" = "$memory" ]; then
      extra+=("callgrind $(millions "$(callgrind_count "$directory" "$tesselor" "$picture" "${option}G")")")
    fi
    if ((have_magick)); then
      read -r m_ratio _ < <("$tools/run_timer" "$other_pairs" "$directory" convert "$picture.GIF" \
        -crop "${width}x${height}+0+0" +repage -crop 30x30 +repage -transpose -depth 8 gray:IM.raw -- \
        "$tesselor" "$picture" "${option}G")
      least_magick=$(least "$least_magick" "$m_ratio")
      extra+=("ImageMagick $(printf '%.1f' "$m_ratio") x slower")
    fi
    if ((have_pillow)); then
      read -r p_ratio _ < <("$tools/run_timer" "$other_pairs" "$directory" "$python" "$PWD/bench/pillow_tiles.py" \
        "$picture.GIF" "$width" "$height" -- "$tesselor" "$picture" "${option}G")
      least_pillow=$(least "$least_pillow" "$p_ratio")
      extra+=("Pillow $(printf '%.1f' "$p_ratio") x slower")
    fi
    for line in "${extra[@]}"; do printf '        %s\n' "$line"; done
    rm -f "$directory"/*.ico "$directory"/*.TIX "$directory"/*.raw
  done
done

# Start-up alone: tesselor answering --version against the floor reading an
# empty file and writing nothing.
read -r s_median _ _ s_ms sf_ms s_kb sf_kb s_faults sf_faults < <("$tools/run_timer" "$pairs" "$memory" \
  "$tesselor" --version -- "$floor" /dev/null)
echo
printf 'start-up (tesselor --version, floor /dev/null): %s ms vs %s ms, x %.2f; faults %s (%s); peak %s KB (%s KB, x %s)\n' \
  "$s_ms" "$sf_ms" "$s_median" "$s_faults" "$sf_faults" "$s_kb" "$sf_kb" "$(ratio "$s_kb" "$sf_kb")"

verdict() { awk -v v="$1" -v goal="$2" -v op="$3" 'BEGIN { print ((op == "<=" ? v <= goal : v >= goal) ? "met" : "NOT met") }'; }
echo
echo "goals:"
printf '  median time ratio at most 1.3 x the floor:  worst %sx  %s\n' "$worst_time" "$(verdict "$worst_time" 1.3 '<=')"
printf '  peak memory at most 2 x the floor:          worst %sx  %s\n' "$worst_memory" "$(verdict "$worst_memory" 2 '<=')"
if ((have_magick)); then
  printf '  10 x faster than ImageMagick:               least %sx  %s\n' "$least_magick" "$(verdict "$least_magick" 10 '>=')"
fi
if ((have_pillow)); then
  printf '  10 x faster than Pillow:                    least %sx  %s\n' "$least_pillow" "$(verdict "$least_pillow" 10 '>=')"
fi
