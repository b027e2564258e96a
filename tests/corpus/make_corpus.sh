#!/usr/bin/env bash
# Generates the player's corpus of bad and awkward sources into OUTDIR (nothing large is kept in
# the repository). Usage: make_corpus.sh DAMAGE_TOOL OUTDIR
# Every file name says how it was made, so a failing file can be made again.
set -euo pipefail
damage=$1
out=$2
mkdir -p "$out/valid" "$out/damaged" "$out/odd"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
src="testsrc2=size=320x240:rate=25"
tone="sine=frequency=440:sample_rate=44100"

# Valid sources in the containers and codecs people hand to a converter.
ff -f lavfi -i "$src:duration=3" -c:v libx264 -g 25 -pix_fmt yuv420p "$out/valid/h264.mp4"
ff -f lavfi -i "$src:duration=3" -f lavfi -i "$tone:duration=3" -c:v libx264 -g 25 -pix_fmt yuv420p \
    -c:a aac -shortest "$out/valid/h264_aac.mkv"
ff -f lavfi -i "$src:duration=3" -c:v mpeg4 -g 25 -q:v 4 "$out/valid/mpeg4.avi"
ff -f lavfi -i "$src:duration=3" -c:v mpeg2video -g 12 "$out/valid/mpeg2.ts"
ff -f lavfi -i "$src:duration=2" -c:v mjpeg -q:v 5 "$out/valid/mjpeg.mov"
ff -f lavfi -i "$src:duration=2" -c:v libx265 -x265-params log-level=error -g 25 "$out/valid/hevc.mkv"
ff -f lavfi -i "$src:duration=2" -c:v flv "$out/valid/flv1.flv"
ff -f lavfi -i "$src:duration=2" -c:v libtheora -q:v 5 "$out/valid/theora.ogv"
ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=2" "$out/valid/anim.gif"
ff -f lavfi -i "$src:duration=2" -c:v libx264 -pix_fmt yuv420p -f h264 "$out/valid/raw_annexb.h264"
ff -f lavfi -i "testsrc2=size=321x241:rate=25:duration=2" -c:v libx264 -pix_fmt yuv444p "$out/valid/odd_size.mkv"
ff -f lavfi -i "$src:duration=0.04" -frames:v 1 -c:v libx264 -pix_fmt yuv420p "$out/valid/one_frame.mp4"
# Variable frame rate: frames at irregular times.
ff -f lavfi -i "$src:duration=3" -vf "select='not(mod(n,3))+not(mod(n,5))'" -fps_mode vfr \
    -c:v libx264 -pix_fmt yuv420p "$out/valid/vfr.mkv"
# Timestamps near the 33-bit wrap of MPEG-TS (the start reads as negative), and a late start.
ff -f lavfi -i "$src:duration=3" -c:v mpeg2video -output_ts_offset 95440 "$out/valid/ts_wrap.ts"
ff -f lavfi -i "$src:duration=3" -c:v libx264 -pix_fmt yuv420p -output_ts_offset 1.5 \
    "$out/valid/start_offset.ts"
# No pictures: audio only, and audio with cover art (an attached picture, not a video stream).
ff -f lavfi -i "$tone:duration=3" -c:a aac "$out/valid/audio_only.m4a"
ff -f lavfi -i "$tone:duration=3" -c:a pcm_s16le "$out/valid/audio_only.wav"
ff -f lavfi -i "testsrc2=size=64x64:rate=1:duration=1" -frames:v 1 "$out/odd/cover.png"
ff -i "$out/valid/audio_only.wav" -i "$out/odd/cover.png" -map 0 -map 1 -c:a aac -c:v png \
    -disposition:v attached_pic "$out/valid/audio_cover.m4a"
# Matroska keeps no cover disposition: there the picture is a video stream of one still frame.
ff -i "$out/valid/audio_only.wav" -i "$out/odd/cover.png" -map 0 -map 1 -c:a flac -c:v png \
    "$out/valid/audio_still_picture.mkv"
rm -f "$out/odd/cover.png"

# Damaged copies of each valid file.
for f in "$out"/valid/*; do
    name=$(basename "$f")
    for n in 1 2 3 4 5 6 7 8; do
        "$damage" truncate "$f" "$out/damaged/${name}.cut${n}of9" "$n" 9
    done
    for seed in 1 2 3 4 5; do
        "$damage" noise "$f" "$out/damaged/${name}.noise${seed}" "$seed" 12
    done
    for seed in 1 2 3; do
        "$damage" flip "$f" "$out/damaged/${name}.flip${seed}" "$seed" 40
    done
done

# Things that are not media at all.
: > "$out/odd/empty.mp4"
printf 'This is a text file, not a video.\n' > "$out/odd/text.mp4"
head -c 65536 /dev/zero > "$out/odd/zeros.bin"
"$damage" noise "$out/odd/zeros.bin" "$out/odd/random.bin" 7 4000
mkdir -p "$out/odd/a_directory.mp4"
cp "$out/valid/h264.mp4" "$out/odd/non_ascii_ünïcødé_视频.mp4"
cp "$out/valid/h264.mp4" "$out/odd/unreadable.mp4"
chmod 000 "$out/odd/unreadable.mp4"

count=$(find "$out" -mindepth 2 -maxdepth 2 | wc -l)
echo "corpus: $count entries in $out"
