#!/usr/bin/env python3
"""Puts the page of a presentation together from its parts: the skeleton
(web/page/page.html), its style, the engine script and the page script,
each inline, under a Content-Security-Policy that lets in only these
(by their hashes) and WebAssembly, and the engine's module as Base64 text
that the page compiles itself. pellux-pack puts the presentation's own
data where the skeleton has its marker.

Usage: assemble_page_template.py ENGINE.js ENGINE.wasm OUTPUT.html"""
import base64
import hashlib
import pathlib
import sys

PAGE = pathlib.Path(__file__).resolve().parent / "page"
DATA_MARKER = "<!--pellux-page-data-->"


def inline(text, what):
    # Inside <script> and <style> the HTML parser ends the element at its
    # closing tag and treats "<!--" specially: neither may appear.
    lowered = text.lower()
    for bad in ("</script", "</style", "<!--"):
        if bad in lowered:
            sys.exit(f"assemble_page_template: {what} contains {bad!r}")
    return text


def source_hash(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    engine = inline(pathlib.Path(sys.argv[1]).read_text(), "the engine")
    script = inline((PAGE / "page.js").read_text(), "the page script")
    style = inline((PAGE / "page.css").read_text(), "the style")
    wasm = base64.b64encode(pathlib.Path(sys.argv[2]).read_bytes()).decode()
    skeleton = (PAGE / "page.html").read_text()
    if skeleton.count(DATA_MARKER) != 1:
        sys.exit("assemble_page_template: the skeleton needs one data marker")
    csp = "; ".join([
        "default-src 'none'",
        f"script-src {source_hash(engine)} {source_hash(script)} 'wasm-unsafe-eval'",
        f"style-src {source_hash(style)}",
        # The page's icon is an empty data: address, so browsers ask no
        # server for one.
        "img-src data:",
        "base-uri 'none'",
        "form-action 'none'",
    ])
    page = (skeleton.replace("@CSP@", csp).replace("@STYLE@", style)
            .replace("@WASM@", wasm).replace("@SCRIPT@", script).replace("@ENGINE@", engine))
    pathlib.Path(sys.argv[3]).write_text(page)


if __name__ == "__main__":
    main()
