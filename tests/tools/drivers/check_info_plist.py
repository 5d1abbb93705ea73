#!/usr/bin/env python3
"""Reads the configured Info.plist: the keys a macOS bundle needs, with the project's version."""
import plistlib
import sys

plist_path, version = sys.argv[1], sys.argv[2]
with open(plist_path, "rb") as f:
    p = plistlib.load(f)
expected = {
    "CFBundleExecutable": "Quorvane",
    "CFBundleName": "Quorvane",
    "CFBundlePackageType": "APPL",
    "CFBundleIconFile": "Quorvane.icns",
    "CFBundleShortVersionString": version,
    "CFBundleVersion": version,
    "LSMinimumSystemVersion": "12.0",
    "NSHighResolutionCapable": True,
    "LSApplicationCategoryType": "public.app-category.utilities",
}
wrong = ["%s: %r, expected %r" % (k, p.get(k), v) for k, v in expected.items() if p.get(k) != v]
bundle_id = p.get("CFBundleIdentifier", "")
if not bundle_id or "@" in bundle_id or "." not in bundle_id:
    wrong.append("CFBundleIdentifier: %r" % bundle_id)
if wrong:
    sys.exit("Info.plist:\n  " + "\n  ".join(wrong))
