"""Entry point of the asset generators: draws the pictures, synthesises the sounds and renders
the story and clip videos into assets/ and content/."""
import argparse

import characters
import colouring
import content
import music
import parents
import puppets
import screens
import settings
import sounds


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--assets", required=True, help="the packaged assets folder")
    ap.add_argument("--content", required=True, help="the media bundle sources folder")
    ap.add_argument("parts", nargs="*", help="pictures, sounds and/or content (default: all)")
    a = ap.parse_args()
    parts = a.parts or ["pictures", "sounds", "content"]
    unknown = set(parts) - {"pictures", "sounds", "content"}
    if unknown:
        ap.error("unknown part(s): " + ", ".join(sorted(unknown)))
    if "pictures" in parts:
        screens.generate(a.assets)
        characters.generate(a.assets)
        parents.generate(a.assets)
        settings.generate(a.assets)
    if "sounds" in parts:
        sounds.generate(a.assets)
    if "content" in parts:
        content.generate(a.content)
        music.generate(a.assets, a.content)
        colouring.generate(a.content)
        puppets.generate(a.assets, a.content)


if __name__ == "__main__":
    main()
