#!/usr/bin/env bash
# A payload above 4 GiB, from a sparse cipher file: the program under test
# (a 32-bit one, whose file offsets and sizes need the 64-bit interface)
# writes its data file to disk, which must hold the same bytes as the
# reference program writes to its standard output.
#   large_payload_differential.sh CODBUILD STUB WORK REFERENCE TESTED
# REFERENCE and TESTED are commands that run a coddecode.
set -euo pipefail
codbuild=$1 stub=$2 work=$3 reference=$4 tested=$5

rm -rf "$work"
mkdir -p "$work/out"
cd "$work"
trap 'rm -rf "$work"' EXIT
head -c 4096 /dev/urandom >head
"$codbuild" --stub "$stub" --name LARGE --password pw --data head -o large.cod
# 4 GiB and an odd tail past the first 4 KiB of payload; the rest reads as
# zero bytes and takes no room.
size=$(($(stat -c %s large.cod) + (4 << 30) + 12345))
truncate -s "$size" large.cod

$tested -q -p pw -o out large.cod
written=out/LARGE.KVN
length=$(stat -c %s "$written")
echo "$length bytes written"
[ "$length" -gt $((4 << 30)) ] || { echo "the data file is not above 4 GiB" >&2; exit 1; }
cmp "$written" <($reference -q -p pw --output - large.cod)
echo "the same bytes as the reference"
