# The two commands of the README: `make run` and `make test` (the dependency check and CMake's
# configure run on the first call and when their inputs change; later calls go straight to the
# build). House rules: `make format` applies the project's .clang-format to every tracked C++ file;
# `make tidy` runs clang-tidy over the dev build.
PRESET ?= dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# run and test need the stand-ins, which a macOS build leaves out unless asked.
CMAKE_ARGS ?= -DQUORVANE_DEV_TOOLS=ON

.PHONY: all deps configure build run test screenshots clean format check-format tidy lupdate

all: build

deps:
	@bash scripts/install-deps

# Configured once per build directory: again only when it has no cache, the presets or the top
# CMakeLists changed, or the arguments differ (the stamp holds them). Below that, CMake's own
# regeneration check in the build step covers every other CMake input.
BUILD_DIR := build/$(PRESET)
STAMP := $(BUILD_DIR)/.make-configured
CONFIGURE_ID := $(PRESET) $(CMAKE_ARGS)
ifneq ($(wildcard $(BUILD_DIR)/CMakeCache.txt),)
ifneq ($(shell cat $(STAMP) 2>/dev/null),$(CONFIGURE_ID))
.PHONY: $(STAMP)
endif
else
.PHONY: $(STAMP)
endif

$(STAMP): CMakePresets.json CMakeLists.txt scripts/install-deps
	@bash scripts/install-deps
	@echo "make: configuring $(BUILD_DIR) (CMake; once, or when the presets change)"
	@cmake --preset $(PRESET) $(CMAKE_ARGS) >/dev/null
	@echo '$(CONFIGURE_ID)' >$@

configure: $(STAMP)

build: configure
	@echo "make: building $(BUILD_DIR)"
	@cmake --build --preset $(PRESET) -j $(JOBS)

test: build
	@echo "make: running the tests of $(BUILD_DIR)"
	QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software \
	ctest --preset $(PRESET) -j $(JOBS)

run: build
	@bash scripts/dev-run build/$(PRESET)

# Every screen, wide and narrow, offscreen against devbackend's default scenario: in Chinese
# (docs/screenshots/) and in English (docs/screenshots/en/).
screenshots: build
	@build/$(PRESET)/bin/qv_screenshots --out docs/screenshots \
		--scenario tools/devbackend/scenarios/default.json
	@build/$(PRESET)/bin/qv_screenshots --out docs/screenshots/en --language en \
		--scenario tools/devbackend/scenarios/default.json

# Brings translations/*.ts up to date with the texts in the sources (new texts unfinished, vanished
# ones dropped); scripts/check-translations says what still lacks a translation.
lupdate: configure
	@cmake --build --preset $(PRESET) --target update_translations

format:
	@git ls-files -z -- '*.cpp' '*.h' '*.mm' | xargs -0 clang-format -i

check-format:
	@bash scripts/check-format

tidy: configure
	@bash scripts/tidy build/$(PRESET)

clean:
	rm -rf build
