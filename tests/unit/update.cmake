# Self-update: SHA-256, update check, download and verification, install.
qv_add_test(tst_sha256 SOURCES unit/tst_sha256.cpp LABELS unit)
