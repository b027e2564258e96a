#!/usr/bin/env bash
# Generates the benchmark sources into bench/media/ (git-ignored). A file that already exists is
# kept, so a second run costs nothing; pass --force to make them all again.
#
#   h264_1080p.mp4  1920x1080 H.264, 25 fps, a keyframe every 250 frames (10 s groups), 60 s
#   h264_360p.mp4   the same at 640x360
#   mpeg4_1080p.mp4 1920x1080 MPEG-4 Part 2, 25 fps, a keyframe every 250 frames, 60 s
#   h264_2160p.mp4  3840x2160 H.264, 30 fps, a keyframe every 60 frames (2 s groups), 24 s
#   hevc10_720p.mp4 1280x720 HEVC Main 10 (yuv420p10le), 25 fps, a keyframe every 50 frames, 24 s
#
# Every file carries a stereo AAC track as real sources do, so the demuxer interleaves packets.
# The picture is a moving test pattern with temporal noise: flat synthetic frames would decode
# far faster than camera footage and flatter every figure.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${here}/media"
force=0
[ "${1:-}" = "--force" ] && force=1
mkdir -p "${out}"

command -v ffmpeg >/dev/null || { echo "make_media.sh: ffmpeg is not installed" >&2; exit 1; }

# name size rate seconds gop video-codec-options...
make_one() {
    local name="$1" size="$2" rate="$3" seconds="$4" gop="$5"
    shift 5
    local target="${out}/${name}"
    if [ -s "${target}" ] && [ "${force}" -eq 0 ]; then
        return
    fi
    echo "make_media.sh: writing ${target}"
    local tmp="${out}/.${name}.part.mp4"
    ffmpeg -nostdin -hide_banner -loglevel error -y \
        -f lavfi -i "testsrc2=size=${size}:rate=${rate}:duration=${seconds},noise=alls=6:allf=t" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=${seconds}" \
        -map 0:v -map 1:a "$@" -g "${gop}" -keyint_min "${gop}" \
        -c:a aac -b:a 128k -ac 2 -movflags +faststart "${tmp}"
    mv -f "${tmp}" "${target}"
}

make_one h264_1080p.mp4 1920x1080 25 60 250 -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p \
    -sc_threshold 0 -x264-params "keyint=250:min-keyint=250:scenecut=0"
make_one h264_360p.mp4 640x360 25 60 250 -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p \
    -sc_threshold 0 -x264-params "keyint=250:min-keyint=250:scenecut=0"
make_one mpeg4_1080p.mp4 1920x1080 25 60 250 -c:v mpeg4 -q:v 4 -pix_fmt yuv420p -sc_threshold 1000000000
make_one h264_2160p.mp4 3840x2160 30 24 60 -c:v libx264 -preset veryfast -crf 23 \
    -pix_fmt yuv420p -sc_threshold 0 -x264-params "keyint=60:min-keyint=60:scenecut=0"
encoders="$(ffmpeg -hide_banner -encoders 2>/dev/null || true)"
if [[ "${encoders}" == *libx265* ]]; then
    make_one hevc10_720p.mp4 1280x720 25 24 50 -c:v libx265 -preset ultrafast -crf 26 \
        -pix_fmt yuv420p10le -tag:v hvc1 -x265-params "keyint=50:min-keyint=50:scenecut=0:log-level=error"
else
    echo "make_media.sh: ffmpeg has no libx265; the 10-bit HEVC figures are skipped" >&2
fi
