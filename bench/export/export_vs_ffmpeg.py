#!/usr/bin/env python3
"""pellux-pack export against `ffmpeg -i GIF out.mp4|webm` on glide and muy,
both sides in one run, on the same CPUs, at the same codec settings: wall
time of each (medians of interleaved runs), the ratio, what each file holds
(frames, colour flags, length, keyframes) and each side's luma PSNR against
the frames it was given. Not a test.

usage: export_vs_ffmpeg.py BUILD_BIN [CORPUS] [--cpus 0-12]   (CORPUS: ../shared/corpus)

Both sides run with this process's CPU affinity (--cpus sets it first).
The frames differ: export's are the viewer's (12 ms a delay unit, the
viewer's disposal and background), ffmpeg's its own GIF decoder's; so each
side's PSNR is measured against its own frames: export's against `render`'s
(BT.709, matched by order), ffmpeg's against its own decoding of the GIF,
converted as it converts for encoding (its default matrix), matched by time."""
import os
import subprocess
import sys
import tempfile
import time

PICTURES = {"glide": "big/glide-opaque_gif.gif", "muy": "image-gif/samples/gifplayer-muybridge.gif"}
# The same encoder settings on both sides: export's defaults, given to both
# explicitly. Threads are left to the encoders on both sides (FFmpeg's
# command passes threads=auto, export thread_count 0: the same), with
# libvpx's other defaults (tile columns, lag, keyframes at most 128 frames
# apart) untouched on both.
SETTINGS = {
    "mp4": {"ffmpeg": ["-c:v", "libx264", "-crf", "16", "-preset", "medium"],
            "export": ["--quality", "16", "--preset", "medium"]},
    "webm": {"ffmpeg": ["-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "good", "-cpu-used", "4",
                        "-row-mt", "1"],
             "export": ["--quality", "20", "--preset", "4"]},
}
REPS = int(os.environ.get("REPS", "5"))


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
    keys = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=key_frame",
                           "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout.splitlines()
    keys = [line.split(",")[0] for line in keys if line.strip()]
    return " ".join(out) + f"; keyframes at {[i for i, k in enumerate(keys) if k == '1']}"


def x264_options(path):
    """The option string libx264 writes into its stream."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(b"options: ")
    return data[at + 9:data.find(b"\0", at)].decode("ascii", "replace").split() if at >= 0 else []


def psnr_values(args):
    log = subprocess.run(["ffmpeg", "-v", "info", *args, "-f", "null", "-"], capture_output=True, text=True)
    values = [float(part.split(":")[1]) for line in log.stdout.splitlines() for part in line.split()
              if part.startswith("psnr_y:") and part.split(":")[1] != "inf"]
    return f"{min(values):.1f} dB lowest, {sum(values) / len(values):.1f} dB mean" if values else "lossless"


def psnr_against_render(video, frames_dir, count):
    return psnr_values(["-i", video, "-framerate", "1", "-i", os.path.join(frames_dir, "frame-%04d.png"), "-lavfi",
                        "[0:v]settb=1,setpts=N,format=yuv420p[a];[1:v]settb=1,setpts=N,"
                        "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[b];[a][b]psnr=stats_file=-",
                        "-fps_mode", "passthrough", "-frames:v", str(count)])


def psnr_against_own_frames(video, gif):
    return psnr_values(["-i", video, "-i", gif, "-lavfi",
                        "[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr=stats_file=-"])


def main():
    args = sys.argv[1:]
    if "-h" in args or "--help" in args:
        print(__doc__)
        return 0
    if "--cpus" in args:
        at = args.index("--cpus")
        cpu_list = args[at + 1]
        del args[at:at + 2]
        cpus = set()
        for part in cpu_list.split(","):
            first, _, last = part.partition("-")
            cpus.update(range(int(first), int(last or first) + 1))
        os.sched_setaffinity(0, cpus)
    if not args:
        print(__doc__)
        return 2
    pack = os.path.join(args[0], "pellux-pack")
    corpus = args[1] if len(args) > 1 else os.path.join(os.path.dirname(__file__), "../../../shared/corpus")
    cpus = sorted(os.sched_getaffinity(0))
    print(f"both sides on CPUs {cpus[0]}-{cpus[-1]} ({len(cpus)})" if cpus == list(range(cpus[0], cpus[-1] + 1))
          else f"both sides on CPUs {cpus}")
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
                ours_command = [pack, "export", gif, "-o", ours, *settings["export"]]
                theirs_command = ["ffmpeg", "-y", "-i", gif, *settings["ffmpeg"], "-pix_fmt", "yuv420p", theirs]
                # Interleaved repetitions, each side first in turn; the median of each side.
                ours_times, theirs_times = [], []
                for rep in range(REPS):
                    if rep % 2:
                        theirs_times.append(timed(theirs_command))
                    ours_times.append(timed(ours_command))
                    if not rep % 2:
                        theirs_times.append(timed(theirs_command))
                t_ours, t_theirs = median(ours_times), median(theirs_times)
                print(f"{key} {ext}: export {t_ours:.2f} s, ffmpeg {t_theirs:.2f} s (medians of {REPS}), "
                      f"ffmpeg/export {t_theirs / t_ours:.2f}")
                print(f"  export: {' '.join(ours_command[1:3] + ours_command[5:])}")
                print(f"  ffmpeg: {' '.join(theirs_command[2:4] + theirs_command[5:-1])}")
                if ext == "mp4":
                    a, b = x264_options(ours), x264_options(theirs)
                    differ = [f"{x} / {y}" for x, y in zip(a, b) if x != y]
                    print(f"  libx264 options (export / ffmpeg): {'the same' if not differ else 'differ in ' + ', '.join(differ)}")
                print(f"  export: frames,colours,length {described(ours)}")
                print(f"          luma PSNR against render's frames: {psnr_against_render(ours, frames, count)}")
                print(f"  ffmpeg: frames,colours,length {described(theirs)}")
                print(f"          luma PSNR against its own frames of the GIF: {psnr_against_own_frames(theirs, gif)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
