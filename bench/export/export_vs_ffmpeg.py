#!/usr/bin/env python3
"""pellux-pack export against `ffmpeg -i GIF out.mp4|webm` on glide and muy,
both sides in one run at the same codec settings: wall time of each, the ratio,
and what each file holds (frames, length, colour flags). Not a test.

usage: export_vs_ffmpeg.py BUILD_BIN [CORPUS]   (CORPUS: ../shared/corpus)"""
import os
import subprocess
import sys
import tempfile
import time

PICTURES = {"glide": "big/glide-opaque_gif.gif", "muy": "image-gif/samples/gifplayer-muybridge.gif"}
# The same encoder settings on both sides (export's defaults).
SETTINGS = {
    "mp4": ["-c:v", "libx264", "-crf", "16", "-preset", "medium"],
    "webm": ["-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"],
}


REPS = 5


def timed(args):
    start = time.monotonic()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def described(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                          "stream=nb_read_frames,color_space,color_range:format=duration", "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout.split()
    return " ".join(out)


def psnr_min(video, frames_dir, count):
    """The lowest per-frame luma PSNR of the video's first `count` frames against render's PNGs."""
    log = subprocess.run(["ffmpeg", "-v", "info", "-i", video, "-framerate", "1", "-i",
                          os.path.join(frames_dir, "frame-%04d.png"), "-lavfi",
                          "[0:v]settb=1,setpts=N,format=yuv420p[a];[1:v]settb=1,setpts=N,scale=out_color_matrix=bt709:out_range=tv,"
                          "format=yuv420p[b];[a][b]psnr=stats_file=-", "-fps_mode", "passthrough", "-frames:v", str(count), "-f", "null", "-"],
                         capture_output=True, text=True)
    values = [float(part.split(":")[1]) for line in log.stdout.splitlines() for part in line.split()
              if part.startswith("psnr_y:") and part.split(":")[1] != "inf"]
    return min(values) if values else float("nan")


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    pack = os.path.join(sys.argv[1], "pellux-pack")
    corpus = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "../../../shared/corpus")
    with tempfile.TemporaryDirectory() as work:
        for key, rel in PICTURES.items():
            gif = os.path.join(corpus, rel)
            if not os.path.exists(gif):
                print(f"{key}: {gif} not found, skipped")
                continue
            frames = os.path.join(work, key + "-frames")
            subprocess.run([pack, "render", gif, frames], check=True, stdout=subprocess.DEVNULL)
            count = sum(1 for n in os.listdir(frames) if n.endswith(".png"))
            for ext, settings in SETTINGS.items():
                ours = os.path.join(work, f"{key}-export.{ext}")
                theirs = os.path.join(work, f"{key}-ffmpeg.{ext}")
                # Interleaved repetitions, the median of each side.
                ours_times, theirs_times = [], []
                for _ in range(REPS):
                    ours_times.append(timed([pack, "export", gif, "-o", ours]))
                    theirs_times.append(timed(["ffmpeg", "-y", "-i", gif, *settings, "-pix_fmt", "yuv420p", theirs]))
                t_ours, t_theirs = median(ours_times), median(theirs_times)
                print(f"{key} {ext}: export {t_ours:.2f} s, ffmpeg {t_theirs:.2f} s (medians of {REPS}), "
                      f"ffmpeg/export {t_theirs / t_ours:.2f}")
                print(f"  export: frames,colours,length {described(ours)}; "
                      f"min luma PSNR vs render {psnr_min(ours, frames, count):.1f} dB")
                print(f"  ffmpeg: frames,colours,length {described(theirs)}; "
                      f"min luma PSNR vs render {psnr_min(theirs, frames, count):.1f} dB (frames matched by order)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
