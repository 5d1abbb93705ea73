# The networksetup rules of QuorvaneCrash as plain functions: argument lists, output parsing and
# the restore plan.
qv_add_test(tst_networksetup_rules SOURCES unit/tst_networksetup_rules.cpp LABELS unit)
