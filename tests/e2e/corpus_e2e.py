"""Every GIF of the shared corpus, readable or malformed, as the picture of a
presentation, several displays side by side: the viewer shows its window
(after its error boxes), responds, reports nothing through the sanitizers and
ends with status 0 on a key; in the normal build its peak memory stays within
512 MB. No picture can hang the viewer unseen."""
import glob
import os
import sys
import unittest

from presentation_probe import probe_files
from test_rules import run_tests

BIN = os.environ["PELLUX_BIN"]
CORPUS = os.environ.get("PELLUX_CORPUS_DIR", "")
SANITIZED = os.environ.get("PELLUX_SANITIZE", "OFF").upper() in ("ON", "1", "TRUE", "YES")
PEAK_BUDGET_KB = 512 * 1024
# A viewer waits far more than it computes here (its window, the picture
# playing, the key): more displays than cores keep a 2-core machine busy.
WORKERS = 6 if SANITIZED else 8


class CorpusTest(unittest.TestCase):
    def test_every_picture_leaves_the_viewer_standing(self):
        gifs = sorted(glob.glob(os.path.join(CORPUS, "**", "*.gif"), recursive=True)) if CORPUS else []
        if not gifs:
            self.skipTest("no GIFs under %r" % CORPUS)
        results = probe_files(BIN, gifs, workers=WORKERS)
        failures = []
        for r in results:
            problems = list(r.problems)
            if not SANITIZED and r.hwm_kb > PEAK_BUDGET_KB:
                problems.append("VmHWM %d kB" % r.hwm_kb)
            if problems:
                failures.append("%s: %s\n%s" % (os.path.relpath(r.gif, CORPUS), "; ".join(problems), r.log[-1500:]))
        worst = max(results, key=lambda r: r.hwm_kb)
        print("%d GIFs; largest VmHWM %d kB (%s)" % (len(results), worst.hwm_kb, os.path.relpath(worst.gif, CORPUS)),
              file=sys.stderr)
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    run_tests()
