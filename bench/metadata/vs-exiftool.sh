#!/bin/sh
# Times `ovrano meta` against `exiftool -ee -n -j` on the same clips, hot cache (each tool runs once
# untimed first; the best of RUNS runs counts). Default clips: every recording of the small test card.
#   bench/metadata/vs-exiftool.sh [BUILD_DIR] [CARD_DIR|FOLDER] [RUNS]
# A FOLDER without card.json counts every file in it, e.g. the one-minute clips that
#   build/bin/metadata_bench --write-minutes=FOLDER   writes.
# Needs exiftool (Debian libimage-exiftool-perl); the timing uses the perl that exiftool runs on.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
card=${2:-$build/test-card}
runs=${3:-5}
ovrano=$build/bin/ovrano
command -v exiftool >/dev/null || { echo "exiftool missing (Debian: libimage-exiftool-perl)" >&2; exit 2; }
[ -x "$ovrano" ] || { echo "no $ovrano: build the 'ovrano' target first" >&2; exit 2; }
[ -d "$card" ] || { echo "no $card: build the 'ovrano_test_card' target first" >&2; exit 2; }

exec perl -MJSON::PP -MTime::HiRes=time -e '
  my ($ovrano, $card, $runs) = @ARGV;
  my @clips;
  if (-f "$card/card.json") {
    open(my $fh, "<", "$card/card.json") or die "card.json: $!";
    my $m = decode_json(do { local $/; <$fh> });
    @clips = map { "$card/$_->{path}" } grep { exists $_->{metadata} } @{$m->{files}};
  } else {
    opendir(my $dh, $card) or die "$card: $!";
    @clips = map { "$card/$_" } sort grep { -f "$card/$_" } readdir($dh);
  }
  die "no clips\n" unless @clips;
  sub run_quiet {
    my $pid = fork();
    if (!$pid) { open(STDOUT, ">", "/dev/null"); open(STDERR, ">", "/dev/null"); exec(@_) or exit 127; }
    waitpid($pid, 0);
  }
  # Best wall time and best processor time (user + system of the tool) of $runs runs.
  sub best {
    my @cmd = @_;
    run_quiet(@cmd, @clips);
    my ($wall, $cpu);
    for (1 .. $runs) {
      my @t0 = times; my $w0 = time;
      run_quiet(@cmd, @clips);
      my $w = time - $w0; my @t1 = times;
      my $c = ($t1[2] - $t0[2]) + ($t1[3] - $t0[3]);
      $wall = $w if !defined $wall || $w < $wall;
      $cpu = $c if !defined $cpu || $c < $cpu;
    }
    return ($wall, $cpu);
  }
  my ($o, $oc) = best($ovrano, "meta");
  my ($e, $ec) = best("exiftool", "-ee", "-n", "-j");
  my $n = scalar @clips;
  printf "clips: %d (%s), best of %d runs\n", $n, $card, $runs;
  printf "ovrano meta:         wall %.4f s (%.1f ms per clip), processor %.3f s\n", $o, $o * 1e3 / $n, $oc;
  printf "exiftool -ee -n -j:  wall %.4f s (%.1f ms per clip), processor %.3f s\n", $e, $e * 1e3 / $n, $ec;
  printf "ovrano meta is %.0f times faster (wall)", $e / $o;
  printf ", %.0f times (processor)", $ec / $oc if $oc > 0;
  print "\n";
' "$ovrano" "$card" "$runs"
