"""Fails when a Windows program imports a DLL that is not part of the system,
or is not the PE32 i386 program of the subsystem it should be.
Usage: check_imports.py OBJDUMP PROGRAM.exe:gui|console ..."""
import re
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "winmm.dll", "shell32.dll", "comctl32.dll", "comdlg32.dll",
    "advapi32.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll", "ws2_32.dll", "bcrypt.dll", "shlwapi.dll",
    "uxtheme.dll", "imm32.dll", "version.dll",
}
SUBSYSTEMS = {"gui": "Windows GUI", "console": "Windows CUI"}


def main():
    objdump, programs = sys.argv[1], sys.argv[2:]
    failures = []
    for entry in programs:
        path, kind = entry.rsplit(":", 1)
        dump = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
        dlls = re.findall(r"DLL Name: (\S+)", dump)
        foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS]
        if foreign:
            failures.append(f"{path}: imports {', '.join(foreign)} (not system DLLs)")
        if not re.search(r"^Magic\s+010b\s+\(PE32\)", dump, re.M):
            failures.append(f"{path}: not a PE32 image")
        if "i386" not in subprocess.run([objdump, "-f", path], capture_output=True, text=True).stdout:
            failures.append(f"{path}: not an i386 program")
        if f"({SUBSYSTEMS[kind]})" not in dump:
            failures.append(f"{path}: not a {kind} program")
        print(f"{path}: {', '.join(dlls)}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
