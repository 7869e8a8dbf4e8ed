#!/usr/bin/env bash
# One station found by a whole process: zelbtool on the extract against the sqlite3 program on
# the central database that extractcentral makes from the same extract, in the same run.
#
#   bench/data/find_process_bench.sh [RUNS] [STATIONS] [FM]   (default 200 5 50000; build first:
#                                     zelbtool sampleextract extractcentral xbtool;
#                                     BUILD=folder for another build folder)
#
# The extract: sampleextract's tables (FM stations, 5000 TV, 2000 AM) with the production
# indexes of tools/listmdx.dat built by xbtool; zelbtool's find reads FMSTATIO through its tag
# CALLSIGN (CALL_SIGN+BANNER), the province map and the station's antenna patterns.
#
# The reference: `sqlite3 -readonly` asked the same question in one process: the FM station by
# call sign and banner (the central reader's find query: station, fm_station, ct_city and
# station_limitations) and its patterns with their points. It relies on the central schema's
# indexes: the primary keys (call_sign, banner_code) of station and fm_station
# (sqlite_autoindex_station_1, sqlite_autoindex_fm_station_1), station_limitations_station,
# pattern_station_station, pattern_description's primary key and pattern_datapoint_key; the
# query plans are printed first.
#
# For each of STATIONS stations spread over the call-sign order, RUNS processes of each side,
# the sides alternating station by station. Prints each side's mean time per process and the
# ratio sqlite3 time / zelbtool time (above 1: zelbtool is faster).
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-200}; stations=${2:-5}; fm=${3:-50000}
build=$(realpath "${BUILD:-build}")
for tool in data/zelbtool tools/sampleextract tools/extractcentral xbase/xbtool; do
    [ -x "$build/$tool" ] || { echo "build $build/$tool first" >&2; exit 1; }
done
command -v sqlite3 > /dev/null || { echo "the sqlite3 program is missing (apt-get install sqlite3)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "sample extract: $fm FM, 5000 TV, 2000 AM stations"
"$build/tools/sampleextract" --fm "$fm" --tv 5000 --am 2000 --keep-tables "$work" > /dev/null
extract=$work/tables
# The production indexes (index_extract of scripts/demo.sh).
source scripts/demo.sh
index_extract "$extract"
"$build/tools/extractcentral" --quiet "$extract" "$work/central.db"

sql() {  # the question for one station, as sqlite3 is asked it
    local call=$1 banner=$2
    cat <<EOF
SELECT f.call_sign, f.banner_code, c.city_name, s.province_code, s.channel, s.frequency,
       s.station_class_code, f.erp_hor_aver, f.erp_hor_peak, f.erp_vert_aver, f.erp_vert_peak,
       s.lat_deg_1, s.lat_min_1, s.lat_sec_1, s.lat_card_1, s.long_deg_1, s.long_min_1,
       s.long_sec_1, s.long_card_1, f.antenna_mode_code, f.beam_tilt_angle, f.ehaatt,
       f.ground_lev_base, f.overall_height, f.rad_center_asl, s.network_code, c.country_code,
       f.ss_to_usa_ind, f.over_params_ind, f.ss_domestic_ind, l.limitation_code
FROM station s JOIN fm_station f ON s.call_sign = f.call_sign AND s.banner_code = f.banner_code
JOIN ct_city c ON c.city_id = s.city_id
LEFT JOIN station_limitations l ON f.call_sign = l.call_sign AND f.banner_code = l.banner_code
WHERE s.banner_code <> 'XX' AND f.call_sign = '$call' AND f.banner_code = '$banner';
SELECT ps.pattern_key_id, d.horiz_vert_code, d.pattern_type_code, d.pattern_points,
       d.pattern_date, n.special_name, p.angle_deg, p.gain_db
FROM pattern_station ps JOIN pattern_description d ON d.pattern_key_id = ps.pattern_key_id
LEFT JOIN pattern_special_name n ON n.pattern_key_id = ps.pattern_key_id
LEFT JOIN pattern_datapoint p ON p.pattern_key_id = ps.pattern_key_id
WHERE ps.call_sign = '$call' AND ps.banner_code = '$banner'
ORDER BY ps.pattern_key_id, p.angle_deg;
EOF
}

# Stations spread over the call-sign order (banner XX is not found by either).
total=$(sqlite3 -readonly "$work/central.db" "SELECT COUNT(*) FROM station WHERE station_type_code = 'FM' AND banner_code <> 'XX'")
mapfile -t picked < <(for i in $(seq 0 $((stations - 1))); do
    sqlite3 -readonly -separator ' ' "$work/central.db" \
        "SELECT call_sign, banner_code FROM station WHERE station_type_code = 'FM' AND banner_code <> 'XX' ORDER BY call_sign, banner_code LIMIT 1 OFFSET $((i * total / stations))"
done)

echo "query plan of the reference (the indexes it relies on):"
read -r call banner <<< "${picked[0]}"
sql "$call" "$banner" | sed 's/^SELECT/EXPLAIN QUERY PLAN SELECT/' | sqlite3 -readonly "$work/central.db" | sed 's/^/  /'

now() { date +%s.%N; }
zelb_total=0; lite_total=0
printf '\n%-16s %14s %14s %10s\n' "station" "zelbtool ms" "sqlite3 ms" "ratio"
for station in "${picked[@]}"; do
    read -r call banner <<< "$station"
    # Each side answers once and is checked before it is timed.
    "$build/data/zelbtool" --folder "$extract" find fm "$call" "$banner" > "$work/found.txt"
    grep -q "CallSign: '$call'" "$work/found.txt" || { echo "zelbtool did not find $call $banner" >&2; exit 1; }
    [ "$(sql "$call" "$banner" | sqlite3 -readonly "$work/central.db" | head -1 | cut -d'|' -f1)" = "$call" ] ||
        { echo "sqlite3 did not find $call $banner" >&2; exit 1; }
    sql "$call" "$banner" > "$work/question.sql"
    t0=$(now)
    for _ in $(seq "$runs"); do
        "$build/data/zelbtool" --folder "$extract" find fm "$call" "$banner" > /dev/null
    done
    t1=$(now)
    for _ in $(seq "$runs"); do
        sqlite3 -readonly "$work/central.db" < "$work/question.sql" > /dev/null
    done
    t2=$(now)
    zelb=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    lite=$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')
    zelb_total=$(awk -v a="$zelb_total" -v b="$zelb" 'BEGIN { print a + b }')
    lite_total=$(awk -v a="$lite_total" -v b="$lite" 'BEGIN { print a + b }')
    awk -v s="$call $banner" -v z="$zelb" -v l="$lite" -v n="$runs" 'BEGIN {
        printf "%-16s %14.2f %14.2f %10.2f\n", s, z / n * 1000, l / n * 1000, l / z }'
done
awk -v z="$zelb_total" -v l="$lite_total" -v n="$((runs * stations))" 'BEGIN {
    printf "%-16s %14.2f %14.2f %10.2f\n", "all", z / n * 1000, l / n * 1000, l / z
    printf "\nratio sqlite3 time / zelbtool time: %.2f (%d processes each)\n", l / z, n }'
