"""How end-to-end scripts end and skip: a run that skipped tests and failed
none exits with 77, which CTest counts as skipped; a test that needs an
installed tool fails instead of skipping where the tools are required
(PELLUX_REQUIRE_TOOLS=1, set by scripts/test after scripts/install-deps)."""
import os
import sys
import unittest

SKIPPED_EXIT_CODE = 77


def skip_without_tool(test, why):
    if os.environ.get("PELLUX_REQUIRE_TOOLS") == "1":
        test.fail(why + " (required here: scripts/install-deps installs it)")
    test.skipTest(why)


def run_tests():
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    result = program.result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIPPED_EXIT_CODE if result.skipped else 0)
