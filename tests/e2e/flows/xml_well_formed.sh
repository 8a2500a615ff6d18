# Sourced by e2e.sh: every XML file the app ships (assets, bundle sources, the built site, the
# icon) is well-formed for a strict parser. A layout file that also holds its screen's
# configuration has two top-level elements, which the format allows: such a file is checked
# with its elements inside one wrapping element, so everything else in it stays strict.
command -v python3 >/dev/null || { echo "e2e xml_well_formed: no python3; skipped"; exit 77; }
root="$(cd "$here/../.." && pwd)"
python3 - "$root" "$SITE_DIR" <<'PY' || fail "shipped XML is not well-formed (above)"
import pathlib, re, sys
import xml.parsers.expat as expat

root, site = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
files = [f for base in (root / "assets", root / "content", root / "packaging", site)
         for pattern in ("*.xml", "*.plist", "*.svg") for f in sorted(base.rglob(pattern))]

def parse(data):
    expat.ParserCreate().Parse(data, True)

bad = 0
for f in files:
    data = f.read_bytes()
    try:
        parse(data)
    except expat.ExpatError as error:
        if error.code == expat.errors.codes[expat.errors.XML_ERROR_JUNK_AFTER_DOC_ELEMENT]:
            body = re.sub(rb"^\s*<\?xml[^>]*\?>", b"", data)
            try:
                parse(b"<file>" + body + b"</file>")
                continue
            except expat.ExpatError as wrapped:
                error = wrapped
        print(f"{f}: {error}")
        bad += 1
print(f"{len(files)} XML files, {bad} not well-formed")
sys.exit(1 if bad or not files else 0)
PY
