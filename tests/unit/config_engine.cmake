# Configuration engine: share-link parser, routing rules, core document builder, quorvanectl.
qv_add_test(tst_protocol_engine SOURCES unit/tst_protocol_engine.cpp LABELS unit)
qv_add_test(tst_routing_rules_engine SOURCES unit/tst_routing_rules_engine.cpp LABELS unit)
qv_add_test(tst_config_builder SOURCES unit/tst_config_builder.cpp LABELS unit)
if(TARGET quorvanectl)
    qv_add_test(tst_quorvanectl SOURCES unit/tst_quorvanectl.cpp LABELS unit DEPENDS quorvanectl)
endif()
