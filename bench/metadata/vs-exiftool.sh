#!/bin/sh
# Times `ovrano meta` against `exiftool -ee -n -j` on the same clips, hot cache (each tool runs once
# untimed first; the best of RUNS runs counts). Default clips: every recording of the small test card.
#   bench/metadata/vs-exiftool.sh [BUILD_DIR] [CARD_DIR] [RUNS]
# Needs exiftool (Debian libimage-exiftool-perl); the timing uses the perl that exiftool runs on.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
card=${2:-$build/test-card}
runs=${3:-5}
ovrano=$build/bin/ovrano
command -v exiftool >/dev/null || { echo "exiftool missing (Debian: libimage-exiftool-perl)" >&2; exit 2; }
[ -x "$ovrano" ] || { echo "no $ovrano: build the 'ovrano' target first" >&2; exit 2; }
[ -f "$card/card.json" ] || { echo "no $card/card.json: build the 'ovrano_test_card' target first" >&2; exit 2; }

exec perl -MJSON::PP -MTime::HiRes=time -e '
  my ($ovrano, $card, $runs) = @ARGV;
  open(my $fh, "<", "$card/card.json") or die "card.json: $!";
  my $m = decode_json(do { local $/; <$fh> });
  my @clips = map { "$card/$_->{path}" } grep { exists $_->{metadata} } @{$m->{files}};
  die "no clips\n" unless @clips;
  sub run_quiet {
    my $pid = fork();
    if (!$pid) { open(STDOUT, ">", "/dev/null"); open(STDERR, ">", "/dev/null"); exec(@_) or exit 127; }
    waitpid($pid, 0);
  }
  sub best {
    my @cmd = @_;
    run_quiet(@cmd, @clips);
    my $best;
    for (1 .. $runs) {
      my $t0 = time; run_quiet(@cmd, @clips); my $t = time - $t0;
      $best = $t if !defined $best || $t < $best;
    }
    return $best;
  }
  my $o = best($ovrano, "meta");
  my $e = best("exiftool", "-ee", "-n", "-j");
  my $n = scalar @clips;
  printf "clips: %d (%s)\n", $n, $card;
  printf "ovrano meta:         %.4f s  (%.1f us per clip)\n", $o, $o * 1e6 / $n;
  printf "exiftool -ee -n -j:  %.4f s  (%.1f us per clip)\n", $e, $e * 1e6 / $n;
  printf "ovrano meta is %.0f times faster\n", $e / $o;
' "$ovrano" "$card" "$runs"
