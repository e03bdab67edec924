#!/usr/bin/env python3
"""Makes the icon set in app/icons from app/icons/icon.svg.

Needs ImageMagick's `convert`. The outputs are committed, so a build never
needs this script; run it after changing the artwork.
"""
import pathlib
import struct
import subprocess
import tempfile

ICONS = pathlib.Path(__file__).resolve().parent.parent / "app" / "icons"
SOURCE = ICONS / "icon.svg"
ICO_SIZES = [32, 16, 24, 48, 64, 256]  # the first entry is the window icon


def render(size: int, out: pathlib.Path) -> bytes:
    subprocess.run(["convert", "-background", "none", str(SOURCE), "-resize", f"{size}x{size}",
                    f"PNG32:{out}"], check=True)
    return out.read_bytes()


def raw_rgba(png: pathlib.Path) -> bytes:
    return subprocess.run(["convert", str(png), "-depth", "8", "RGBA:-"], check=True,
                          capture_output=True).stdout


def ico(pngs: list[tuple[int, bytes]]) -> bytes:
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries, blobs = b"", b""
    for size, data in pngs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return header + entries + blobs


def icns(chunks: list[tuple[bytes, bytes]]) -> bytes:
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in chunks)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main() -> None:
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        pngs = {size: render(size, tmp / f"{size}.png") for size in set(ICO_SIZES) | {128, 512}}
        (ICONS / "32x32.png").write_bytes(pngs[32])
        (ICONS / "128x128.png").write_bytes(pngs[128])
        (ICONS / "128x128@2x.png").write_bytes(pngs[256])
        (ICONS / "icon.ico").write_bytes(ico([(s, pngs[s]) for s in ICO_SIZES]))
        (ICONS / "icon.icns").write_bytes(icns([(b"ic07", pngs[128]), (b"ic08", pngs[256]), (b"ic09", pngs[512])]))
        rgba = raw_rgba(tmp / "32.png")
        assert len(rgba) == 32 * 32 * 4, len(rgba)
        (ICONS / "default-window-icon.rgba").write_bytes(rgba)


if __name__ == "__main__":
    main()
