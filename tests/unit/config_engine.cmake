# Configuration engine: share-link parser, routing rules, core document builder, quorvanectl.
qv_add_test(tst_protocol_engine SOURCES unit/tst_protocol_engine.cpp LABELS unit)
